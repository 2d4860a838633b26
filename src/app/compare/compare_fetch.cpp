#include "app/compare/compare_fetch.h"

#include "app/agents/request_profiles.h"
#include "app/fetch/fetch_guard.h"
#include "app/fetch/fetch_time_limit.h"
#include "app/inspect/fetch_inspector.h"
#include "core/text.h"
#include "http/http_client.h"

#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// The failure of an agent whose fetch was cancelled before it started.
constexpr const char *kCancelledText = "Cancelled.";

const char *const SUnknownProfile = "unknown request profile '%s'";

TProfileLines AgentProfileLines(const TAgentEntry &agent) {
    const TRequestProfile *profile = FindRequestProfile(BuiltInRequestProfiles(), agent.Profile);
    if (profile == nullptr)
        throw ERequestProfileError(Format(SUnknownProfile, agent.Profile.c_str()));
    return ProfileLines(*profile, agent.Text);
}

} // namespace

TFetchRecord FetchAsAgent(const std::string &url, const TAgentEntry &agent,
                          const TCompareSettings &settings,
                          const std::vector<std::string> &otherTokens, TFactsMemo *memo) {
    try {
        if (settings.Cancel != nullptr && settings.Cancel->Cancelled())
            throw std::runtime_error(kCancelledText);
        // Goes after the client, so the sockets it watches are closed first.
        TFetchGuard guard(settings.Cancel, settings.Client.TimeLimit);
        // The secure transport outlives the client that refers to it.
        std::unique_ptr<TIdSSLIOHandlerSocket> secure;
        TIdHTTP http;
        http.OnStatus = [&settings, &agent, &http, &guard](TObject *, TIdStatus,
                                                           const std::string &text) {
            guard.Watch(http);
            if (settings.OnStatus)
                settings.OnStatus(agent.Name, text);
        };
        TFetchInspector inspector(http);
        TClientSettings client = settings.Client;
        client.Agent = agent.Text;
        if (!settings.Bare)
            client.ProfileLines = AgentProfileLines(agent);
        secure = SetUpClient(http, client);
        TInspectOptions options;
        options.Follow = settings.Follow;
        options.MaxRedirects = settings.MaxRedirects;
        options.HashBody = true;
        options.Facts = true;
        // An agent whose token is left to be read from its text gets none yet.
        options.RobotsToken =
            RobotsTokenOfAgent(agent.Token, agent.Text, settings.RobotsAgent).value_or("");
        options.OtherRobotsTokens = otherTokens;
        options.FactsMemo = memo;
        TFetchRecord record = inspector.Fetch(url, client.Agent, options).Record;
        if (guard.TimedOut())
            record.Error = SOperationTimedOut;
        return record;
    } catch (const std::exception &e) {
        // Not a network failure (a port text that is no number): it is this
        // agent's result all the same, and a thread lets nothing escape.
        TFetchRecord record;
        record.Url = url;
        record.UserAgent = agent.Text;
        record.Error = e.what();
        return record;
    }
}

TCompareAnswers FetchAsAgents(const std::string &url, const std::vector<TAgentEntry> &agents,
                              size_t baseline, const TCompareSettings &settings) {
    TCompareAnswers answers;
    answers.Agents.resize(agents.size());
    if (settings.Robots != nullptr)
        answers.Robots.resize(agents.size());
    // The baseline's page is also read as each other agent's token would
    // read it, so an agent is judged against what the page says to it.
    std::vector<std::string> tokens;
    for (const TAgentEntry &agent : agents)
        if (auto token = RobotsTokenOfAgent(agent.Token, agent.Text, settings.RobotsAgent);
            token && !token->empty())
            tokens.push_back(*token);
    TFactsMemo memo(tokens);
    {
        // Each thread writes only its own record; joining publishes them.
        std::vector<std::jthread> threads;
        threads.reserve(agents.size());
        for (size_t i = 0; i < agents.size(); ++i)
            threads.emplace_back([&, i] {
                if (settings.Robots != nullptr) {
                    if (settings.OnRobots)
                        settings.OnRobots(i);
                    TClientSettings client = settings.Client;
                    client.Agent = agents[i].Text;
                    answers.Robots[i] = CheckRobots(
                        *settings.Robots, client,
                        RobotsTokenOfAgent(agents[i].Token, agents[i].Text, settings.RobotsAgent),
                        url);
                }
                answers.Agents[i] =
                    FetchAsAgent(url, agents[i], settings,
                                 i == baseline ? tokens : std::vector<std::string>(), &memo);
                if (settings.OnAnswer)
                    settings.OnAnswer(i, answers.Agents[i]);
            });
    }
    answers.BaselineAgain = FetchAsAgent(url, agents[baseline], settings, tokens, &memo);
    return answers;
}
