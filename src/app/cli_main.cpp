// zentrovel-cli: the window's fetch from a terminal. One client serves the
// whole run, as one window session does, and each URL is one Enter in the
// URL box, in order: cookies, the current address and a kept connection
// carry over from one URL to the next.

#include "app/agent_catalogue.h"
#include "app/agent_comparison.h"
#include "app/agents.h"
#include "app/cli_options.h"
#include "app/compare_fetch.h"
#include "app/compare_output.h"
#include "app/curl_command.h"
#include "app/fetch_command.h"
#include "app/fetch_inspector.h"
#include "app/fetch_record.h"
#include "app/fetch_time_limit.h"
#include "app/terminal_text.h"
#include "http/http_client.h"
#include "sockets/ssl_io_handler_socket.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

constexpr int kExitAccepted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitVaries = 3;

const char *const kProgram = "zentrovel-cli";

void WriteLine(FILE *out, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

// Reads a --urls list; "-" is standard input. False when it cannot be read.
bool ReadUrlFile(const std::string &name, std::vector<std::string> &urls, std::string &error) {
    std::string text;
    if (name == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            error = "cannot read standard input";
            return false;
        }
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            error = "cannot read '" + name + "': " + std::strerror(errno);
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = std::move(all).str();
    }
    for (std::string &url : ReadUrlList(text))
        urls.push_back(std::move(url));
    return true;
}

// The catalogue: the built-in one, or --agents-file's with the presets.
bool ReadCatalogue(const TCliOptions &options, std::vector<TAgentEntry> &catalogue,
                   std::string &error) {
    try {
        if (options.AgentsFile.empty()) {
            catalogue = BuiltInAgentCatalogue();
            return true;
        }
        std::ifstream in(options.AgentsFile, std::ios::binary);
        if (!in) {
            error = "cannot read '" + options.AgentsFile + "': " + std::strerror(errno);
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        catalogue = WithPresets(ParseAgentCatalogue(all.str(), options.AgentsFile));
        return true;
    } catch (const EAgentCatalogueError &e) {
        error = e.Message();
        return false;
    }
}

// --compare: each URL as every agent of the set, one report per URL.
int RunCompare(const TCliOptions &options, const std::vector<std::string> &urls,
               const std::vector<TAgentEntry> &catalogue) {
    std::vector<TAgentEntry> agents;
    try {
        agents = SelectAgents(catalogue, options.AgentSet);
    } catch (const EAgentCatalogueError &e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.Message().c_str());
        return kExitUsage;
    }
    const TAgentEntry *baseline = FindAgent(catalogue, options.Baseline);
    if (baseline == nullptr) {
        std::fprintf(stderr, "%s: unknown baseline agent '%s' (see --list-agents)\n", kProgram,
                     options.Baseline.c_str());
        return kExitUsage;
    }
    // The baseline is always fetched, first in the table.
    auto at = std::find(agents.begin(), agents.end(), *baseline);
    if (at != agents.end())
        agents.erase(at);
    agents.insert(agents.begin(), *baseline);

    TCompareSettings settings;
    settings.ExtraHeaders = options.ExtraHeaders;
    settings.Follow = options.Follow;
    settings.MaxRedirects = options.MaxRedirects;
    settings.Tls = options.Tls;
    settings.CAFile = options.CAFile;
    settings.Insecure = options.Insecure;
    settings.ConnectTimeoutMs = options.ConnectTimeoutMs;
    // The whole-fetch clock runs on the main thread only; the agents' own
    // threads take it as the longest wait for data.
    settings.ReadTimeoutMs = options.MaxTimeMs;
    if (options.ShowStatus) {
        settings.OnStatus = [](const std::string &agent, const std::string &text) {
            // One write per line, so the lines of agents running at the same
            // time do not mix.
            const std::string line = agent + ": " + text + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        };
    }
    if (options.Tls && options.Insecure)
        std::fprintf(stderr, "%s: warning: certificates are not checked (--insecure)\n", kProgram);

    bool failed = false;
    bool varies = false;
    if (options.Tsv)
        WriteLine(stdout, CompareTsvHeader());
    for (size_t u = 0; u < urls.size(); ++u) {
        TCompareReport report;
        report.Url = urls[u];
        report.Agents = agents;
        report.Baseline = 0;
        report.Answers = FetchAsAgents(report.Url, agents, 0, settings);
        report.Comparison = CompareAgentAnswers(
            report.Answers.Agents[0], report.Answers.BaselineAgain, report.Answers.Agents);
        for (const TFetchRecord &record : report.Answers.Agents)
            failed = failed || record.Error.has_value();
        failed = failed || report.Answers.BaselineAgain.Error.has_value();
        varies = varies || report.Comparison.Verdict == kVerdictDeclared ||
                 report.Comparison.Verdict == kVerdictUndeclared;
        if (options.Json) {
            WriteLine(stdout, JsonLine(CompareJson(report)));
        } else if (options.Tsv) {
            for (const std::string &row : CompareTsvRows(report))
                WriteLine(stdout, row);
        } else {
            if (urls.size() > 1) {
                if (u > 0)
                    std::fputc('\n', stdout);
                WriteLine(stdout, "==> " + report.Url + " <==");
            }
            for (const std::string &line : CompareTextLines(report))
                WriteLine(stdout, line);
        }
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write output: %s\n", kProgram, std::strerror(errno));
            return kExitFailed;
        }
    }
    return failed ? kExitFailed : varies ? kExitVaries : kExitAccepted;
}

} // namespace

int main(int argc, char **argv) {
    TCliOptions options;
    try {
        options = ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ECliUsageError &e) {
        std::fprintf(stderr, "%s: %s\n%s", kProgram, e.Message().c_str(), CliUsage().c_str());
        return kExitUsage;
    }
    if (options.Help) {
        std::fputs(CliUsage().c_str(), stdout);
        return kExitAccepted;
    }
    std::vector<TAgentEntry> catalogue;
    {
        std::string error;
        if (!ReadCatalogue(options, catalogue, error)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            return kExitUsage;
        }
    }
    if (options.ListAgents) {
        for (int i = 0; i < kAgentCount; ++i)
            std::printf("%d  %.*s\n", i, static_cast<int>(AgentPresets()[i].size()),
                        AgentPresets()[i].data());
        for (const TAgentEntry &entry : catalogue)
            std::printf("%s\t%s\t%s\n", entry.Name.c_str(), entry.Group.c_str(),
                        entry.Text.c_str());
        return kExitAccepted;
    }
    if (!options.AgentName.empty()) {
        const TAgentEntry *entry = FindAgent(catalogue, options.AgentName);
        if (entry == nullptr) {
            std::fprintf(stderr, "%s: unknown agent '%s' (see --list-agents)\n", kProgram,
                         options.AgentName.c_str());
            return kExitUsage;
        }
        options.Agent = entry->Text;
    }

    std::vector<std::string> urls = options.Urls;
    for (const std::string &file : options.UrlFiles) {
        std::string error;
        if (!ReadUrlFile(file, urls, error)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            return kExitUsage;
        }
    }

    if (options.Curl) {
        TIdHTTP settings;
        ApplyWindowSettings(settings);
        for (const auto &[name, value] : options.ExtraHeaders)
            settings.Request().CustomHeaders().Add(name + ": " + value);
        for (const std::string &url : urls)
            WriteLine(stdout, CurlCommand(settings, url, options.Agent, options.Follow,
                                          options.MaxRedirects, options.ShowSecrets));
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write output: %s\n", kProgram, std::strerror(errno));
            return kExitFailed;
        }
        return kExitAccepted;
    }

    // A server that resets the connection must give a socket error, not end
    // the run; a reader that goes away is noticed when output fails.
    std::signal(SIGPIPE, SIG_IGN);

    if (!options.CAFile.empty() && !std::ifstream(options.CAFile)) {
        std::fprintf(stderr, "%s: cannot read '%s': %s\n", kProgram, options.CAFile.c_str(),
                     std::strerror(errno));
        return kExitUsage;
    }

    if (options.Compare)
        return RunCompare(options, urls, catalogue);

    // The secure transport outlives the client that refers to it.
    std::unique_ptr<TIdSSLIOHandlerSocket> secure;
    TIdHTTP http;
    ApplyWindowSettings(http);
    for (const auto &[name, value] : options.ExtraHeaders)
        http.Request().CustomHeaders().Add(name + ": " + value);
    if (options.ShowStatus) {
        http.OnStatus = [](TObject *, TIdStatus, const std::string &text) {
            WriteLine(stderr, text);
            std::fflush(stderr);
        };
    }
    // Only asked-for inspection changes how a fetch runs.
    const bool inspect = options.Follow || options.ShowRequest || options.Timing || options.Json;
    std::unique_ptr<TFetchInspector> inspector;
    if (inspect)
        inspector = std::make_unique<TFetchInspector>(http);
    if (options.ShowRequest) {
        inspector->OnRequestShown = [](const std::vector<std::string> &head) {
            for (const std::string &line : head)
                WriteLine(stderr, "> " + line);
            WriteLine(stderr, ">");
            std::fflush(stderr);
        };
    }
    // After the inspector, so the secure transport reports to its status
    // handler too.
    if (options.Tls) {
        secure = std::make_unique<TIdSSLIOHandlerSocket>();
        secure->CAFile = options.CAFile;
        secure->VerifyPeer = !options.Insecure;
        secure->OnStatus = http.OnStatus;
        http.SetIOHandler(secure.get());
        if (options.Insecure)
            std::fprintf(stderr, "%s: warning: certificates are not checked (--insecure)\n",
                         kProgram);
    }
    http.ConnectTimeout = options.ConnectTimeoutMs;
    std::unique_ptr<TFetchTimeLimit> limit;
    if (options.MaxTimeMs > 0)
        limit = std::make_unique<TFetchTimeLimit>(http, options.MaxTimeMs);

    TInspectOptions inspection;
    inspection.Follow = options.Follow;
    inspection.MaxRedirects = options.MaxRedirects;
    inspection.ShowSecrets = options.ShowSecrets;
    inspection.HashBody = options.Json;

    // The URL box's list of a window session: every URL fetched, in order.
    std::vector<std::string> urlList;
    const bool groups = urls.size() > 1 && !options.Json;
    const bool toTerminal = ::isatty(STDOUT_FILENO) == 1;
    int status = kExitAccepted;
    for (size_t i = 0; i < urls.size(); ++i) {
        const std::string &url = urls[i];
        if (groups) {
            if (i > 0)
                std::fputc('\n', stdout);
            WriteLine(stdout, "==> " + url + " <==");
        }
        urlList.push_back(url);
        try {
            if (limit)
                limit->Start();
            if (inspector) {
                TInspectedFetch fetch = inspector->Fetch(url, options.Agent, inspection);
                if (limit && limit->Expired()) {
                    fetch.Result.Lines = {SOperationTimedOut};
                    fetch.Result.Accepted = false;
                    fetch.Record.Error = SOperationTimedOut;
                }
                if (options.Json) {
                    WriteLine(stdout, JsonLine(FetchRecordJson(fetch.Record)));
                } else {
                    for (const std::string &line : InspectedLines(fetch))
                        WriteLine(stdout, toTerminal ? TerminalSafe(line) : line);
                }
                // What is said about the fetch comes after its answer, so a
                // terminal that shows both streams reads in order.
                std::fflush(stdout);
                if (!fetch.LoopAddress.empty())
                    std::fprintf(stderr, "%s: redirect loop at %s\n", kProgram,
                                 fetch.LoopAddress.c_str());
                if (options.Timing)
                    WriteLine(stderr, TimingLine(fetch.Record.Timing));
                std::fflush(stderr);
                if (!fetch.Result.Accepted)
                    status = kExitFailed;
            } else {
                TFetchResult result = GetHTML(http, url, options.Agent);
                if (limit && limit->Expired()) {
                    result.Lines = {SOperationTimedOut};
                    result.Accepted = false;
                }
                // On a terminal a server's control bytes are shown, not
                // obeyed; into a pipe or a file they stay exact.
                for (const std::string &line : result.Lines)
                    WriteLine(stdout, toTerminal ? TerminalSafe(line) : line);
                if (!result.Accepted)
                    status = kExitFailed;
            }
        } catch (const std::exception &e) {
            // Not a network failure (a port text that is no number): the
            // window shows these in a message box; here they go to stderr.
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            status = kExitFailed;
        }
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write output: %s\n", kProgram, std::strerror(errno));
            return kExitFailed;
        }
    }
    return status;
}
