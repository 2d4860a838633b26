/*
 * Feeds argument lists, without a program name in front, to the command-line parser and compares
 * what comes back, or the exact text of the usage error it throws. Most tests walk a local table
 * of rows: accepted rows are checked field by field in the returned options, refused ones through
 * the message of ECliUsageError. The tests share no state that changes, so they can run in any
 * order and a row can be added without touching the rest. Many rows use plain "u" as the URL, so
 * they also rely on the parser taking any such word as one. The last test pins the whole help
 * text.
 */
#include "app/cli/cli_options.h"

#include "support/exception_text.h"

#include <gtest/gtest.h>

namespace {

// What Agent must hold when a row gives neither -A nor -a. Two rows expect it, the plain default
// and the one where -- turns "-A" into a URL, so another default preset or another text for preset
// 5 has to be changed here as well.
const char *const kGooglebot = "Googlebot/2.1 (http://www.google.com/bot.html)";

} // namespace

// Agent, URL list and status switch are compared in each row, including those that are about one
// of them. With {"u1", "--status", "u2", "-A", "x"} the switch takes no value, so "u2" stays a
// URL, while -A takes "x", which must not turn up in Urls. After -- the same "-A" is a URL and "u"
// is not its value.
TEST(CliOptions, ReadsAgentsUrlsAndSwitches) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        // Compared byte for byte: blanks around the text survive, and an empty -A gives an empty
        // Agent instead of the default, so an empty value must stay distinct from no option at
        // all.
        std::string agent;
        std::vector<std::string> urls;
        bool status;
    } cases[] = {
        {"default agent is preset 5", {"http://a/"}, kGooglebot, {"http://a/"}, false},
        {"preset by number",
         {"-a", "7", "http://a/"},
         "Wget/1.12 (linux-gnu)",
         {"http://a/"},
         false},
        {"preset 0",
         {"-a", "0", "u"},
         "Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.16",
         {"u"},
         false},
        {"text sent exactly", {"-A", "  My Agent/1 ", "u"}, "  My Agent/1 ", {"u"}, false},
        {"empty text", {"-A", "", "u"}, "", {"u"}, false},
        {"options after URLs, order kept",
         {"u1", "--status", "u2", "-A", "x"},
         "x",
         {"u1", "u2"},
         true},
        {"-- ends the options", {"--", "-A", "u"}, kGooglebot, {"-A", "u"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No row here may be refused: an exception would leave the loop, fail the test and keep
        // the later rows from running.
        TCliOptions o = ParseCliArguments(c.args);
        EXPECT_EQ(o.Agent, c.agent);
        EXPECT_EQ(o.Urls, c.urls);
        EXPECT_EQ(o.ShowStatus, c.status);
    }
}

// A URL file counts as a source of URLs, so --urls alone satisfies the rule that otherwise ends in
// "no URL given". The switches that print something and fetch nothing are exempt from that rule.
TEST(CliOptions, UrlFilesAndInformationalSwitchesNeedNoUrl) {
    TCliOptions o = ParseCliArguments({"--urls", "-", "--urls", "list.txt"});
    // Repeated --urls options add up in the order given, and "-" is stored as it stands. The
    // parentheses around the expected vector are needed: the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(o.UrlFiles, (std::vector<std::string>{"-", "list.txt"}));
    EXPECT_TRUE(ParseCliArguments({"--list-agents"}).ListAgents);
    EXPECT_TRUE(ParseCliArguments({"-h"}).Help);
    EXPECT_TRUE(ParseCliArguments({"--help"}).Help);
}

// A value is taken as it comes, even with a leading dash: "-a -1" complains about preset '-1', not
// about an unknown option. Long names must be complete, so --agent does not pass for --agents. An
// option that depends on another looks at that one's value, not its presence: --retry 0 does not
// satisfy --max-retry-wait, nor does -j 1 satisfy --unordered.
TEST(CliOptions, UsageErrorsGiveOneLineReasons) {
    // Held as std::string because one row carries a NUL: std::string("\0b", 2) keeps both bytes,
    // whereas the bare literal would end at the NUL and become an empty text, which -A accepts.
    struct Case {
        std::vector<std::string> args;
        // The full message, option name and quoted value included, so rewording an error means
        // editing its row. For the time limits one wording serves for zero, a negative number,
        // exponent form, a lone point and a number that is too large.
        const char *reason;
    } cases[] = {
        {{}, "no URL given"},
        {{"--status"}, "no URL given"},
        {{"-x", "u"}, "unknown option '-x'"},
        {{"--agent", "u"}, "unknown option '--agent'"},
        {{"-a", "8", "u"}, "agent preset '8' is not a number from 0 to 7"},
        {{"-a", "-1", "u"}, "agent preset '-1' is not a number from 0 to 7"},
        {{"-a", "$5", "u"}, "agent preset '$5' is not a number from 0 to 7"},
        {{"-a", "", "u"}, "agent preset '' is not a number from 0 to 7"},
        {{"u", "-a"}, "option '-a' needs a value"},
        {{"u", "-A"}, "option '-A' needs a value"},
        {{"u", "--urls"}, "option '--urls' needs a value"},
        {{"-a", "1", "-A", "x", "u"}, "give -A or -a, not both"},
        {{"--cacert", "ca.pem", "u"}, "option '--cacert' needs --tls"},
        {{"--insecure", "u"}, "option '--insecure' needs --tls"},
        {{"--tls", "--insecure", "--cacert", "ca.pem", "u"},
         "give --cacert or --insecure, not both"},
        {{"--max-time", "0", "u"},
         "option '--max-time' needs a number of seconds above 0, not '0'"},
        {{"--connect-timeout", "-1", "u"},
         "option '--connect-timeout' needs a number of seconds above 0, not '-1'"},
        {{"--max-time", "1e3", "u"},
         "option '--max-time' needs a number of seconds above 0, not '1e3'"},
        {{"--max-time", ".", "u"},
         "option '--max-time' needs a number of seconds above 0, not '.'"},
        {{"--max-time", "99999999", "u"},
         "option '--max-time' needs a number of seconds above 0, not '99999999'"},
        {{"-A", "a\rb", "u"}, "the User-Agent text holds a CR, LF or NUL"},
        {{"-A", "a\n", "u"}, "the User-Agent text holds a CR, LF or NUL"},
        {{"-A", std::string("\0b", 2), "u"}, "the User-Agent text holds a CR, LF or NUL"},
        // Options that mean nothing without another one.
        {{"--max-redirs", "3", "u"}, "option '--max-redirs' needs -L"},
        {{"--show-secrets", "u"}, "option '--show-secrets' needs -v, --json or --curl"},
        {{"--compare", "--json", "--show-secrets", "u"},
         "option '--show-secrets' needs -v, --json or --curl"},
        {{"--per-host", "2", "u"}, "option '--per-host' needs -j N above 1, --retry or --delay"},
        {{"-j", "1", "--unordered", "u"},
         "option '--unordered' needs -j N above 1, --retry or --delay"},
        {{"--max-retry-wait", "5", "u"}, "option '--max-retry-wait' needs --retry"},
        {{"--retry", "0", "--max-retry-wait", "5", "u"}, "option '--max-retry-wait' needs --retry"},
        {{"--list-agents", "u"}, "option '--list-agents' takes no URL"},
        {{"--list-agents", "--urls", "list.txt"}, "option '--list-agents' takes no URL"},
        {{"--list-agents", "--compare"}, "give --list-agents or --compare, not both"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // The parse sits in a lambda so that it runs inside MessageOf, which can then catch the
        // error. Called directly as an argument, it would throw before MessageOf was entered.
        EXPECT_EQ(MessageOf<ECliUsageError>([&] { ParseCliArguments(c.args); }), c.reason);
    }
}

// Short and long spellings are parsed in separate runs that must set the same fields. --curl is in
// the second run, without --json, because the usage text offers those two as alternatives.
TEST(CliOptions, InspectionSwitches) {
    TCliOptions none = ParseCliArguments({"u"});
    // Joined with ||, so a single switch that is on by default fails the check.
    EXPECT_FALSE(none.Follow || none.ShowRequest || none.ShowSecrets || none.Timing || none.Json ||
                 none.Curl);
    EXPECT_EQ(none.MaxRedirects, 10);

    TCliOptions all = ParseCliArguments(
        {"-L", "--max-redirs", "0", "-v", "--show-secrets", "--timing", "--json", "u"});
    EXPECT_TRUE(all.Follow && all.ShowRequest && all.ShowSecrets && all.Timing && all.Json);
    // Zero is a real limit and must not fall back to the default of 10. Together with the 1000
    // below it fixes both ends of the accepted range; -1 and 1001, just outside, are refused
    // further down.
    EXPECT_EQ(all.MaxRedirects, 0);
    TCliOptions longNames =
        ParseCliArguments({"--follow", "--max-redirs", "1000", "--show-request", "--curl", "u"});
    EXPECT_TRUE(longNames.Follow && longNames.ShowRequest && longNames.Curl);
    EXPECT_EQ(longNames.MaxRedirects, 1000);

    // Besides the two neighbours of the range, the empty text, "1e2" and " 5" show that the value
    // must be digits from first to last, with no exponent and no leading blank skipped.
    for (const char *bad : {"-1", "1001", "", "1e2", " 5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(MessageOf<ECliUsageError>([&] {
                      // There is no -L here, yet the expected message is about the number, not
                      // about the missing -L. The value therefore has to be checked before the
                      // options are checked against each other.
                      ParseCliArguments({"--max-redirs", bad, "u"});
                  }),
                  "redirect limit '" + std::string(bad) + "' is not a number from 0 to 1000");
    }
}

TEST(CliOptions, SecureTransportAndTimeLimits) {
    const TCliOptions none = ParseCliArguments({"u"});
    EXPECT_FALSE(none.Tls);
    // Zero milliseconds is what the field holds when no limit was given. The options themselves
    // refuse 0, so a limit that was asked for cannot be mistaken for none.
    EXPECT_EQ(none.ConnectTimeoutMs, 0);
    EXPECT_EQ(none.MaxTimeMs, 0);

    const TCliOptions o = ParseCliArguments(
        {"--tls", "--cacert", "ca.pem", "--connect-timeout", "2.5", "--max-time", ".0001", "u"});
    EXPECT_TRUE(o.Tls);
    EXPECT_EQ(o.CAFile, "ca.pem");
    EXPECT_FALSE(o.Insecure);
    EXPECT_EQ(o.ConnectTimeoutMs, 2500);
    // .0001 s is 0.1 ms. Cut down to a whole number it would be 0, the value of an option that was
    // not given, and the requested limit would be lost.
    EXPECT_EQ(o.MaxTimeMs, 1) << "a fraction of a millisecond rounds up";
    // Parsed on its own because --insecure together with the --cacert used above is a usage error.
    EXPECT_TRUE(ParseCliArguments({"--tls", "--insecure", "u"}).Insecure);
    EXPECT_EQ(ParseCliArguments({"--max-time", "3", "u"}).MaxTimeMs, 3000);
}

// Covers the options for running a list of URLs and Scheduled(), which tells such a run from the
// serial one. Seconds on the command line become milliseconds in the fields: a delay of 0.25 is
// stored as 250, and the default retry wait of 30 s as 30000.
TEST(CliOptions, ManyUrlsAtOnce) {
    const TCliOptions none = ParseCliArguments({"u"});
    EXPECT_EQ(none.Jobs, 1);
    EXPECT_EQ(none.PerHost, 4);
    EXPECT_EQ(none.DelayMs, 0);
    EXPECT_EQ(none.Retries, 0);
    EXPECT_EQ(none.MaxRetryWaitMs, 30000);
    EXPECT_FALSE(none.Unordered);
    EXPECT_FALSE(none.NoProgress);
    EXPECT_FALSE(none.Scheduled()) << "the serial run of one client";

    const TCliOptions o =
        ParseCliArguments({"-j", "32", "--per-host", "2", "--delay", "0.25", "--retry", "3",
                           "--max-retry-wait", "0", "--unordered", "--no-progress", "u"});
    EXPECT_EQ(o.Jobs, 32);
    EXPECT_EQ(o.PerHost, 2);
    EXPECT_EQ(o.DelayMs, 250);
    EXPECT_EQ(o.Retries, 3);
    // Unlike --max-time, this option accepts 0, and it must replace the default of 30000.
    EXPECT_EQ(o.MaxRetryWaitMs, 0);
    EXPECT_TRUE(o.Unordered);
    EXPECT_TRUE(o.NoProgress);
    EXPECT_EQ(ParseCliArguments({"--parallel", "2", "u"}).Jobs, 2);
    // Any one of the three options is enough for a scheduled run. The first list names its type
    // because the element type of the braced range is deduced from it; the bare braces after it
    // could not supply one.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-j", "2", "u"}, {"--retry", "1", "u"}, {"--delay", "1", "u"}})
        EXPECT_TRUE(ParseCliArguments(args).Scheduled()) << args[0];
    // Giving the options is not enough: at 1, 0 and 0 they ask for nothing beyond the serial run,
    // which must stay the result.
    EXPECT_FALSE(ParseCliArguments({"-j", "1", "--retry", "0", "--delay", "0", "u"}).Scheduled());

    // 0 and 1025 are the values just outside 1 to 1024. The message repeats the option as it was
    // typed, so -j and --parallel differ in it although both fill Jobs. The --max-retry-wait row
    // has no --retry, yet the range error is the one expected, so here too the value is checked
    // first.
    struct Case {
        std::vector<std::string> args;
        const char *reason;
    } cases[] = {
        {{"-j", "0", "u"}, "option '-j' needs a whole number from 1 to 1024, not '0'"},
        {{"-j", "1025", "u"}, "option '-j' needs a whole number from 1 to 1024, not '1025'"},
        {{"--parallel", "x", "u"},
         "option '--parallel' needs a whole number from 1 to 1024, not 'x'"},
        {{"--per-host", "0", "u"},
         "option '--per-host' needs a whole number from 1 to 1024, not '0'"},
        {{"--retry", "-1", "u"}, "option '--retry' needs a whole number from 0 to 100, not '-1'"},
        {{"--delay", "soon", "u"},
         "option '--delay' needs a number of seconds from 0 to 86400, not 'soon'"},
        {{"--max-retry-wait", "86401", "u"},
         "option '--max-retry-wait' needs a number of seconds from 0 to 86400, not '86401'"},
        {{"u", "-j"}, "option '-j' needs a value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(MessageOf<ECliUsageError>([&] { ParseCliArguments(c.args); }), c.reason);
    }
}

// A line is split at its first colon: "X-Colons: a:b: c" gives the name "X-Colons" and the value
// "a:b: c". Blanks and tabs are trimmed around the value but not from the name, so "X-Test : x" is
// refused with the blank shown in the message. An empty value is fine, an empty name is not.
TEST(CliOptions, ExtraHeaderLines) {
    struct Case {
        // The NUL row gives its length, 10, because without it the string would end after "X-Nul:
        // a" and be a valid line. A CR or LF in a value must be refused since it would end the
        // line and let the remainder go out as a header of its own.
        std::string arg;
        std::string name, value; // the line read
        // An empty reason marks a row as accepted and decides which branch of the loop checks it,
        // so a refused row must have its message filled in.
        std::string reason;      // or why it is refused
    } cases[] = {
        {"X-Test: 1", "X-Test", "1", ""},
        {"X-Test:1", "X-Test", "1", ""},
        {"Accept-Language:  de, en \t", "Accept-Language", "de, en", ""},
        {"X-Empty:", "X-Empty", "", ""},
        {"X-Colons: a:b: c", "X-Colons", "a:b: c", ""},
        {"!#$%&'*+-.^_`|~09az: v", "!#$%&'*+-.^_`|~09az", "v", ""},
        {"NoColon", "", "", "header 'NoColon' is not 'Name: value'"},
        {": value", "", "", "header ': value' is not 'Name: value'"},
        {"Bad Name: x", "", "", "header name 'Bad Name' is not a token"},
        {"X-Test : x", "", "", "header name 'X-Test ' is not a token"},
        {"X(y): x", "", "", "header name 'X(y)' is not a token"},
        {"Caf\xC3\xA9: x", "", "", "header name 'Caf\xC3\xA9' is not a token"},
        {"X-Split: a\r\nInjected: 1", "", "",
         "the value of header 'X-Split' holds a CR, LF or NUL"},
        {"X-Lf: a\nb", "", "", "the value of header 'X-Lf' holds a CR, LF or NUL"},
        {std::string("X-Nul: a\0b", 10), "", "",
         "the value of header 'X-Nul' holds a CR, LF or NUL"},
        {"user-agent: x", "", "",
         "header 'user-agent' is sent by Zentrovel itself (-A or -a give the User-Agent, the URL "
         "gives the Host)"},
        {"Host: example.org", "", "",
         "header 'Host' is sent by Zentrovel itself (-A or -a give the User-Agent, the URL gives "
         "the Host)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        if (c.reason.empty()) {
            EXPECT_EQ(ParseHeaderOption(c.arg), std::make_pair(c.name, c.value));
        } else {
            EXPECT_EQ(MessageOf<ECliUsageError>([&] { ParseHeaderOption(c.arg); }), c.reason);
            // The same refusal has to come through -H unchanged, so the parser may not swallow or
            // reword what ParseHeaderOption throws.
            EXPECT_EQ(MessageOf<ECliUsageError>([&] {
                          ParseCliArguments({"-H", c.arg, "u"});
                      }),
                      c.reason);
        }
    }
    // Repeated names are kept as separate entries in command-line order, with a URL in between
    // making no difference. A map keyed by name would lose one of the two A lines.
    const TCliOptions o = ParseCliArguments({"-H", "A: 1", "u", "-H", "A: 2", "-H", "B: 3"});
    EXPECT_EQ(o.ExtraHeaders, (std::vector<std::pair<std::string, std::string>>{
                                  {"A", "1"}, {"A", "2"}, {"B", "3"}}));
}

TEST(CliOptions, CompareAndCatalogueOptions) {
    // Baseline and AgentSet are filled in even without --compare, so a non-empty value does not
    // mean that a comparison was asked for; Compare does.
    const TCliOptions plain = ParseCliArguments({"u"});
    EXPECT_FALSE(plain.Compare);
    EXPECT_EQ(plain.Baseline, "chrome-windows");
    EXPECT_EQ(plain.AgentSet, "chrome-windows,safari-iphone,googlebot-smartphone,bingbot,gptbot,"
                              "facebookexternalhit,curl");

    const TCliOptions o = ParseCliArguments({"--compare", "--agents", "ai,curl", "--baseline",
                                             "curl", "--tsv", "--agents-file", "a.tsv", "u"});
    EXPECT_TRUE(o.Compare && o.Tsv);
    // The set is kept as typed, commas included: splitting it and telling groups from agents is
    // not part of parsing.
    EXPECT_EQ(o.AgentSet, "ai,curl");
    EXPECT_EQ(o.Baseline, "curl");
    EXPECT_EQ(o.AgentsFile, "a.tsv");
    // -v makes the comparison's report say how each agent asked.
    EXPECT_TRUE(ParseCliArguments({"--compare", "-v", "u"}).ShowRequest);

    // --obey-robots by itself is enough for --robots-agent to be accepted, and it does not switch
    // Robots on. The token uses each kind of character allowed: letters, '-' and '_'.
    const TCliOptions robots =
        ParseCliArguments({"--obey-robots", "--robots-agent", "My_Bot-x", "u"});
    EXPECT_TRUE(robots.ObeyRobots && !robots.Robots);
    EXPECT_EQ(robots.RobotsAgent, "My_Bot-x");

    // A name is looked up later, against the catalogue in use.
    const TCliOptions named = ParseCliArguments({"-a", "gptbot", "u"});
    // -a takes numbers and names: "gptbot" passes through unchecked, while "8" and "$5" are
    // refused at once as presets by the usage error rows.
    EXPECT_EQ(named.AgentName, "gptbot");
    // Page facts go through the inspecting fetch.
    const TCliOptions facts = ParseCliArguments({"--facts", "u"});
    // The switch has to arrive in three places: the option itself, the choice of the inspecting
    // fetch, and the settings handed to that fetch.
    EXPECT_TRUE(facts.Facts && InspectsFetches(facts) && InspectionOf(facts).Facts);
    EXPECT_TRUE(ParseCliArguments({"--list-agents", "--agents-file", "a.tsv"}).ListAgents);

    // The two --show-secrets rules meet here: with --compare -v its need for -v is met, so the
    // clash with --compare is reported, while --compare --json in the earlier table still gets the
    // "needs" message. Unlike --list-agents, --compare does not lift the need for a URL.
    struct Case {
        std::vector<std::string> args;
        const char *reason;
    } cases[] = {
        {{"--agents", "ai", "u"}, "option '--agents' needs --compare"},
        {{"--baseline", "curl", "u"}, "option '--baseline' needs --compare"},
        {{"--tsv", "u"}, "option '--tsv' needs --compare"},
        {{"--compare", "-a", "curl", "u"}, "give -A or -a, or --compare, not both"},
        {{"--compare", "-A", "x", "u"}, "give -A or -a, or --compare, not both"},
        {{"--compare", "--curl", "u"}, "give --compare or --curl, not both"},
        {{"--compare", "--json", "--tsv", "u"}, "give --json or --tsv, not both"},
        {{"--compare", "-v", "--show-secrets", "u"},
         "option '--show-secrets' does not work with --compare"},
        {{"--compare", "--timing", "u"}, "option '--timing' does not work with --compare"},
        {{"--compare"}, "no URL given"},
        {{"--robots-agent", "FooBot", "u"},
         "option '--robots-agent' needs --robots, --obey-robots or --compare"},
        {{"--robots", "--robots-agent", "Foo/1", "u"},
         "robots.txt product token 'Foo/1' is not letters, '-' and '_'"},
        {{"--compare", "--obey-robots", "u"},
         "option '--obey-robots' does not work with --compare"},
        {{"--robots", "--curl", "u"}, "option '--robots' does not work with --curl"},
        {{"--facts", "--curl", "u"}, "give --facts or --curl, not both"},
        {{"-A", "x", "--profile", "curl", "--bare", "u"}, "give --profile or --bare, not both"},
        {{"--compare", "--profile", "curl", "u"},
         "option '--profile' does not work with --compare"},
        {{"u", "--agents-file"}, "option '--agents-file' needs a value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(MessageOf<ECliUsageError>([&] { ParseCliArguments(c.args); }), c.reason);
    }
}

// The help is made from the option table; this is the text it must read as,
// line for line (each option's names and argument in a column of 15, a
// longer one followed by two blanks, continuation lines under the text).
TEST(CliOptions, HelpText) {
    // Adjacent literals are joined into one string, so each line carries its own \n. In the
    // column, "--profile NAME" has 14 characters and gets one blank, while "--baseline NAME" has
    // 15, fills the column and gets two. Defaults such as 5, 10, 4 and 30 are also checked as
    // values in the tests above, so a changed default has to be edited in both places.
    EXPECT_EQ(
        CliUsage(),
        "usage: zentrovel-cli [-A TEXT | -a N] [--status] [--urls FILE] [--tls [--cacert FILE |\n"
        "                     --insecure]] [--connect-timeout S] [--max-time S] URL [URL ...]\n"
        "       zentrovel-cli [-L [--max-redirs N]] [-v [--show-secrets]] [--timing]\n"
        "                     [--facts] [--json | --curl] [options above] URL [URL ...]\n"
        "       zentrovel-cli --compare [-v] [--agents SET] [--baseline NAME] [--json | --tsv]\n"
        "                     [options above but -A, -a, --show-secrets, --timing, --curl]\n"
        "                     URL [URL ...]\n"
        "       zentrovel-cli --list-agents [--agents-file FILE]\n"
        "Sends one GET per URL, in order, on one client, and prints the answer's\n"
        "header lines and status line, or why the fetch failed.\n"
        "  -A TEXT        send TEXT as the User-Agent (an empty TEXT sends none)\n"
        "  -a N           send agent preset N (0-7; default 5)\n"
        "  -a NAME        send the catalogue's agent NAME (see --list-agents)\n"
        "  --profile NAME send the request lines of profile NAME (chrome-windows,\n"
        "                 firefox, googlebot, curl, ...); without -A or -a, as the\n"
        "                 catalogue's first agent of that profile\n"
        "  --bare         send the client's own request lines, only the User-Agent\n"
        "                 changed (-a NAME and --compare send the agent's profile)\n"
        "  --compressed   ask for gzip, deflate, br and zstd and decode the body\n"
        "                 (profiles ask as their clients do)\n"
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
        "  -v, --show-request  print each request head as sent to standard error; with\n"
        "                 --compare, which request lines each agent sent otherwise\n"
        "  --show-secrets show Authorization values instead of masking them\n"
        "  --timing       print how long each step of a fetch took to standard error\n"
        "  --json         print one JSON object per URL instead of the header lines\n"
        "  --facts        print each HTML answer's page facts (title, robots, ...)\n"
        "  --curl         print a curl command per URL instead of fetching\n"
        "  --compare      fetch each URL as several agents at once and say what differs\n"
        "  --agents SET   with --compare: 'all', groups and agent names, comma-separated\n"
        "  --baseline NAME  with --compare: the agent the others are compared with\n"
        "                 (default chrome-windows)\n"
        "  --tsv          with --compare: print tab-separated rows\n"
        "robots.txt:\n"
        "  --robots       say first what the origin's robots.txt tells the agent\n"
        "  --robots-agent TOKEN  match robots.txt for TOKEN, not the agent's own\n"
        "  --obey-robots  fetch no URL robots.txt disallows; say only its robots line\n"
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
        "Profiles copy a client's request lines and their order; the TLS handshake\n"
        "and the HTTP version (1.1) are this client's own, so a service that checks\n"
        "them can still tell these agents from the real browsers and crawlers.\n"
        "Exit status: 0 every answer accepted, 1 a fetch failed, 2 usage error,\n"
        "             3 (--compare) an answer differed between agents (unless 1),\n"
        "             4 (--compare) inconclusive: a baseline was turned away, so\n"
        "               nothing could be compared (unless 1 or 3),\n"
        "             130 stopped by Ctrl-C.\n");
}
