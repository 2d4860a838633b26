/*
 * Fetches one URL as several agents at once, then once more as the baseline, whose two answers can
 * then be held against each other. Each fetch builds its own client, transport and inspector, so
 * the threads share only the URL, the agent list and the settings, which must stay unchanged until
 * they end.
 */
#include "app/compare_fetch.h"

#include "app/fetch_command.h"
#include "app/fetch_inspector.h"
#include "http/http_client.h"
#include "sockets/ssl_io_handler_socket.h"

#include <memory>
#include <thread>

TFetchRecord FetchAsAgent(const std::string &url, const TAgentEntry &agent,
                          const TCompareSettings &settings) {
    try {
        // The secure transport outlives the client that refers to it.
        std::unique_ptr<TIdSSLIOHandlerSocket> secure;
        TIdHTTP http;
        ApplyWindowSettings(http);
        for (const THeaderPair &line : settings.ExtraHeaders)
            http.Request().CustomHeaders().Add(line.first + ": " + line.second);
        if (settings.OnStatus) {
            // With several agents this runs on several threads at once, so settings.OnStatus must
            // bear concurrent calls.
            http.OnStatus = [&settings, &agent](TObject *, TIdStatus, const std::string &text) {
                settings.OnStatus(agent.Name, text);
            };
        }
        TFetchInspector inspector(http);
        if (settings.Tls) {
            secure = std::make_unique<TIdSSLIOHandlerSocket>();
            secure->CAFile = settings.CAFile;
            secure->VerifyPeer = !settings.Insecure;
            // Copies the handler as it is now; one given to http later would not reach the
            // transport.
            secure->OnStatus = http.OnStatus;
            http.SetIOHandler(secure.get());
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
    // Sized before any thread starts, so no record moves while a thread writes to it.
    answers.Agents.resize(agents.size());
    {
        // Each thread writes only its own record; joining publishes them.
        std::vector<std::jthread> threads;
        threads.reserve(agents.size());
        // The index is captured by value, because i goes on changing while the threads run.
        for (size_t i = 0; i < agents.size(); ++i)
            threads.emplace_back(
                [&, i] { answers.Agents[i] = FetchAsAgent(url, agents[i], settings); });
    }
    // Runs after the block above has joined every thread. baseline must be a valid index, so
    // agents may not be empty.
    answers.BaselineAgain = FetchAsAgent(url, agents[baseline], settings);
    return answers;
}
