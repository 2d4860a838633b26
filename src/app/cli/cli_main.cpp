// zentrovel-cli: the window's fetch from a terminal. One client serves the
// whole run, as one window session does, and each URL is one Enter in the
// URL box, in order: cookies, the current address and a kept connection
// carry over from one URL to the next.

#include "app/agents/agent_catalogue.h"
#include "app/agents/agents.h"
#include "app/batch/batch_run.h"
#include "app/batch/interrupt_watch.h"
#include "app/batch/url_source.h"
#include "app/cli/batch_fetch.h"
#include "app/cli/cli_options.h"
#include "app/cli/terminal_text.h"
#include "app/compare/agent_comparison.h"
#include "app/compare/compare_fetch.h"
#include "app/compare/compare_output.h"
#include "app/fetch/fetch_command.h"
#include "app/fetch/fetch_deadline.h"
#include "app/fetch/fetch_time_limit.h"
#include "app/fetch/secure_transport.h"
#include "app/inspect/curl_command.h"
#include "app/inspect/fetch_inspector.h"
#include "app/inspect/fetch_record.h"
#include "cookies/cookie_manager.h"
#include "http/http_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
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

void AddLine(std::string &text, std::string_view line) {
    text += line;
    text += '\n';
}

// Standard output is a terminal: each URL's output is shown as it comes
// (into a pipe or a file it goes in large writes).
bool gOutToTerminal = false;

// One URL's output in one write. False when it cannot be written.
bool WriteGroup(const std::string &text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        return false;
    return !gOutToTerminal || std::fflush(stdout) == 0;
}

// Before a line on standard error: what came before it on standard output
// goes out first, so both read in order where they meet (a terminal, or
// one file for both).
void BeforeError() {
    std::fflush(stdout);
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

int OutputFailed() {
    std::fprintf(stderr, "%s: cannot write output: %s\n", kProgram, std::strerror(errno));
    return kExitFailed;
}

// The end of a run one URL after another: what is still buffered goes out,
// and a list that could not be read outweighs the run's own status.
int FinishSerialRun(const TUrlSource &source, int status) {
    if (std::fflush(stdout) != 0)
        return OutputFailed();
    if (!source.ReadError().empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, source.ReadError().c_str());
        return kExitUsage;
    }
    return status;
}

// The agents of --compare (the baseline first) and the settings of their
// fetches; an exit status when the command line cannot be run.
std::optional<int> PrepareCompare(const TCliOptions &options,
                                  const std::vector<TAgentEntry> &catalogue,
                                  std::vector<TAgentEntry> &agents, TCompareSettings &settings) {
    try {
        agents = CompareAgentList(catalogue, options.AgentSet, options.Baseline);
    } catch (const EAgentCatalogueError &e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.Message().c_str());
        return kExitUsage;
    }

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
    return std::nullopt;
}

// --compare: each URL as every agent of the set, one report per URL.
int RunCompare(const TCliOptions &options, TUrlSource &source,
               const std::vector<TAgentEntry> &catalogue) {
    std::vector<TAgentEntry> agents;
    TCompareSettings settings;
    if (const std::optional<int> status = PrepareCompare(options, catalogue, agents, settings))
        return *status;

    bool failed = false;
    bool varies = false;
    if (options.Tsv)
        WriteLine(stdout, CompareTsvHeader());
    const bool several = source.Several();
    TListUrl next;
    for (size_t u = 0; source.Next(next); ++u) {
        // Status lines of this URL come after the output of the last one.
        if (options.ShowStatus)
            BeforeError();
        const TCompareReport report = CompareAgentsAt(next.Given, next.Given, agents, settings);
        failed = failed || CompareFailed(report);
        varies = varies || CompareVaries(report);
        std::string group;
        if (options.Json) {
            AddLine(group, JsonLine(CompareJson(report)));
        } else if (options.Tsv) {
            for (const std::string &row : CompareTsvRows(report))
                AddLine(group, row);
        } else {
            if (several) {
                if (u > 0)
                    group += '\n';
                AddLine(group, "==> " + report.Url + " <==");
            }
            for (const std::string &line : CompareTextLines(report))
                AddLine(group, line);
        }
        if (!WriteGroup(group))
            return OutputFailed();
    }
    return FinishSerialRun(source, failed ? kExitFailed : varies ? kExitVaries : kExitAccepted);
}

// Many URLs at once (-j and the options of politeness): the scheduler, its
// workers, and output in list order or as results complete.
int RunScheduled(const TCliOptions &options, TUrlSource &source,
                 const std::vector<TAgentEntry> &catalogue) {
    TBatchSettings settings;
    settings.Workers = options.Jobs;
    settings.Politeness.PerHost = options.PerHost;
    settings.Politeness.Delay = std::chrono::milliseconds(options.DelayMs);
    settings.Retries = options.Retries;
    settings.MaxRetryWait = std::chrono::milliseconds(options.MaxRetryWaitMs);
    settings.Ordered = !options.Unordered;
    settings.Progress = !options.NoProgress && ::isatty(STDERR_FILENO) == 1;
    settings.TextGroups = !options.Json && !options.Tsv;
    TBatchPrinting printing;
    printing.Terminal = gOutToTerminal;

    std::vector<TAgentEntry> agents;
    TCompareSettings compare;
    // Shared by every worker's client, as the one client of a serial run
    // keeps one; the store takes its lock for each hand-off.
    std::unique_ptr<TIdCookieManager> cookies;
    std::unique_ptr<TFetchDeadlines> deadlines;
    if (options.Compare) {
        if (const std::optional<int> status = PrepareCompare(options, catalogue, agents, compare))
            return *status;
        // -j bounds the clients of all agents together: each URL has one
        // per agent at once.
        settings.Workers = std::max<int32_t>(1, options.Jobs / static_cast<int32_t>(agents.size()));
        if (options.Tsv)
            settings.Prologue = CompareTsvHeader() + "\n";
    } else {
        cookies = std::make_unique<TIdCookieManager>();
        if (options.MaxTimeMs > 0)
            deadlines = std::make_unique<TFetchDeadlines>();
        if (options.Tls && options.Insecure)
            std::fprintf(stderr, "%s: warning: certificates are not checked (--insecure)\n",
                         kProgram);
    }
    const TBatchSummary summary =
        RunBatch(source, settings, [&](bool grouped) -> std::unique_ptr<TBatchFetcher> {
            TBatchPrinting each = printing;
            each.Grouped = grouped;
            if (options.Compare)
                return MakeCompareBatchFetcher(options, agents, compare, each);
            return MakeFetchBatchFetcher(options, cookies.get(), deadlines.get(), each);
        });
    if (!summary.WriteError.empty()) {
        std::fprintf(stderr, "%s: cannot write output: %s\n", kProgram, summary.WriteError.c_str());
        return kExitFailed;
    }
    if (summary.Interrupted)
        return TInterruptWatch::kExitInterrupted;
    if (!summary.ReadError.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, summary.ReadError.c_str());
        return kExitUsage;
    }
    return summary.Failed ? kExitFailed : summary.Varies ? kExitVaries : kExitAccepted;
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

    // The lists are opened now, so one that cannot be read is a usage
    // error before the first fetch; they are read as the run goes.
    TUrlSource source;
    {
        std::string error;
        if (!source.Open(options.Urls, options.UrlFiles, error)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            return kExitUsage;
        }
    }
    gOutToTerminal = ::isatty(STDOUT_FILENO) == 1;

    if (options.Curl) {
        TIdHTTP settings;
        ApplyWindowSettings(settings);
        for (const auto &[name, value] : options.ExtraHeaders)
            settings.Request().CustomHeaders().Add(name + ": " + value);
        for (TListUrl url; source.Next(url);)
            WriteLine(stdout, CurlCommand(settings, url.Given, options.Agent, options.Follow,
                                          options.MaxRedirects, options.ShowSecrets));
        if (std::fflush(stdout) != 0)
            return OutputFailed();
        if (!source.ReadError().empty()) {
            std::fprintf(stderr, "%s: %s\n", kProgram, source.ReadError().c_str());
            return kExitUsage;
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

    if (options.Scheduled())
        return RunScheduled(options, source, catalogue);
    if (options.Compare)
        return RunCompare(options, source, catalogue);

    // The secure transport outlives the client that refers to it.
    std::unique_ptr<TIdSSLIOHandlerSocket> secure;
    TIdHTTP http;
    ApplyWindowSettings(http);
    for (const auto &[name, value] : options.ExtraHeaders)
        http.Request().CustomHeaders().Add(name + ": " + value);
    if (options.ShowStatus) {
        http.OnStatus = [](TObject *, TIdStatus, const std::string &text) {
            BeforeError();
            WriteLine(stderr, text);
            std::fflush(stderr);
        };
    }
    // Only asked-for inspection changes how a fetch runs.
    const bool inspect = InspectsFetches(options);
    std::unique_ptr<TFetchInspector> inspector;
    if (inspect)
        inspector = std::make_unique<TFetchInspector>(http);
    if (options.ShowRequest) {
        inspector->OnRequestShown = [](const std::vector<std::string> &head) {
            BeforeError();
            for (const std::string &line : head)
                WriteLine(stderr, "> " + line);
            WriteLine(stderr, ">");
            std::fflush(stderr);
        };
    }
    // After the inspector, so the secure transport reports to its status
    // handler too.
    if (options.Tls) {
        secure = UseSecureTransport(http, options.CAFile, options.Insecure);
        if (options.Insecure)
            std::fprintf(stderr, "%s: warning: certificates are not checked (--insecure)\n",
                         kProgram);
    }
    http.ConnectTimeout = options.ConnectTimeoutMs;
    std::unique_ptr<TFetchTimeLimit> limit;
    if (options.MaxTimeMs > 0)
        limit = std::make_unique<TFetchTimeLimit>(http, options.MaxTimeMs);

    const TInspectOptions inspection = InspectionOf(options);

    const bool groups = source.Several() && !options.Json;
    // On a terminal a server's control bytes are shown, not obeyed; into a
    // pipe or a file they stay exact.
    auto addShown = [](std::string &group, const std::string &line) {
        AppendShownLine(group, line, gOutToTerminal);
    };
    int status = kExitAccepted;
    std::string group;
    TListUrl next;
    for (size_t i = 0; source.Next(next); ++i) {
        const std::string &url = next.Given;
        group.clear();
        if (groups) {
            if (i > 0)
                group += '\n';
            group.append("==> ").append(url).append(" <==\n");
        }
        // Lines on standard error during the fetch follow its heading on a
        // terminal, as they always did.
        if (gOutToTerminal && (options.ShowRequest || options.ShowStatus)) {
            if (!WriteGroup(group))
                return OutputFailed();
            group.clear();
        }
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
                    AddLine(group, JsonLine(FetchRecordJson(fetch.Record)));
                } else {
                    for (const std::string &line : InspectedLines(fetch))
                        addShown(group, line);
                }
                if (!WriteGroup(group))
                    return OutputFailed();
                group.clear();
                // What is said about the fetch comes after its answer, so a
                // terminal that shows both streams reads in order.
                if (!fetch.LoopAddress.empty() || options.Timing)
                    BeforeError();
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
                for (const std::string &line : result.Lines)
                    addShown(group, line);
                if (!result.Accepted)
                    status = kExitFailed;
            }
        } catch (const std::exception &e) {
            // Not a network failure (a port text that is no number): the
            // window shows these in a message box; here they go to stderr.
            if (!WriteGroup(group))
                return OutputFailed();
            group.clear();
            BeforeError();
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            status = kExitFailed;
        }
        if (!WriteGroup(group))
            return OutputFailed();
    }
    return FinishSerialRun(source, status);
}
