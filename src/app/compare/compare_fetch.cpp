#include "app/compare/compare_fetch.h"

#include "app/fetch/fetch_command.h"
#include "app/fetch/secure_transport.h"
#include "app/inspect/fetch_inspector.h"
#include "http/http_client.h"
#include "sockets/socket_handle.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// The failure of an agent whose fetch was cancelled before it started.
constexpr const char *kCancelledText = "Cancelled.";

} // namespace

TFetchRecord FetchAsAgent(const std::string &url, const TAgentEntry &agent,
                          const TCompareSettings &settings) {
    try {
        if (settings.Cancel != nullptr && settings.Cancel->Cancelled())
            throw std::runtime_error(kCancelledText);
        // Goes after the client, so the socket it watches is closed first.
        std::optional<TFetchCancel::TWatch> watch;
        if (settings.Cancel != nullptr)
            watch.emplace(*settings.Cancel);
        // The secure transport outlives the client that refers to it.
        std::unique_ptr<TIdSSLIOHandlerSocket> secure;
        TIdHTTP http;
        ApplyWindowSettings(http);
        for (const THeaderPair &line : settings.ExtraHeaders)
            http.Request().CustomHeaders().Add(line.first + ": " + line.second);
        if (settings.OnStatus || watch) {
            // Every status comes on this thread at a step of the connection:
            // the moment to hand a newly opened socket to the cancel.
            http.OnStatus = [&settings, &agent, &http, &watch](TObject *, TIdStatus,
                                                               const std::string &text) {
                if (watch && http.SocketHandler() != nullptr &&
                    http.SocketHandler()->Endpoint() != nullptr &&
                    http.SocketHandler()->Endpoint()->HandleOpen())
                    watch->Socket(static_cast<int>(http.SocketHandler()->Endpoint()->OsHandle()));
                if (settings.OnStatus)
                    settings.OnStatus(agent.Name, text);
            };
        }
        TFetchInspector inspector(http);
        if (settings.Tls) {
            secure = UseSecureTransport(http, settings.CAFile, settings.Insecure);
        }
        http.ConnectTimeout = settings.ConnectTimeoutMs;
        http.ReadTimeout = settings.ReadTimeoutMs;
        TInspectOptions options;
        options.Follow = settings.Follow;
        options.MaxRedirects = settings.MaxRedirects;
        options.HashBody = true;
        return inspector.Fetch(url, agent.Text, options).Record;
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
    {
        // Each thread writes only its own record; joining publishes them.
        std::vector<std::jthread> threads;
        threads.reserve(agents.size());
        for (size_t i = 0; i < agents.size(); ++i)
            threads.emplace_back([&, i] {
                answers.Agents[i] = FetchAsAgent(url, agents[i], settings);
                if (settings.OnAnswer)
                    settings.OnAnswer(i, answers.Agents[i]);
            });
    }
    answers.BaselineAgain = FetchAsAgent(url, agents[baseline], settings);
    return answers;
}
