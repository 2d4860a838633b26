#include "app/cli/cli_options.h"

#include "app/agents/agents.h"
#include "core/text.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

const char *const SUnknownOption = "unknown option '%s'";
const char *const SMissingValue = "option '%s' needs a value";
const char *const SBadPreset = "agent preset '%s' is not a number from 0 to %d";
const char *const SAgentTwice = "give -A or -a, not both";
const char *const SNoUrl = "no URL given";
const char *const SBadRedirectLimit = "redirect limit '%s' is not a number from 0 to %d";
const char *const SJsonAndCurl = "give --json or --curl, not both";
// Far beyond any real chain; keeps the client's pass count from overflowing.
constexpr int kMostRedirects = 1000;
const char *const SBadSeconds = "option '%s' needs a number of seconds above 0, not '%s'";
const char *const SNeedsTls = "option '%s' needs --tls";
const char *const SCACertOrInsecure = "give --cacert or --insecure, not both";
const char *const SHeaderForm = "header '%s' is not 'Name: value'";
const char *const SHeaderName = "header name '%s' is not a token";
const char *const SHeaderValue = "the value of header '%s' holds a CR, LF or NUL";
const char *const SNeedsCompare = "option '%s' needs --compare";
const char *const SCompareAndAgent = "give -A or -a, or --compare, not both";
const char *const SCompareAndCurl = "give --compare or --curl, not both";
const char *const SJsonAndTsv = "give --json or --tsv, not both";
const char *const SNotWithCompare = "option '%s' does not work with --compare";
const char *const SBadCount = "option '%s' needs a whole number from %d to %d, not '%s'";
const char *const SBadWait = "option '%s' needs a number of seconds from 0 to %d, not '%s'";
// Far beyond what one machine's sockets or a polite crawl want.
constexpr int kMostJobs = 1024;
constexpr int kMostRetries = 100;
// A day: a wait beyond it is a typing slip.
constexpr int kMostWaitSeconds = 86400;
const char *const SHeaderOwn = "header '%s' is sent by Zentrovel itself (-A or -a give the "
                               "User-Agent, the URL gives the Host)";

// Decimal seconds ("2", "0.5", ".25") as milliseconds, rounded up; none
// for anything else, for 0, and past what a time-out can hold.
std::optional<int32_t> SecondsText(const std::string &text) {
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string part = dot == std::string::npos ? "" : text.substr(dot + 1);
    const bool digits = whole.find_first_not_of("0123456789") == std::string::npos &&
                        part.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || (whole.empty() && part.empty()) || whole.size() > 7)
        return std::nullopt;
    int64_t ms = whole.empty() ? 0 : std::stoll(whole) * 1000;
    int64_t scale = 100;
    bool rest = false;
    for (const char c : part) {
        if (scale > 0)
            ms += (c - '0') * scale;
        else if (c != '0')
            rest = true;
        scale /= 10;
    }
    if (rest)
        ++ms;
    if (ms <= 0 || ms > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(ms);
}

// A whole number from low to high, as typed by hand: plain decimal only.
int32_t CountText(const std::string &option, const std::string &text, int low, int high) {
    const bool digits = !text.empty() && text.size() <= 6 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const int value = digits ? std::stoi(text) : -1;
    if (value < low || value > high)
        throw ECliUsageError(Format(SBadCount, option.c_str(), low, high, text.c_str()));
    return value;
}

// Seconds from 0 (no wait) to a day, as milliseconds.
int32_t WaitText(const std::string &option, const std::string &text) {
    if (text.find_first_not_of("0.") == std::string::npos &&
        text.find_first_of('0') != std::string::npos &&
        std::count(text.begin(), text.end(), '.') <= 1)
        return 0;
    const std::optional<int32_t> ms = SecondsText(text);
    if (!ms || *ms > kMostWaitSeconds * 1000)
        throw ECliUsageError(Format(SBadWait, option.c_str(), kMostWaitSeconds, text.c_str()));
    return *ms;
}

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

} // namespace

std::pair<std::string, std::string> ParseHeaderOption(const std::string &text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        throw ECliUsageError(Format(SHeaderForm, text.c_str()));
    std::string name = text.substr(0, colon);
    for (const char c : name)
        if (!IsTokenChar(c))
            throw ECliUsageError(Format(SHeaderName, name.c_str()));
    // A second User-Agent or Host line would leave the server to pick one,
    // and a comparison of agents would compare nothing.
    for (const char *own : {"User-Agent", "Host"})
        if (SameText(name, own))
            throw ECliUsageError(Format(SHeaderOwn, name.c_str()));
    std::string value = text.substr(colon + 1);
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw ECliUsageError(Format(SHeaderValue, name.c_str()));
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    return {std::move(name), std::move(value)};
}

std::string CliUsage() {
    return "usage: zentrovel-cli [-A TEXT | -a N] [--status] [--urls FILE] [--tls [--cacert FILE "
           "|\n"
           "                     --insecure]] [--connect-timeout S] [--max-time S] URL [URL ...]\n"
           "       zentrovel-cli [-L [--max-redirs N]] [-v [--show-secrets]] [--timing]\n"
           "                     [--json | --curl] [options above] URL [URL ...]\n"
           "       zentrovel-cli --compare [--agents SET] [--baseline NAME] [--json | --tsv]\n"
           "                     [options above] URL [URL ...]\n"
           "       zentrovel-cli --list-agents [--agents-file FILE]\n"
           "Sends one GET per URL, in order, on one client, and prints the answer's\n"
           "header lines and status line, or why the fetch failed.\n"
           "  -A TEXT        send TEXT as the User-Agent (an empty TEXT sends none)\n"
           "  -a N           send agent preset N (0-7; default 5)\n"
           "  -a NAME        send the catalogue's agent NAME (see --list-agents)\n"
           "  -H 'NAME: VALUE'  add this line to every request (repeatable)\n"
           "  --agents-file FILE  read the agent catalogue from FILE instead (name, group\n"
           "                 and text per line, separated by TABs)\n"
           "  --status       print connection status texts to standard error\n"
           "  --urls FILE    fetch the URLs in FILE too, one per line ('-': standard input)\n"
           "  --tls          fetch https:// addresses over TLS (certificates checked)\n"
           "  --cacert FILE  with --tls: trust the PEM certificates in FILE instead of\n"
           "                 the system's\n"
           "  --insecure     with --tls: check neither certificate nor name\n"
           "  --connect-timeout S  give up connecting to an address after S seconds\n"
           "  --max-time S   give up a fetch after S seconds (\"Operation timed out.\")\n"
           "  --list-agents  print the agent presets with their numbers, then the catalogue\n"
           "  -L, --follow   follow redirects, printing each one's status line and Location\n"
           "  --max-redirs N follow at most N redirects (default 10)\n"
           "  -v, --show-request  print each request head as sent to standard error\n"
           "  --show-secrets show Authorization values instead of masking them\n"
           "  --timing       print how long each step of a fetch took to standard error\n"
           "  --json         print one JSON object per URL instead of the header lines\n"
           "  --curl         print a curl command per URL instead of fetching\n"
           "  --compare      fetch each URL as several agents at once and say what differs\n"
           "  --agents SET   with --compare: 'all', groups and agent names, comma-separated\n"
           "  --baseline NAME  with --compare: the agent the others are compared with\n"
           "                 (default chrome-windows)\n"
           "  --tsv          with --compare: print tab-separated rows\n"
           "Many URLs at once (a list of URLs in one run):\n"
           "  -j, --parallel N  fetch with N clients at once (default 1: one client, in\n"
           "                 order); the output keeps the list's order\n"
           "  --per-host N   at most N connections at once to one host and port (default 4)\n"
           "  --delay S      wait S seconds between two request starts to one host\n"
           "  --retry N      try an answer of 429 or 503, or a fetch that got no answer,\n"
           "                 up to N times more, waiting as Retry-After says or 1, 2, 4 s...\n"
           "  --max-retry-wait S  wait at most S seconds before a retry (default 30)\n"
           "  --unordered    print each result as soon as it is complete\n"
           "  --no-progress  no progress line on standard error (shown on a terminal only)\n"
           "  -h, --help     print this help\n"
           "Exit status: 0 every answer accepted, 1 a fetch failed, 2 usage error,\n"
           "             3 (--compare) an answer differed between agents,\n"
           "             130 stopped by Ctrl-C.\n";
}

TCliOptions ParseCliArguments(const std::vector<std::string> &args) {
    TCliOptions options;
    bool agentGiven = false;
    bool agentSetGiven = false;
    bool baselineGiven = false;
    bool optionsEnded = false;
    options.Agent = std::string(AgentPresets()[kDefaultAgentIndex]);

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.Urls.push_back(arg);
            continue;
        }
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw ECliUsageError(Format(SMissingValue, arg.c_str()));
            return args[++i];
        };
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-A" || arg == "-a") {
            if (agentGiven)
                throw ECliUsageError(SAgentTwice);
            agentGiven = true;
            const std::string &text = value();
            if (arg == "-A") {
                options.Agent = text;
                continue;
            }
            // Plain decimal only: a preset number is typed by hand, and "$5"
            // or " 5" reaching a preset would hide a typing slip.
            bool digits = !text.empty() && text.size() <= 2 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
            // A catalogue name starts with a letter; it is looked up once
            // the catalogue is read.
            if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
                options.AgentName = text;
                continue;
            }
            int index = digits ? std::stoi(text) : -1;
            if (index < 0 || index >= kAgentCount)
                throw ECliUsageError(Format(SBadPreset, text.c_str(), kAgentCount - 1));
            options.Agent = std::string(AgentPresets()[static_cast<size_t>(index)]);
        } else if (arg == "--status") {
            options.ShowStatus = true;
        } else if (arg == "--urls") {
            options.UrlFiles.push_back(value());
        } else if (arg == "--tls") {
            options.Tls = true;
        } else if (arg == "--cacert") {
            options.CAFile = value();
        } else if (arg == "--insecure") {
            options.Insecure = true;
        } else if (arg == "--connect-timeout" || arg == "--max-time") {
            const std::string &text = value();
            const std::optional<int32_t> ms = SecondsText(text);
            if (!ms)
                throw ECliUsageError(Format(SBadSeconds, arg.c_str(), text.c_str()));
            (arg == "--max-time" ? options.MaxTimeMs : options.ConnectTimeoutMs) = *ms;
        } else if (arg == "--list-agents") {
            options.ListAgents = true;
        } else if (arg == "-L" || arg == "--follow") {
            options.Follow = true;
        } else if (arg == "--max-redirs") {
            const std::string &text = value();
            bool digits = !text.empty() && text.size() <= 4 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
            int limit = digits ? std::stoi(text) : -1;
            if (limit < 0 || limit > kMostRedirects)
                throw ECliUsageError(Format(SBadRedirectLimit, text.c_str(), kMostRedirects));
            options.MaxRedirects = limit;
        } else if (arg == "-v" || arg == "--show-request") {
            options.ShowRequest = true;
        } else if (arg == "--show-secrets") {
            options.ShowSecrets = true;
        } else if (arg == "--timing") {
            options.Timing = true;
        } else if (arg == "--json") {
            options.Json = true;
        } else if (arg == "--curl") {
            options.Curl = true;
        } else if (arg == "-H") {
            options.ExtraHeaders.push_back(ParseHeaderOption(value()));
        } else if (arg == "--agents-file") {
            options.AgentsFile = value();
        } else if (arg == "--compare") {
            options.Compare = true;
        } else if (arg == "--agents") {
            options.AgentSet = value();
            agentSetGiven = true;
        } else if (arg == "--baseline") {
            options.Baseline = value();
            baselineGiven = true;
        } else if (arg == "--tsv") {
            options.Tsv = true;
        } else if (arg == "-j" || arg == "--parallel") {
            options.Jobs = CountText(arg, value(), 1, kMostJobs);
        } else if (arg == "--per-host") {
            options.PerHost = CountText(arg, value(), 1, kMostJobs);
        } else if (arg == "--retry") {
            options.Retries = CountText(arg, value(), 0, kMostRetries);
        } else if (arg == "--delay" || arg == "--max-retry-wait") {
            (arg == "--delay" ? options.DelayMs : options.MaxRetryWaitMs) = WaitText(arg, value());
        } else if (arg == "--unordered") {
            options.Unordered = true;
        } else if (arg == "--no-progress") {
            options.NoProgress = true;
        } else if (arg == "-h" || arg == "--help") {
            options.Help = true;
        } else {
            throw ECliUsageError(Format(SUnknownOption, arg.c_str()));
        }
    }
    if (options.Json && options.Curl)
        throw ECliUsageError(SJsonAndCurl);
    if (!options.Compare && (agentSetGiven || baselineGiven || options.Tsv))
        throw ECliUsageError(Format(SNeedsCompare, agentSetGiven   ? "--agents"
                                                   : baselineGiven ? "--baseline"
                                                                   : "--tsv"));
    if (options.Compare && agentGiven)
        throw ECliUsageError(SCompareAndAgent);
    if (options.Compare && options.Curl)
        throw ECliUsageError(SCompareAndCurl);
    // The comparison reports its own times and heads no request lines.
    if (options.Compare && (options.ShowRequest || options.Timing))
        throw ECliUsageError(
            Format(SNotWithCompare, options.ShowRequest ? "--show-request" : "--timing"));
    if (options.Json && options.Tsv)
        throw ECliUsageError(SJsonAndTsv);
    if (!options.Tls && !options.CAFile.empty())
        throw ECliUsageError(Format(SNeedsTls, "--cacert"));
    if (!options.Tls && options.Insecure)
        throw ECliUsageError(Format(SNeedsTls, "--insecure"));
    if (!options.CAFile.empty() && options.Insecure)
        throw ECliUsageError(SCACertOrInsecure);
    if (!options.Help && !options.ListAgents && options.Urls.empty() && options.UrlFiles.empty())
        throw ECliUsageError(SNoUrl);
    return options;
}

bool InspectsFetches(const TCliOptions &options) {
    return options.Follow || options.ShowRequest || options.Timing || options.Json;
}

TInspectOptions InspectionOf(const TCliOptions &options) {
    TInspectOptions inspection;
    inspection.Follow = options.Follow;
    inspection.MaxRedirects = options.MaxRedirects;
    inspection.ShowSecrets = options.ShowSecrets;
    inspection.HashBody = options.Json;
    return inspection;
}
