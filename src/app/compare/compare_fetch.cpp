#include "app/compare/compare_fetch.h"

#include "app/agents/request_profiles.h"
#include "app/compare/answer_access.h"
#include "app/fetch/fetch_guard.h"
#include "app/fetch/fetch_time_limit.h"
#include "app/inspect/fetch_inspector.h"
#include "core/text.h"
#include "http/http_client.h"

#include <algorithm>
#include <memory>
#include <optional>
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

// FetchAsAgent; with kept, the facts are not read but their input is kept
// there (none for an answer that did not come).
TFetchRecord FetchAnswer(const std::string &url, const TAgentEntry &agent,
                         const TCompareSettings &settings,
                         const std::vector<std::string> &otherTokens, TFactsMemo *memo,
                         std::optional<TKeptFacts> *kept) {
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
        options.KeepFactsInput = kept != nullptr;
        TInspectedFetch fetch = inspector.Fetch(url, client.Agent, options);
        if (guard.TimedOut())
            fetch.Record.Error = SOperationTimedOut;
        if (kept != nullptr)
            *kept = std::move(fetch.KeptFacts);
        return std::move(fetch.Record);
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

// The baseline's page is also read as each other agent's token would read
// it, so an agent is judged against what the page says to it.
std::vector<std::string> OtherTokens(const std::vector<TAgentEntry> &agents,
                                     const TCompareSettings &settings) {
    std::vector<std::string> tokens;
    for (const TAgentEntry &agent : agents)
        if (auto token = RobotsTokenOfAgent(agent.Token, agent.Text, settings.RobotsAgent);
            token && !token->empty())
            tokens.push_back(*token);
    return tokens;
}

// Answers of one key have the same body start: one is kept for them all.
void ShareKeptBodies(std::vector<std::optional<TKeptFacts>> &kept) {
    for (size_t i = 0; i < kept.size(); ++i)
        for (size_t j = 0; kept[i] && !kept[i]->Key.empty() && j < i; ++j)
            if (kept[j] && kept[j]->Key == kept[i]->Key) {
                kept[i]->Body = kept[j]->Body;
                break;
            }
}

// Reads the kept facts the comparison can use, each input freed as soon as
// it is read or known unneeded: all of them when some answers' facts can
// differ, else only those an access word looks at. Answers with the same
// facts compare the same with facts or without, so the comparison ends as
// it would have with all of them read.
void ReadNeededFacts(TCompareAnswers &answers, std::vector<std::optional<TKeptFacts>> &kept) {
    std::vector<std::string> keys;
    for (const std::optional<TKeptFacts> &input : kept)
        if (input)
            keys.push_back(input->Key);
    const bool differ = FactsCanDiffer(keys);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i])
            continue;
        TFetchRecord &record =
            i < answers.Agents.size() ? answers.Agents[i] : answers.BaselineAgain;
        if (differ || ChallengeReadsFacts(record)) {
            try {
                ReadKeptFacts(record, *kept[i]);
            } catch (const std::exception &e) {
                // As when the facts are read at the fetch's end: the
                // agent's result, not the comparison's end.
                record.Error = e.what();
            }
        }
        kept[i].reset();
    }
}

} // namespace

TFetchRecord FetchAsAgent(const std::string &url, const TAgentEntry &agent,
                          const TCompareSettings &settings,
                          const std::vector<std::string> &otherTokens, TFactsMemo *memo) {
    return FetchAnswer(url, agent, settings, otherTokens, memo, nullptr);
}

bool FactsCanDiffer(const std::vector<std::string> &keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [&keys](const std::string &key) { return key.empty() || key != keys[0]; });
}

TCompareAnswers FetchAsAgents(const std::string &url, const std::vector<TAgentEntry> &agents,
                              size_t baseline, const TCompareSettings &settings) {
    TCompareAnswers answers;
    answers.Agents.resize(agents.size());
    answers.AgentsMore.resize(agents.size());
    if (settings.Robots != nullptr)
        answers.Robots.resize(agents.size());
    const std::vector<std::string> tokens = OtherTokens(agents, settings);
    TFactsMemo memo(tokens);
    // With the facts put off: each agent's kept input by its index, then
    // the baseline's second fetch's.
    std::vector<std::optional<TKeptFacts>> kept(settings.EveryAnswersFacts ? 0 : agents.size() + 1);
    auto keptAt = [&kept](size_t i) { return kept.empty() ? nullptr : &kept[i]; };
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
                answers.Agents[i] = FetchAnswer(url, agents[i], settings,
                                                i == baseline ? tokens : std::vector<std::string>(),
                                                &memo, keptAt(i));
                if (settings.OnAnswer)
                    settings.OnAnswer(i, answers.Agents[i]);
            });
    }
    // While the baseline is asked again, the agents' answers are held by
    // their distinct bodies only.
    ShareKeptBodies(kept);
    answers.BaselineAgain =
        FetchAnswer(url, agents[baseline], settings, tokens, &memo, keptAt(agents.size()));
    ReadNeededFacts(answers, kept);
    return answers;
}

void FetchAgain(const std::string &url, const std::vector<TAgentEntry> &agents, size_t baseline,
                const std::vector<size_t> &again, const TCompareSettings &settings,
                TCompareAnswers &answers) {
    const std::vector<std::string> tokens = OtherTokens(agents, settings);
    TFactsMemo memo(tokens);
    TFetchRecord baselineAnswer;
    std::vector<TFetchRecord> agentAnswers(again.size());
    {
        // Each thread writes only its own record; joining publishes them.
        std::vector<std::jthread> threads;
        threads.reserve(again.size() + 1);
        threads.emplace_back([&] {
            baselineAnswer = FetchAnswer(url, agents[baseline], settings, tokens, &memo, nullptr);
        });
        for (size_t k = 0; k < again.size(); ++k)
            threads.emplace_back([&, k] {
                agentAnswers[k] = FetchAnswer(url, agents[again[k]], settings, {}, &memo, nullptr);
            });
    }
    answers.BaselineMore.push_back(std::move(baselineAnswer));
    answers.AgentsMore.resize(agents.size());
    for (size_t k = 0; k < again.size(); ++k)
        answers.AgentsMore[again[k]].push_back(std::move(agentAnswers[k]));
}
