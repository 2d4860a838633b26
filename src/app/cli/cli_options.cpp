/*
 * Turns command-line arguments into a TCliOptions and derives the settings of a run from it. One
 * option table drives both parsing and the help text. ParseCliArguments finds each option's row
 * and calls its setter, which checks the value and stores it in a shared TCliParse;
 * CheckCombination then judges the finished set. Usage errors in these steps are thrown as
 * ECliUsageError. When the agent comes from a profile, ResolveProfileAgent must run once the
 * catalogue is read, before the closing functions that build inspection and client settings from
 * the options.
 */
#include "app/cli/cli_options.h"

#include "app/agents/agents.h"
#include "app/robots/robots_check.h"
#include "core/text.h"
#include "robots/robots_token.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

namespace {

// Format fills the placeholders of these texts by position, so changing their number, order or
// type means changing every call that uses the text. SBadCount, for example, takes the option
// name, two int32_t bounds and then the typed value.
const char *const SUnknownOption = "unknown option '%s'";
const char *const SMissingValue = "option '%s' needs a value";
const char *const SBadPreset = "agent preset '%s' is not a number from 0 to %d";
const char *const SAgentTwice = "give -A or -a, not both";
const char *const SNoUrl = "no URL given";
const char *const SBadRedirectLimit = "redirect limit '%s' is not a number from 0 to %d";
const char *const SJsonAndCurl = "give --json or --curl, not both";
const char *const SBadSeconds = "option '%s' needs a number of seconds above 0, not '%s'";
const char *const SNeedsTls = "option '%s' needs --tls";
const char *const SCACertOrInsecure = "give --cacert or --insecure, not both";
const char *const SHeaderForm = "header '%s' is not 'Name: value'";
const char *const SHeaderName = "header name '%s' is not a token";
const char *const SHeaderValue = "the value of header '%s' holds a CR, LF or NUL";
const char *const SNeedsCompare = "option '%s' needs --compare";
const char *const SCompareAndAgent = "give -A or -a, or --compare, not both";
const char *const SProfileAndBare = "give --profile or --bare, not both";
const char *const SProfileNoAgent =
    "no agent of the catalogue asks with profile '%s'; give -A TEXT or -a NAME";
const char *const SCompareAndCurl = "give --compare or --curl, not both";
const char *const SFactsAndCurl = "give --facts or --curl, not both";
const char *const SJsonAndTsv = "give --json or --tsv, not both";
const char *const SNotWithCompare = "option '%s' does not work with --compare";
const char *const SNeedsRobots = "option '%s' needs --robots, --obey-robots or --compare";
const char *const SNotWithCurl = "option '%s' does not work with --curl";
const char *const SBadToken = "robots.txt product token '%s' is not letters, '-' and '_'";
const char *const SBadCount = "option '%s' needs a whole number from %d to %d, not '%s'";
const char *const SBadWait = "option '%s' needs a number of seconds from 0 to %d, not '%s'";
const char *const SAgentText = "the User-Agent text holds a CR, LF or NUL";
const char *const SNeedsOption = "option '%s' needs %s";
const char *const SListRun = "-j N above 1, --retry or --delay";
const char *const SListAgentsUrls = "option '--list-agents' takes no URL";
const char *const SListAgentsCompare = "give --list-agents or --compare, not both";
const char *const SHeaderOwn = "header '%s' is sent by Zentrovel itself (-A or -a give the "
                               "User-Agent, the URL gives the Host)";

// Far beyond any real chain; keeps the client's pass count from overflowing.
constexpr int32_t kMostRedirects = 1000;
// Far beyond what one machine's sockets or a polite crawl want.
constexpr int32_t kMostJobs = 1024;
constexpr int32_t kMostRetries = 100;
// A day: a wait beyond it is a typing slip.
constexpr int32_t kMostWaitSeconds = 86400;
constexpr int32_t kMsPerSecond = 1000;
// Whole seconds of a time-out: more would not fit its milliseconds.
constexpr size_t kMostSecondsDigits = 7;

// Numbers, all read here. They are typed by hand, so only plain decimal
// digits count: a sign, blanks or an exponent would hide a typing slip.

// A whole number from low to high; none for anything else.
std::optional<int32_t> WholeNumber(std::string_view text, int32_t low, int32_t high) {
    // Empty text needs its own test, because find_first_not_of finds nothing wrong in it. Leading
    // zeros pass: "007" reads as 7.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value at or below high before the next multiplication, so
        // even a very long run of digits cannot overflow the int64_t. With high 7, "12" is refused
        // at its second digit, when value reaches 12.
        if (value > high)
            return std::nullopt;
    }
    if (value < low)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// Decimal seconds ("2", "0.5", ".25") as milliseconds, rounded up; none
// for anything else, for 0, and past what a time-out can hold.
std::optional<int32_t> SecondsAbove0(std::string_view text) {
    const size_t dot = text.find('.');
    // Without a dot, find gives npos and substr(0, npos) takes the whole text. With two dots, as
    // in "1.2.3", the second one lands in part and fails the digit test below.
    const std::string_view whole = text.substr(0, dot);
    const std::string_view part = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    const bool digits = whole.find_first_not_of("0123456789") == std::string_view::npos &&
                        part.find_first_not_of("0123456789") == std::string_view::npos;
    // Either side of the dot may be empty, but not both, so "5." and ".5" pass while "." and "" do
    // not. The length limit keeps ms within int64_t: seven digits give at most 9,999,999,000, and
    // the narrower int32_t limit is tested at the end. Leading zeros count towards the length.
    if (!digits || (whole.empty() && part.empty()) || whole.size() > kMostSecondsDigits)
        return std::nullopt;
    int64_t ms = 0;
    for (const char c : whole)
        ms = ms * 10 + (c - '0');
    ms *= kMsPerSecond;
    // The weight in milliseconds of the next decimal: 100, 10, 1, then 0 from the fourth decimal
    // on. Later digits add nothing themselves and only record in rest whether one of them was not
    // zero. "1.2345" gives 1000 + 200 + 30 + 4 = 1234, with rest set by the 5.
    int64_t scale = kMsPerSecond / 10;
    bool rest = false;
    for (const char c : part) {
        if (scale > 0)
            ms += (c - '0') * scale;
        else if (c != '0')
            rest = true;
        scale /= 10;
    }
    // Rounding up keeps a tiny wait from turning into 0: "0.0001" becomes 1 ms instead of being
    // refused below as no time at all. "1.2345" ends as 1235.
    if (rest)
        ++ms;
    if (ms <= 0 || ms > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(ms);
}

// Decimal seconds from 0 (no wait) to mostSeconds, as milliseconds.
std::optional<int32_t> SecondsFrom0(std::string_view text, int32_t mostSeconds) {
    // SecondsAbove0 refuses zero, so the spellings of zero are recognised here first: "0", "00",
    // "0.0" and ".0". The second test needs a real '0', which keeps out "" and "."; the third
    // keeps out "0.0.0". Text failing any of these goes on to SecondsAbove0, which refuses it
    // there if it is malformed.
    const bool zero = text.find_first_not_of("0.") == std::string_view::npos &&
                      text.find('0') != std::string_view::npos &&
                      std::count(text.begin(), text.end(), '.') <= 1;
    if (zero)
        return 0;
    const std::optional<int32_t> ms = SecondsAbove0(text);
    // The product is formed in int64_t so that a larger mostSeconds could not overflow it. The
    // bound is exact in milliseconds: with 86400 seconds, "86400" passes as 86,400,000, while
    // "86400.0001" rounds up to 86,400,001 and is refused.
    if (!ms || *ms > int64_t{mostSeconds} * kMsPerSecond)
        return std::nullopt;
    return ms;
}

// Spells out the ASCII ranges instead of asking the locale, so bytes above 127 are refused
// everywhere. The string_view leaves out the literal's closing NUL, so a NUL is refused too, as
// are blanks and the colon.
bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The option table: every option once, with its names, its argument as the
// help shows it, its help line and what it sets. Parsing and --help both
// come from it.

struct TOptionRow;

// A command line being read.
struct TCliParse {
    TCliOptions Options;
    std::set<std::string_view> Given; // the options seen, by their row's first name

    // Takes the name that TOptionRow::Key gives, which is the short one where there is one.
    // Has("-L") is right even if the user typed "--follow", while Has("--follow") would be false
    // every time.
    bool Has(std::string_view name) const { return Given.count(name) > 0; }
};

// What an option sets: name is the option as typed (for messages), value
// its argument (empty for a switch).
using TOptionSetter = void (*)(TCliParse &parse, const std::string &name, const std::string &value);

// One line of an option's help.
struct TOptionForm {
    const char *Arg;  // the argument as shown ("N", "FILE"); null for a switch
    const char *Help; // what it does; each "\n" starts a continuation line
};

// At least one of Short and Long must be set, since Key builds a string_view from one of them, and
// Forms must not be empty, since TakesValue reads its first entry. The forms of one row must agree
// on whether there is an argument, because only the first is asked.
struct TOptionRow {
    const char *Short; // "-L", or null
    const char *Long;  // "--follow", or null
    std::vector<TOptionForm> Forms;
    TOptionSetter Set;
    // The heading is printed once, above this row; the rows that follow appear under it until
    // another row brings its own heading.
    const char *Section = nullptr; // a heading the help shows before this option

    bool TakesValue() const { return Forms.front().Arg != nullptr; }
    std::string_view Key() const { return Short != nullptr ? Short : Long; }
};

// The member is a template argument, so each use is a plain function without state of its own and
// fits the TOptionSetter pointer in the table. The other setter templates work the same way.
template <bool TCliOptions::*Member>
void SetSwitch(TCliParse &parse, const std::string &, const std::string &) {
    parse.Options.*Member = true;
}

// Giving the option again replaces the earlier text, so the last one counts. AddText below keeps
// each value instead, in the order given.
template <std::string TCliOptions::*Member>
void SetText(TCliParse &parse, const std::string &, const std::string &value) {
    parse.Options.*Member = value;
}

template <std::vector<std::string> TCliOptions::*Member>
void AddText(TCliParse &parse, const std::string &, const std::string &value) {
    (parse.Options.*Member).push_back(value);
}

// Converts typed seconds into the milliseconds the options hold. Zero is an error here, whereas
// SetWait accepts it as no wait.
template <int32_t TCliOptions::*Member>
void SetSeconds(TCliParse &parse, const std::string &name, const std::string &value) {
    const std::optional<int32_t> ms = SecondsAbove0(value);
    if (!ms)
        throw ECliUsageError(Format(SBadSeconds, name.c_str(), value.c_str()));
    parse.Options.*Member = *ms;
}

template <int32_t TCliOptions::*Member>
void SetWait(TCliParse &parse, const std::string &name, const std::string &value) {
    const std::optional<int32_t> ms = SecondsFrom0(value, kMostWaitSeconds);
    if (!ms)
        throw ECliUsageError(Format(SBadWait, name.c_str(), kMostWaitSeconds, value.c_str()));
    parse.Options.*Member = *ms;
}

// Both bounds are inclusive, and they also appear in the error message, so the range in the table
// and the range the user is told cannot drift apart.
template <int32_t TCliOptions::*Member, int32_t Low, int32_t High>
void SetCount(TCliParse &parse, const std::string &name, const std::string &value) {
    const std::optional<int32_t> count = WholeNumber(value, Low, High);
    if (!count)
        throw ECliUsageError(Format(SBadCount, name.c_str(), Low, High, value.c_str()));
    parse.Options.*Member = *count;
}

void SetRobotsToken(TCliParse &parse, const std::string &, const std::string &value) {
    // The empty test is needed because all_of is true for an empty range and would let an empty
    // token through.
    if (value.empty() || !std::all_of(value.begin(), value.end(), IsProductTokenChar))
        throw ECliUsageError(Format(SBadToken, value.c_str()));
    parse.Options.RobotsAgent = value;
}

// Works because ParseCliArguments records an option in Given only after its setter has returned,
// so only earlier options are seen here. Recording it first would make every -A or -a refuse
// itself. A repeated -A or a repeated -a is refused as well.
void CheckOneAgent(const TCliParse &parse) {
    if (parse.Has("-A") || parse.Has("-a"))
        throw ECliUsageError(SAgentTwice);
}

// An empty value is accepted. The explicit length 3 in the test below makes the NUL part of the
// searched set; without it the literal would end before the NUL.
void SetAgentText(TCliParse &parse, const std::string &, const std::string &value) {
    CheckOneAgent(parse);
    // Sent exactly as given, so a line break would end the line there.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw ECliUsageError(SAgentText);
    parse.Options.Agent = value;
}

// Fills either AgentName or Agent. With a name, Agent still holds the default preset after
// parsing. An empty value, or one starting with a capital, is no name here, so it goes to the
// number test and fails with the preset message.
void SetAgentPreset(TCliParse &parse, const std::string &, const std::string &value) {
    CheckOneAgent(parse);
    // A catalogue name starts with a letter; it is looked up once the
    // catalogue is read.
    if (!value.empty() && value[0] >= 'a' && value[0] <= 'z') {
        parse.Options.AgentName = value;
        return;
    }
    const std::optional<int32_t> index = WholeNumber(value, 0, kAgentCount - 1);
    if (!index)
        throw ECliUsageError(Format(SBadPreset, value.c_str(), kAgentCount - 1));
    parse.Options.Agent = std::string(AgentPresets()[static_cast<size_t>(*index)]);
}

void SetMaxRedirects(TCliParse &parse, const std::string &, const std::string &value) {
    const std::optional<int32_t> limit = WholeNumber(value, 0, kMostRedirects);
    if (!limit)
        throw ECliUsageError(Format(SBadRedirectLimit, value.c_str(), kMostRedirects));
    parse.Options.MaxRedirects = *limit;
}

// ParseHeaderOption throws on a bad line before anything is added. Repeated names are all kept, in
// the order given.
void AddHeader(TCliParse &parse, const std::string &, const std::string &value) {
    parse.Options.ExtraHeaders.push_back(ParseHeaderOption(value));
}

const std::vector<TOptionRow> &OptionTable() {
    using O = TCliOptions;
    // Built on the first call and kept until the program ends, so the row pointers from FindOption
    // and the names kept in TCliParse::Given stay valid. The order of the rows is their order in
    // the help. To add an option, add a row here with a setter, plus a test in CheckCombination if
    // it depends on others.
    static const std::vector<TOptionRow> table = {
        {"-A",
         nullptr,
         {{"TEXT", "send TEXT as the User-Agent (an empty TEXT sends none)"}},
         SetAgentText},
        {"-a",
         nullptr,
         {{"N", "send agent preset N (0-7; default 5)"},
          {"NAME", "send the catalogue's agent NAME (see --list-agents)"}},
         SetAgentPreset},
        {nullptr,
         "--profile",
         {{"NAME", "send the request lines of profile NAME (chrome-windows,\n"
                   "firefox, googlebot, curl, ...); without -A or -a, as the\n"
                   "catalogue's first agent of that profile"}},
         SetText<&O::ProfileName>},
        {nullptr,
         "--bare",
         {{nullptr, "send the client's own request lines, only the User-Agent\n"
                    "changed (-a NAME and --compare send the agent's profile)"}},
         SetSwitch<&O::Bare>},
        {nullptr,
         "--compressed",
         {{nullptr, "ask for gzip, deflate, br and zstd and decode the body\n"
                    "(profiles ask as their clients do)"}},
         SetSwitch<&O::Compressed>},
        {"-H",
         nullptr,
         {{"'NAME: VALUE'", "add this line to every request (repeatable)"}},
         AddHeader},
        {nullptr,
         "--agents-file",
         {{"FILE", "read the agent catalogue from FILE instead (name, group\n"
                   "and text per line, separated by TABs)"}},
         SetText<&O::AgentsFile>},
        {nullptr,
         "--status",
         {{nullptr, "print connection status texts to standard error"}},
         SetSwitch<&O::ShowStatus>},
        {nullptr,
         "--urls",
         {{"FILE", "fetch the URLs in FILE too, one per line ('-': standard input)"}},
         AddText<&O::UrlFiles>},
        {nullptr,
         "--tls",
         {{nullptr, "fetch https:// addresses over TLS (certificates checked)"}},
         SetSwitch<&O::Tls>},
        {nullptr,
         "--cacert",
         {{"FILE", "with --tls: trust the PEM certificates in FILE instead of\n"
                   "the system's"}},
         SetText<&O::CAFile>},
        {nullptr,
         "--insecure",
         {{nullptr, "with --tls: check neither certificate nor name"}},
         SetSwitch<&O::Insecure>},
        {nullptr,
         "--connect-timeout",
         {{"S", "give up connecting to an address after S seconds"}},
         SetSeconds<&O::ConnectTimeoutMs>},
        {nullptr,
         "--max-time",
         {{"S", "give up a fetch after S seconds (\"Operation timed out.\")"}},
         SetSeconds<&O::MaxTimeMs>},
        {nullptr,
         "--list-agents",
         {{nullptr, "print the agent presets with their numbers, then the catalogue"}},
         SetSwitch<&O::ListAgents>},
        {"-L",
         "--follow",
         {{nullptr, "follow redirects, printing each one's status line and Location"}},
         SetSwitch<&O::Follow>},
        {nullptr,
         "--max-redirs",
         {{"N", "follow at most N redirects (default 10)"}},
         SetMaxRedirects},
        {"-v",
         "--show-request",
         {{nullptr, "print each request head as sent to standard error; with\n"
                    "--compare, which request lines each agent sent otherwise"}},
         SetSwitch<&O::ShowRequest>},
        {nullptr,
         "--show-secrets",
         {{nullptr, "show Authorization values instead of masking them"}},
         SetSwitch<&O::ShowSecrets>},
        {nullptr,
         "--timing",
         {{nullptr, "print how long each step of a fetch took to standard error"}},
         SetSwitch<&O::Timing>},
        {nullptr,
         "--json",
         {{nullptr, "print one JSON object per URL instead of the header lines"}},
         SetSwitch<&O::Json>},
        {nullptr,
         "--facts",
         {{nullptr, "print each HTML answer's page facts (title, robots, ...)"}},
         SetSwitch<&O::Facts>},
        {nullptr,
         "--curl",
         {{nullptr, "print a curl command per URL instead of fetching"}},
         SetSwitch<&O::Curl>},
        {nullptr,
         "--compare",
         {{nullptr, "fetch each URL as several agents at once and say what differs"}},
         SetSwitch<&O::Compare>},
        {nullptr,
         "--agents",
         {{"SET", "with --compare: 'all', groups and agent names, comma-separated"}},
         SetText<&O::AgentSet>},
        {nullptr,
         "--baseline",
         {{"NAME", "with --compare: the agent the others are compared with\n"
                   "(default chrome-windows)"}},
         SetText<&O::Baseline>},
        {nullptr,
         "--tsv",
         {{nullptr, "with --compare: print tab-separated rows"}},
         SetSwitch<&O::Tsv>},
        {nullptr,
         "--robots",
         {{nullptr, "say first what the origin's robots.txt tells the agent"}},
         SetSwitch<&O::Robots>,
         "robots.txt:"},
        {nullptr,
         "--robots-agent",
         {{"TOKEN", "match robots.txt for TOKEN, not the agent's own"}},
         SetRobotsToken},
        {nullptr,
         "--obey-robots",
         {{nullptr, "fetch no URL robots.txt disallows; say only its robots line"}},
         SetSwitch<&O::ObeyRobots>},
        {"-j",
         "--parallel",
         {{"N", "fetch with N clients at once (default 1: one client, in\n"
                "order); the output keeps the list's order"}},
         SetCount<&O::Jobs, 1, kMostJobs>,
         "Many URLs at once (a list of URLs in one run):"},
        {nullptr,
         "--per-host",
         {{"N", "at most N connections at once to one host and port (default 4)"}},
         SetCount<&O::PerHost, 1, kMostJobs>},
        {nullptr,
         "--delay",
         {{"S", "wait S seconds between two request starts to one host"}},
         SetWait<&O::DelayMs>},
        {nullptr,
         "--retry",
         {{"N", "try an answer of 429 or 503, or a fetch that got no answer,\n"
                "up to N times more, waiting as Retry-After says or 1, 2, 4 s..."}},
         SetCount<&O::Retries, 0, kMostRetries>},
        {nullptr,
         "--max-retry-wait",
         {{"S", "wait at most S seconds before a retry (default 30)"}},
         SetWait<&O::MaxRetryWaitMs>},
        {nullptr,
         "--unordered",
         {{nullptr, "print each result as soon as it is complete"}},
         SetSwitch<&O::Unordered>},
        {nullptr,
         "--no-progress",
         {{nullptr, "no progress line on standard error (shown on a terminal only)"}},
         SetSwitch<&O::NoProgress>},
        {"-h", "--help", {{nullptr, "print this help"}}, SetSwitch<&O::Help>},
    };
    return table;
}

// Matches whole names only. Joined switches such as "-vL", values attached as in "--urls=FILE" and
// shortened long names are not found, and the caller reports them as unknown.
const TOptionRow *FindOption(std::string_view name) {
    for (const TOptionRow &row : OptionTable())
        if ((row.Short != nullptr && name == row.Short) ||
            (row.Long != nullptr && name == row.Long))
            return &row;
    return nullptr;
}

// Which options go together, once every argument is read. An option that
// changes nothing without another one is refused: its user expects it to.
void CheckCombination(const TCliParse &parse) {
    // The tests run in order and the first that fails decides the message. Has is used where the
    // stored value cannot show whether the option was typed; the plain fields are used where their
    // value settles it.
    const TCliOptions &o = parse.Options;
    if (o.Json && o.Curl)
        throw ECliUsageError(SJsonAndCurl);
    if (o.ListAgents && (!o.Urls.empty() || !o.UrlFiles.empty()))
        throw ECliUsageError(SListAgentsUrls);
    if (o.ListAgents && o.Compare)
        throw ECliUsageError(SListAgentsCompare);
    // Needs Has, because "--max-redirs 10" stores the same number as the default the help names.
    if (parse.Has("--max-redirs") && !o.Follow)
        throw ECliUsageError(Format(SNeedsOption, "--max-redirs", "-L"));
    // The request lines a plain fetch shows: on standard error, in its
    // JSON record, or in the curl line.
    if (o.ShowSecrets && !o.ShowRequest && !o.Curl && !(o.Json && !o.Compare))
        throw ECliUsageError(Format(SNeedsOption, "--show-secrets", "-v, --json or --curl"));
    // Only a run of many URLs at once has connections to count and results
    // that can finish out of order.
    for (const char *needs : {"--per-host", "--unordered"})
        if (parse.Has(needs) && !o.Scheduled())
            throw ECliUsageError(Format(SNeedsOption, needs, SListRun));
    // Looks at the count and not at whether --retry was typed, so "--retry 0 --max-retry-wait 5"
    // is refused too: without a retry there is no wait to limit.
    if (parse.Has("--max-retry-wait") && o.Retries == 0)
        throw ECliUsageError(Format(SNeedsOption, "--max-retry-wait", "--retry"));
    if (!o.Compare) {
        for (const char *needs : {"--agents", "--baseline", "--tsv"})
            if (parse.Has(needs))
                throw ECliUsageError(Format(SNeedsCompare, needs));
    }
    if (o.Facts && o.Curl)
        throw ECliUsageError(SFactsAndCurl);
    if (o.Compare && (parse.Has("-A") || parse.Has("-a")))
        throw ECliUsageError(SCompareAndAgent);
    if (o.Compare && o.Curl)
        throw ECliUsageError(SCompareAndCurl);
    if (parse.Has("--profile") && o.Bare)
        throw ECliUsageError(SProfileAndBare);
    if (o.Compare && parse.Has("--profile"))
        throw ECliUsageError(Format(SNotWithCompare, "--profile"));
    // The comparison reports its own times and shows no request head: -v
    // lists the request lines an agent sent otherwise, never a value.
    if (o.Compare && o.Timing)
        throw ECliUsageError(Format(SNotWithCompare, "--timing"));
    // Still needed after the earlier --show-secrets test: "--compare -v --show-secrets" passes
    // that one because of -v and is stopped only here.
    if (o.Compare && o.ShowSecrets)
        throw ECliUsageError(Format(SNotWithCompare, "--show-secrets"));
    if (o.Json && o.Tsv)
        throw ECliUsageError(SJsonAndTsv);
    if (!o.Robots && !o.ObeyRobots && !o.Compare && parse.Has("--robots-agent"))
        throw ECliUsageError(Format(SNeedsRobots, "--robots-agent"));
    // A comparison fetches as every agent and reads robots.txt for each
    // anyway; skipping would leave nothing to compare.
    if (o.Compare && o.ObeyRobots)
        throw ECliUsageError(Format(SNotWithCompare, "--obey-robots"));
    for (const char *robots : {"--robots", "--robots-agent", "--obey-robots"})
        if (o.Curl && parse.Has(robots))
            throw ECliUsageError(Format(SNotWithCurl, robots));
    if (!o.Tls && !o.CAFile.empty())
        throw ECliUsageError(Format(SNeedsTls, "--cacert"));
    if (!o.Tls && o.Insecure)
        throw ECliUsageError(Format(SNeedsTls, "--insecure"));
    if (!o.CAFile.empty() && o.Insecure)
        throw ECliUsageError(SCACertOrInsecure);
    // Help and the agent list need no URL. A --urls option is enough even though its file has not
    // been read yet, so a list that turns out empty is not noticed here. Help skips only this
    // test: "--help --json --curl" is still refused above.
    if (!o.Help && !o.ListAgents && o.Urls.empty() && o.UrlFiles.empty())
        throw ECliUsageError(SNoUrl);
}

// The help's columns: two blanks, the option and its argument padded to
// kHelpNames, then the text; a longer option is followed by two blanks.
constexpr size_t kHelpIndent = 2;
constexpr size_t kHelpNames = 15;

// Gives one entry per form, each repeating the option's names, so -a appears once with N and once
// with NAME. Text starts at column 2 + 15 = 17: "-A TEXT" has 7 characters and gets 8 blanks.
std::string HelpLines(const TOptionRow &row) {
    std::string names;
    if (row.Short != nullptr)
        names = row.Short;
    if (row.Long != nullptr)
        names += names.empty() ? row.Long : std::string(", ") + row.Long;
    std::string text;
    for (const TOptionForm &form : row.Forms) {
        std::string left = names;
        if (form.Arg != nullptr)
            left.append(" ").append(form.Arg);
        text.append(kHelpIndent, ' ').append(left);
        // A left part of 15 or more characters gets two blanks, so its first line of text starts
        // further right. "--connect-timeout S" has 19 characters, which puts the text at column
        // 23, while continuation lines still start at 17.
        if (left.size() < kHelpNames)
            text.append(kHelpNames - left.size(), ' ');
        else
            text.append(kHelpIndent, ' ');
        for (const char c : std::string_view(form.Help)) {
            text += c;
            if (c == '\n')
                text.append(kHelpIndent + kHelpNames, ' ');
        }
        text += '\n';
    }
    return text;
}

// Unlike the option lines, this synopsis is written by hand. When the table or the rules in
// CheckCombination change, it has to be changed with them.
const char *const kUsageHead =
    "usage: zentrovel-cli [-A TEXT | -a N] [--status] [--urls FILE] [--tls [--cacert FILE |\n"
    "                     --insecure]] [--connect-timeout S] [--max-time S] URL [URL ...]\n"
    "       zentrovel-cli [-L [--max-redirs N]] [-v [--show-secrets]] [--timing]\n"
    "                     [--facts] [--json | --curl] [options above] URL [URL ...]\n"
    "       zentrovel-cli --compare [-v] [--agents SET] [--baseline NAME] [--json | --tsv]\n"
    "                     [options above but -A, -a, --show-secrets, --timing, --curl]\n"
    "                     URL [URL ...]\n"
    "       zentrovel-cli --list-agents [--agents-file FILE]\n"
    "Sends one GET per URL, in order, on one client, and prints the answer's\n"
    "header lines and status line, or why the fetch failed.\n";

const char *const kUsageTail =
    "Profiles copy a client's request lines and their order; the TLS handshake\n"
    "and the HTTP version (1.1) are this client's own, so a service that checks\n"
    "them can still tell these agents from the real browsers and crawlers.\n"
    "Exit status: 0 every answer accepted, 1 a fetch failed, 2 usage error,\n"
    "             3 (--compare) an answer differed between agents (unless 1),\n"
    "             4 (--compare) inconclusive: a baseline was turned away, so\n"
    "               nothing could be compared (unless 1 or 3),\n"
    "             130 stopped by Ctrl-C.\n";

} // namespace

// Splits at the first colon, so the value may hold more of them: "X-Test: a:b" gives "X-Test" and
// "a:b". The name is not trimmed, and a blank before the colon is refused as no token character.
// An empty value is allowed.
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
    // Each header is one line of the request, so a CR or LF inside the value would start another
    // line. The test comes before trimming, and trimming removes only blanks and TABs, so a line
    // break at the very end is refused, not dropped.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw ECliUsageError(Format(SHeaderValue, name.c_str()));
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t");
    // A value that is empty or all blanks leaves first at npos, and substr would throw
    // std::out_of_range for that start; hence the separate case. Otherwise blanks inside the value
    // stay: "  a b " becomes "a b".
    value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    return {std::move(name), std::move(value)};
}

std::string CliUsage() {
    std::string text = kUsageHead;
    for (const TOptionRow &row : OptionTable()) {
        if (row.Section != nullptr)
            text.append(row.Section).append("\n");
        text += HelpLines(row);
    }
    return text + kUsageTail;
}

TCliOptions ParseCliArguments(const std::vector<std::string> &args) {
    TCliParse parse;
    // Set before any option is read, so -A or a numbered -a overwrites it and a run with neither
    // keeps the default preset.
    parse.Options.Agent = std::string(AgentPresets()[kDefaultAgentIndex]);
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // The empty test must come before arg[0]. A lone "-" counts as a URL here, although as the
        // value of --urls it means standard input. After "--", arguments that start with '-' are
        // URLs as well.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            parse.Options.Urls.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const TOptionRow *row = FindOption(arg);
        if (row == nullptr)
            throw ECliUsageError(Format(SUnknownOption, arg.c_str()));
        // Must precede the args[++i] below, which would otherwise read past the end. The next
        // argument is taken as the value whatever it looks like: "-A --tls" sets the text "--tls"
        // and does not switch TLS on.
        if (row->TakesValue() && i + 1 >= args.size())
            throw ECliUsageError(Format(SMissingValue, arg.c_str()));
        row->Set(parse, arg, row->TakesValue() ? args[++i] : std::string());
        // Stores the row's own name and not the typed one, so both spellings of an option count as
        // the same. The stored view points into the table, which outlives parse.
        parse.Given.insert(row->Key());
    }
    CheckCombination(parse);
    // Only notes that the agent is still to be chosen: the catalogue is not at hand here, so
    // ResolveProfileAgent does the lookup later. An explicit -A or -a wins, and --profile then
    // leaves the agent alone.
    parse.Options.AgentFromProfile = parse.Has("--profile") && !parse.Has("-A") && !parse.Has("-a");
    return parse.Options;
}

// Returns an error text, or "" when there is nothing to report, and changes options only when an
// entry is found. An empty result does not prove that the profile exists: an unknown name also
// returns "" and leaves the agent as it was.
std::string ResolveProfileAgent(TCliOptions &options, const std::vector<TAgentEntry> &catalogue) {
    if (!options.AgentFromProfile || options.ProfileName == kPlainProfile ||
        FindRequestProfile(BuiltInRequestProfiles(), options.ProfileName) == nullptr)
        return "";
    const TAgentEntry *entry = FindProfileAgent(catalogue, options.ProfileName);
    if (entry == nullptr)
        return Format(SProfileNoAgent, options.ProfileName.c_str());
    // Text and token column have to change together, because RunRobotsToken hands both on; setting
    // one alone would pair this agent's text with another agent's token.
    options.Agent = entry->Text;
    options.AgentTokenColumn = entry->Token;
    return "";
}

// --compare and the robots options do not count here. --show-secrets needs no mention: outside
// --curl, parsing accepts it only together with -v or --json, which are both listed.
bool InspectsFetches(const TCliOptions &options) {
    return options.Follow || options.ShowRequest || options.Timing || options.Json || options.Facts;
}

TInspectOptions InspectionOf(const TCliOptions &options) {
    TInspectOptions inspection;
    inspection.Follow = options.Follow;
    inspection.MaxRedirects = options.MaxRedirects;
    inspection.ShowSecrets = options.ShowSecrets;
    inspection.HashBody = options.Json;
    inspection.Facts = options.Facts;
    // No token and an empty token become the same thing here. A caller that has to tell them apart
    // must call RunRobotsToken itself.
    inspection.RobotsToken = RunRobotsToken(options).value_or("");
    return inspection;
}

// --obey-robots is enough without --robots. --robots-agent does not count, since it only changes
// the token that is matched.
bool ChecksRobots(const TCliOptions &options) {
    return options.Robots || options.ObeyRobots;
}

// Depends on the agent as it stands at the call. Before ResolveProfileAgent has run, a --profile
// run would get its token from the default preset's text.
std::optional<std::string> RunRobotsToken(const TCliOptions &options) {
    return RobotsTokenOfAgent(options.AgentTokenColumn, options.Agent, options.RobotsAgent);
}

// The limit is handed on as a plain pointer and not owned here, so it must live as long as the
// settings are used. MaxTimeMs is not carried over; in these settings a limit on the whole fetch
// can come only through that pointer.
TClientSettings ClientSettingsOf(const TCliOptions &options, TFetchTimeLimit *limit) {
    TClientSettings settings;
    settings.Agent = options.Agent;
    settings.ExtraHeaders = options.ExtraHeaders;
    settings.ProfileLines = options.ProfileLines;
    settings.Compressed = options.Compressed;
    settings.Tls = options.Tls;
    settings.CAFile = options.CAFile;
    settings.Insecure = options.Insecure;
    settings.ConnectTimeoutMs = options.ConnectTimeoutMs;
    settings.TimeLimit = limit;
    return settings;
}
