// zentrovel-cli: the window's fetch from a terminal. One client serves the
// whole run, as one window session does, and each URL is one Enter in the
// URL box, in order: cookies, the current address and a kept connection
// carry over from one URL to the next. With -j and the options of
// politeness the list goes to several clients at once instead.

#include "app/agents/agent_catalogue.h"
#include "app/agents/agents.h"
#include "app/agents/request_profiles.h"
#include "app/batch/batch_run.h"
#include "app/batch/interrupt_watch.h"
#include "app/batch/serial_run.h"
#include "app/batch/url_source.h"
#include "app/cli/cli_options.h"
#include "app/cli/url_fetch.h"
#include "app/compare/compare_output.h"
#include "app/fetch/client_setup.h"
#include "app/fetch/fetch_time_limit.h"
#include "app/inspect/curl_command.h"
#include "app/robots/robots_cache.h"
#include "cookies/cookie_manager.h"
#include "http/http_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kExitAccepted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitVaries = 3;
constexpr int kExitInconclusive = 4;

// "zentrovel-cli: message" on standard error.
void Say(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
}

int Fail(int status, const std::string &message) {
    Say(message);
    return status;
}

std::optional<int> ReadCommandLine(int argc, char **argv, TCliOptions &options) {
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
    return std::nullopt;
}

// The whole of a file; false, with the reason in error, when it cannot be
// read to its end (a directory among them: it opens, but reads fail).
bool ReadWholeFile(const std::string &name, std::string &text, std::string &error) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    bool read = fd >= 0;
    for (char block[65536]; read;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n == 0)
            break;
        if (n > 0)
            text.append(block, static_cast<size_t>(n));
        else if (errno != EINTR)
            read = false;
    }
    if (!read)
        error = "cannot read '" + name + "': " + std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    return read;
}

// The catalogue: the built-in one, or --agents-file's with the presets.
// Empty, with the reason in error, when it cannot be read.
std::vector<TAgentEntry> ReadCatalogue(const TCliOptions &options, std::string &error) {
    try {
        if (options.AgentsFile.empty())
            return BuiltInAgentCatalogue();
        std::string text;
        if (!ReadWholeFile(options.AgentsFile, text, error))
            return {};
        return WithPresets(ParseAgentCatalogue(text, options.AgentsFile));
    } catch (const EAgentCatalogueError &e) {
        error = e.Message();
        return {};
    }
}

// --list-agents: the presets with their numbers, then the catalogue.
int ListAgents(const std::vector<TAgentEntry> &catalogue) {
    for (int i = 0; i < kAgentCount; ++i)
        std::printf("%d  %.*s\n", i, static_cast<int>(AgentPresets()[i].size()),
                    AgentPresets()[i].data());
    for (const TAgentEntry &entry : catalogue)
        std::printf("%s\t%s\t%s\n", entry.Name.c_str(), entry.Group.c_str(), entry.Text.c_str());
    return kExitAccepted;
}

// -a NAME: the catalogue's text for it; false when there is no such agent.
bool ResolveAgentName(TCliOptions &options, const std::vector<TAgentEntry> &catalogue) {
    if (options.AgentName.empty())
        return true;
    const TAgentEntry *entry = FindAgent(catalogue, options.AgentName);
    if (entry == nullptr)
        return false;
    options.Agent = entry->Text;
    options.AgentTokenColumn = entry->Token;
    if (!options.Bare && options.ProfileName.empty())
        options.ProfileName = entry->Profile;
    return true;
}

// The profile's lines for the agent's text; the reason when there are none.
std::string ResolveProfile(TCliOptions &options) {
    if (options.ProfileName.empty())
        return "";
    const TRequestProfile *profile =
        FindRequestProfile(BuiltInRequestProfiles(), options.ProfileName);
    if (profile == nullptr)
        return "unknown profile '" + options.ProfileName + "'";
    try {
        options.ProfileLines = ProfileLines(*profile, options.Agent);
    } catch (const ERequestProfileError &e) {
        return e.Message();
    }
    return "";
}

// The exit status of a run: output that could not be written outweighs a
// list that could not be read, which outweighs the fetches' own status; of
// those a failed fetch outweighs a URL that varies, which outweighs one
// whose comparison was inconclusive.
int ExitStatus(const TBatchSummary &summary) {
    if (!summary.WriteError.empty())
        return Fail(kExitFailed, "cannot write output: " + summary.WriteError);
    if (summary.Interrupted)
        return TInterruptWatch::kExitInterrupted;
    if (!summary.ReadError.empty())
        return Fail(kExitUsage, summary.ReadError);
    if (summary.Failed)
        return kExitFailed;
    if (summary.Varies)
        return kExitVaries;
    return summary.Inconclusive ? kExitInconclusive : kExitAccepted;
}

// --curl: a curl command per URL instead of fetching.
int PrintCurlCommands(const TCliOptions &options, TUrlSource &source) {
    // The request lines as a client set up for the run builds them; the
    // transport changes none of them.
    TClientSettings lines = ClientSettingsOf(options, nullptr);
    lines.Tls = false;
    TIdHTTP client;
    SetUpClient(client, lines);
    TCurlOptions curl;
    curl.Follow = options.Follow;
    curl.MaxRedirects = options.MaxRedirects;
    curl.ShowSecrets = options.ShowSecrets;
    curl.CAFile = options.CAFile;
    curl.Insecure = options.Insecure;
    curl.ConnectTimeoutMs = options.ConnectTimeoutMs;
    curl.MaxTimeMs = options.MaxTimeMs;
    TBatchSummary summary;
    // Each URL as the fetch would resolve it: one without a host goes to
    // the host of the URL before it.
    for (TListUrl url; source.Next(url);) {
        std::string line = CurlCommand(client, url.Url, options.Agent, curl);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (std::fflush(stdout) != 0)
        summary.WriteError = std::strerror(errno);
    summary.ReadError = source.ReadError();
    return ExitStatus(summary);
}

// What every fetcher of a run shares; it outlives them.
struct TRunParts {
    TClientSettings Client;
    std::vector<TAgentEntry> Agents; // --compare: the baseline first
    TCompareSettings Compare;
    // A parallel run's workers share one store, as the one client of a
    // serial run keeps one; the store takes its lock for each hand-off.
    std::unique_ptr<TIdCookieManager> Cookies;
    // Every robots.txt of the run, shared by all its fetchers.
    std::unique_ptr<TRobotsCache> Robots;
};

TMakeFetcher FetcherMaker(const TCliOptions &options, const TRunParts &parts,
                          TUrlPrinting printing) {
    return [&options, &parts, printing](bool grouped) {
        TUrlPrinting each = printing;
        each.Grouped = grouped;
        if (options.Compare)
            return MakeCompareUrlFetcher(options, parts.Agents, parts.Compare, each);
        return MakeFetchUrlFetcher(options, parts.Client, parts.Cookies.get(), parts.Robots.get(),
                                   each);
    };
}

// Many URLs at once: the scheduler, its workers, and output in list order
// or as results complete.
TBatchSummary RunParallel(const TCliOptions &options, TRunParts &parts, TUrlSource &source,
                          TUrlPrinting printing) {
    TBatchSettings settings;
    settings.Workers = options.Jobs;
    // -j bounds the clients of all agents together: each URL has one per
    // agent at once.
    if (options.Compare)
        settings.Workers =
            std::max<int32_t>(1, options.Jobs / static_cast<int32_t>(parts.Agents.size()));
    settings.Politeness.PerHost = options.PerHost;
    settings.Politeness.Delay = std::chrono::milliseconds(options.DelayMs);
    settings.Retries = options.Retries;
    settings.MaxRetryWait = std::chrono::milliseconds(options.MaxRetryWaitMs);
    settings.Ordered = !options.Unordered;
    settings.Progress = !options.NoProgress && ::isatty(STDERR_FILENO) == 1;
    settings.TextGroups = !options.Json && !options.Tsv;
    settings.OutTerminal = printing.Terminal;
    if (options.Compare && options.Tsv)
        settings.Prologue = CompareTsvHeader() + "\n";
    if (!options.Compare)
        parts.Cookies = std::make_unique<TIdCookieManager>();
    printing.Indexed = true;
    return RunBatch(source, settings, FetcherMaker(options, parts, printing));
}

// One URL after another on one client.
TBatchSummary RunOneByOne(const TCliOptions &options, const TRunParts &parts, TUrlSource &source,
                          const TUrlPrinting &printing) {
    TSerialSettings settings;
    settings.TextGroups = !options.Json && !options.Tsv;
    settings.OutTerminal = printing.Terminal;
    // A comparison's -v says more in its report, nothing on standard error.
    settings.ErrDuringFetch = options.ShowStatus || (options.ShowRequest && !options.Compare);
    if (options.Compare && options.Tsv)
        settings.Prologue = CompareTsvHeader() + "\n";
    return RunSerial(source, settings, FetcherMaker(options, parts, printing));
}

// The fetches, once the command line is known to be good.
int RunFetches(const TCliOptions &options, const std::vector<TAgentEntry> &catalogue,
               TUrlSource &source) {
    // A server that resets the connection must give a socket error, not end
    // the run; a reader that goes away is noticed when output fails.
    std::signal(SIGPIPE, SIG_IGN);
    TRunParts parts;
    if (options.Compare) {
        try {
            parts.Agents = CompareAgentList(catalogue, options.AgentSet, options.Baseline);
        } catch (const EAgentCatalogueError &e) {
            return Fail(kExitUsage, e.Message());
        }
    }
    std::unique_ptr<TFetchTimeLimit> limit;
    if (options.MaxTimeMs > 0)
        limit = std::make_unique<TFetchTimeLimit>(std::chrono::milliseconds(options.MaxTimeMs));
    // On a terminal a server's control bytes are shown, not obeyed, and
    // each URL goes out as it comes; into a pipe or a file the bytes stay
    // exact and go in large writes.
    TUrlPrinting printing;
    printing.Terminal = ::isatty(STDOUT_FILENO) == 1;
    printing.ErrTerminal = ::isatty(STDERR_FILENO) == 1;
    parts.Client = ClientSettingsOf(options, limit.get());
    if (options.Compare || ChecksRobots(options))
        parts.Robots = std::make_unique<TRobotsCache>();
    parts.Compare = CompareSettingsOf(options, parts.Client, printing.ErrTerminal);
    parts.Compare.Robots = parts.Robots.get();
    parts.Compare.RobotsAgent = options.RobotsAgent;
    if (parts.Client.Unchecked())
        Say(SInsecureWarning);
    return ExitStatus(options.Scheduled() ? RunParallel(options, parts, source, printing)
                                          : RunOneByOne(options, parts, source, printing));
}

} // namespace

int main(int argc, char **argv) {
    TCliOptions options;
    if (const std::optional<int> status = ReadCommandLine(argc, argv, options))
        return *status;
    std::string error;
    const std::vector<TAgentEntry> catalogue = ReadCatalogue(options, error);
    if (!error.empty())
        return Fail(kExitUsage, error);
    if (options.ListAgents)
        return ListAgents(catalogue);
    if (!ResolveAgentName(options, catalogue))
        return Fail(kExitUsage, "unknown agent '" + options.AgentName + "' (see --list-agents)");
    if (error = ResolveProfileAgent(options, catalogue); !error.empty())
        return Fail(kExitUsage, error);
    if (error = ResolveProfile(options); !error.empty())
        return Fail(kExitUsage, error);
    // Every https fetch would fail on it; --curl's line too.
    if (!options.CAFile.empty() && !CheckTrustedCertificates(options.CAFile, error))
        return Fail(kExitUsage, error);
    // The lists are opened now, so one that cannot be read is a usage
    // error before the first fetch; they are read as the run goes.
    TUrlSource source;
    if (!source.Open(options.Urls, options.UrlFiles, error))
        return Fail(kExitUsage, error);
    if (options.Curl)
        return PrintCurlCommands(options, source);
    return RunFetches(options, catalogue, source);
}
