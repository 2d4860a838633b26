/*
 * Turns the words of a command line into one options record, or throws ECliUsageError at the first
 * fault found. ParseCliArguments walks the words once from left to right and, after the last one,
 * checks the combinations of options; SecondsText converts the values of the two time-outs for it.
 * No file is opened here: names given with --urls are only collected, and ReadUrlList splits text
 * that its caller has already read.
 */
#include "app/cli_options.h"

#include "app/agents.h"
#include "core/text.h"

#include <limits>
#include <optional>

namespace {

// Format fills the placeholders by position, so a change to their order or type must be made in
// the throw statements below too.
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

// Decimal seconds ("2", "0.5", ".25") as milliseconds, rounded up; none
// for anything else, for 0, and past what a time-out can hold.
std::optional<int32_t> SecondsText(const std::string &text) {
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string part = dot == std::string::npos ? "" : text.substr(dot + 1);
    // A second dot ends up in part and fails here, as do signs, blanks and exponents: "1.2.3"
    // leaves "2.3".
    const bool digits = whole.find_first_not_of("0123456789") == std::string::npos &&
                        part.find_first_not_of("0123456789") == std::string::npos;
    // A lone "." has digits on neither side. Seven whole digits at most keep std::stoll and the
    // product within 64 bits; leading zeros count towards the seven.
    if (!digits || (whole.empty() && part.empty()) || whole.size() > 7)
        return std::nullopt;
    // std::stoll throws on an empty string, so ".25" has to start from 0.
    int64_t ms = whole.empty() ? 0 : std::stoll(whole) * 1000;
    // Milliseconds that one unit of the current decimal is worth: 100, 10, 1, then 0. "0.25" gives
    // 2 * 100 + 5 * 10 = 250.
    int64_t scale = 100;
    bool rest = false;
    for (const char c : part) {
        if (scale > 0)
            ms += (c - '0') * scale;
        else if (c != '0')
            rest = true;
        scale /= 10;
    }
    // Rounding up keeps "0.0001" at 1 ms instead of 0, which would be refused; "1.0000" stays
    // 1000.
    if (rest)
        ++ms;
    // Tested after the rounding, which can itself pass the limit: "2147483.647" just fits,
    // "2147483.6471" does not.
    if (ms <= 0 || ms > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(ms);
}

} // namespace

std::string CliUsage() {
    // The preset range and the defaults are typed into this text, so they must be edited by hand
    // when kAgentCount, kDefaultAgentIndex or the redirect default changes.
    return "usage: zentrovel-cli [-A TEXT | -a N] [--status] [--urls FILE] [--tls [--cacert FILE "
           "|\n"
           "                     --insecure]] [--connect-timeout S] [--max-time S] URL [URL ...]\n"
           "       zentrovel-cli [-L [--max-redirs N]] [-v [--show-secrets]] [--timing]\n"
           "                     [--json | --curl] [options above] URL [URL ...]\n"
           "       zentrovel-cli --list-agents\n"
           "Sends one GET per URL, in order, on one client, and prints the answer's\n"
           "header lines and status line, or why the fetch failed.\n"
           "  -A TEXT        send TEXT as the User-Agent (an empty TEXT sends none)\n"
           "  -a N           send agent preset N (0-7; default 5)\n"
           "  --status       print connection status texts to standard error\n"
           "  --urls FILE    fetch the URLs in FILE too, one per line ('-': standard input)\n"
           "  --tls          fetch https:// addresses over TLS (certificates checked)\n"
           "  --cacert FILE  with --tls: trust the PEM certificates in FILE instead of\n"
           "                 the system's\n"
           "  --insecure     with --tls: check neither certificate nor name\n"
           "  --connect-timeout S  give up connecting to an address after S seconds\n"
           "  --max-time S   give up a fetch after S seconds (\"Operation timed out.\")\n"
           "  --list-agents  print the agent presets with their numbers\n"
           "  -L, --follow   follow redirects, printing each one's status line and Location\n"
           "  --max-redirs N follow at most N redirects (default 10)\n"
           "  -v, --show-request  print each request head as sent to standard error\n"
           "  --show-secrets show Authorization values instead of masking them\n"
           "  --timing       print how long each step of a fetch took to standard error\n"
           "  --json         print one JSON object per URL instead of the header lines\n"
           "  --curl         print a curl command per URL instead of fetching\n"
           "  -h, --help     print this help\n"
           "Exit status: 0 every answer accepted, 1 a fetch failed, 2 usage error.\n";
}

// Expects the arguments without the program name, which would be taken for a URL. Asking for help
// does not end the parsing: a faulty word after --help still throws.
TCliOptions ParseCliArguments(const std::vector<std::string> &args) {
    TCliOptions options;
    bool agentGiven = false;
    bool optionsEnded = false;
    options.Agent = std::string(AgentPresets()[kDefaultAgentIndex]);

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // An empty word and a lone "-" count as URLs, and so does every word after "--", a second
        // "--" included.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.Urls.push_back(arg);
            continue;
        }
        // Advances the loop's own index, so the value is not read again as an option. Whatever
        // follows is taken, even if it looks like an option: "--urls --tls" names a file "--tls".
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw ECliUsageError(Format(SMissingValue, arg.c_str()));
            return args[++i];
        };
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-A" || arg == "-a") {
            // Also refuses the same option given twice, and does so before its value is looked
            // for.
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
            // At most two digits reach std::stoi, so it cannot throw; other text becomes -1 and
            // shares the range error. "07" is preset 7.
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
            // Tests for an absent result, not for zero, which SecondsText never returns.
            if (!ms)
                throw ECliUsageError(Format(SBadSeconds, arg.c_str(), text.c_str()));
            (arg == "--max-time" ? options.MaxTimeMs : options.ConnectTimeoutMs) = *ms;
        } else if (arg == "--list-agents") {
            options.ListAgents = true;
        } else if (arg == "-L" || arg == "--follow") {
            options.Follow = true;
        } else if (arg == "--max-redirs") {
            const std::string &text = value();
            // Four digits suffice for kMostRedirects: "1001" fails the range test below, "01000"
            // already fails here. 0 is a valid limit.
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
        } else if (arg == "-h" || arg == "--help") {
            options.Help = true;
        } else {
            throw ECliUsageError(Format(SUnknownOption, arg.c_str()));
        }
    }
    // These checks wait for the end of the loop so that the order of options doesn't matter:
    // "--cacert F --tls" is accepted. They hold with --help too.
    if (options.Json && options.Curl)
        throw ECliUsageError(SJsonAndCurl);
    if (!options.Tls && !options.CAFile.empty())
        throw ECliUsageError(Format(SNeedsTls, "--cacert"));
    if (!options.Tls && options.Insecure)
        throw ECliUsageError(Format(SNeedsTls, "--insecure"));
    if (!options.CAFile.empty() && options.Insecure)
        throw ECliUsageError(SCACertOrInsecure);
    // A URL file counts as a source even if it turns out to hold no URL, since it has not been
    // read yet.
    if (!options.Help && !options.ListAgents && options.Urls.empty() && options.UrlFiles.empty())
        throw ECliUsageError(SNoUrl);
    return options;
}

// Keeps the order and any duplicates. Lines that are empty once trimmed are dropped; there is no
// comment syntax, so any other line comes back as a URL.
std::vector<std::string> ReadUrlList(const std::string &text) {
    std::vector<std::string> urls;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline. start then becomes size + 1, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string url = Trim(std::string_view(text).substr(start, end - start));
        if (!url.empty())
            urls.push_back(std::move(url));
        start = end + 1;
    }
    return urls;
}
