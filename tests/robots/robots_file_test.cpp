/*
 * Parses robots.txt texts held in string literals, asks for a verdict on a crawler token and a
 * path, and compares permission, deciding line and rule text. Most tests are tables of rows passed
 * to one checker, which parses the row's text afresh, so a row depends on no earlier one. The
 * tests below the tables parse a text once and read the parsed file itself: its groups, its
 * sitemaps and whether it was cut. Expected line numbers count the literal's own lines, blank and
 * comment lines included, so inserting a line into a text shifts the numbers after it.
 */
#include "robots/robots_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One question to a file: the token, the path, and the verdict with the line
// of the rule that decided (0: none did).
struct Case {
    // Shown with a failure to tell the rows of a table apart.
    const char *name;
    // A std::string and not a char pointer, because one row holds a NUL octet: its 29 octets would
    // end after 26 if the length were taken from the terminator.
    std::string file;
    // Compared without regard to letter case; an empty token is judged by the "*" group.
    const char *token;
    const char *path;
    bool allowed;
    // Counted from 1 over the whole text, not within the group. The rows pair 0 with an allowed
    // path, since a path that no rule matches may be fetched.
    int line;
};

// Parses the row's text and matches in one go, then compares the three parts of the verdict. The
// checks are EXPECTs, so a wrong permission still lets the line be reported, which usually shows
// which rule won instead.
void Check(const Case &c) {
    // The checks below are shared by the rows of several tables, so without the trace a failure
    // would point here and not say which row it came from.
    SCOPED_TRACE(c.name);
    const TRobotsVerdict verdict = MatchRobots(ParseRobotsFile(c.file), c.token, c.path);
    EXPECT_EQ(verdict.Allowed, c.allowed) << c.token << " " << c.path;
    EXPECT_EQ(verdict.Line, c.line) << c.token << " " << c.path;
    // Ties the rule text to the line: the text is empty exactly when no rule decided, so a verdict
    // cannot name a line without its rule or the reverse.
    EXPECT_EQ(verdict.Rule.empty(), c.line == 0);
}

// RFC 9309 5.1, with its closing marker line, which is no record.
const std::string kSimpleExample = "User-Agent: *\n"
                                   "Disallow: *.gif$\n"
                                   "Disallow: /example/\n"
                                   "Allow: /publications/\n"
                                   "\n"
                                   "User-Agent: foobot\n"
                                   "Disallow:/\n"
                                   "Allow:/example/page.html\n"
                                   "Allow:/example/allowed.gif\n"
                                   "\n"
                                   "User-Agent: barbot\n"
                                   "User-Agent: bazbot\n"
                                   "Disallow: /example/page.html\n"
                                   "\n"
                                   "User-Agent: quxbot\n"
                                   "\n"
                                   "EOF\n";

} // namespace

TEST(RobotsFile, RfcExamples) {
    const Case cases[] = {
        {"any crawler: a directory", kSimpleExample, "otherbot", "/example/page.html", false, 3},
        {"any crawler: allowed is more specific than the gif rule", kSimpleExample, "otherbot",
         "/publications/report.gif", true, 4},
        {"any crawler: gif", kSimpleExample, "otherbot", "/images/cat.gif", false, 2},
        {"any crawler: gif with a query", kSimpleExample, "otherbot", "/images/cat.gif?s=2", true,
         0},
        {"no token: the * group", kSimpleExample, "", "/example/", false, 3},
        {"foobot: allowed page", kSimpleExample, "foobot", "/example/page.html", true, 8},
        {"foobot: allowed gif, the * group not merged", kSimpleExample, "foobot",
         "/example/allowed.gif", true, 9},
        {"foobot: the rest", kSimpleExample, "foobot", "/other", false, 7},
        {"token in other letter case", kSimpleExample, "FOOBOT", "/other", false, 7},
        {"barbot shares its group", kSimpleExample, "barbot", "/example/page.html", false, 13},
        {"bazbot shares its group", kSimpleExample, "BazBot", "/example/page.html", false, 13},
        {"barbot: no rule matches", kSimpleExample, "barbot", "/example/other", true, 0},
        {"quxbot: its group is empty, the * group does not apply", kSimpleExample, "quxbot",
         "/example/page.html", true, 0},
        // RFC 9309 5.2.
        {"longest match: allow",
         "User-Agent: foobot\nAllow: /example/page/\n"
         "Disallow: /example/page/disallowed.gif\n",
         "foobot", "/example/page/", true, 2},
        {"longest match: disallow",
         "User-Agent: foobot\nAllow: /example/page/\n"
         "Disallow: /example/page/disallowed.gif\n",
         "foobot", "/example/page/disallowed.gif", false, 3},
        // RFC 9309 2.2.1: groups for one token are merged.
        {"merged: first group",
         "user-agent: ExampleBot\ndisallow: /foo\ndisallow: /bar\n\n"
         "user-agent: ExampleBot\ndisallow: /baz\n",
         "ExampleBot", "/foo", false, 2},
        {"merged: second group",
         "user-agent: ExampleBot\ndisallow: /foo\ndisallow: /bar\n\n"
         "user-agent: ExampleBot\ndisallow: /baz\n",
         "ExampleBot", "/baz", false, 6},
        {"* when no group names the token",
         "user-agent: *\ndisallow: /foo\ndisallow: /bar\n\n"
         "user-agent: BarBot\ndisallow: /baz\n",
         "ExampleBot", "/bar", false, 3},
        {"* rules do not reach a named crawler",
         "user-agent: *\ndisallow: /foo\n\n"
         "user-agent: BarBot\ndisallow: /baz\n",
         "BarBot", "/foo", true, 0},
        {"no group at all", "", "ExampleBot", "/foo", true, 0},
        {"neither named nor *", "user-agent: BarBot\ndisallow: /\n", "ExampleBot", "/foo", true, 0},
        // RFC 9309 2.2.2: the file itself is always allowed.
        {"/robots.txt", "user-agent: *\ndisallow: /\n", "x", "/robots.txt", true, 0},
        {"/robots.txt escaped", "user-agent: *\ndisallow: /\n", "x", "/%72obots.txt", true, 0},
    };
    for (const Case &c : cases)
        Check(c);
}

// Crawler documentation's precedence examples: the longer pattern decides,
// allow wins a tie.
TEST(RobotsFile, Precedence) {
    const Case cases[] = {
        {"more specific allow", "user-agent: *\nallow: /p\ndisallow: /\n", "x", "/page", true, 2},
        {"tie: allow wins", "user-agent: *\nallow: /folder\ndisallow: /folder\n", "x",
         "/folder/page", true, 2},
        {"tie: allow wins, written after", "user-agent: *\ndisallow: /folder\nallow: /folder\n",
         "x", "/folder/page", true, 3},
        {"the wildcard rule matches more", "user-agent: *\nallow: /page\ndisallow: /*.htm\n", "x",
         "/page.htm", false, 3},
        {"equally long wildcard rule: allow wins", "user-agent: *\nallow: /page\ndisallow: /*.ph\n",
         "x", "/page.php5", true, 2},
        {"root only", "user-agent: *\nallow: /$\ndisallow: /\n", "x", "/", true, 2},
        {"root only does not reach a page", "user-agent: *\nallow: /$\ndisallow: /\n", "x",
         "/page.htm", false, 3},
        {"same rule both ways", "user-agent: FooBot\ndisallow: /x/page.html\nallow: /x/page.html\n",
         "FooBot", "/x/page.html", true, 3},
        {"allow a prefix of a disallowed suffix",
         "user-agent: FooBot\nallow: /x/page.\ndisallow: /*.html\n", "FooBot", "/x/page.html", true,
         2},
        {"disallowed suffix elsewhere", "user-agent: FooBot\nallow: /x/page.\ndisallow: /*.html\n",
         "FooBot", "/x/y.html", false, 3},
        {"equal disallows: the first written decides",
         "user-agent: *\ndisallow: /a*\ndisallow: /ab\n", "x", "/abc", false, 2},
        {"merged groups compete",
         "user-agent: a\nallow: /x\nuser-agent: b\ndisallow: /\n"
         "user-agent: a\ndisallow: /x/y\n",
         "a", "/x/y", false, 6},
        {"merged groups: the first group's rule",
         "user-agent: a\nallow: /x\nuser-agent: b\n"
         "disallow: /\nuser-agent: a\ndisallow: /x/y\n",
         "a", "/x/z", true, 2},
        {"merged groups: a tie across groups goes to allow",
         "user-agent: a\ndisallow: /x\nuser-agent: b\ndisallow: /\nuser-agent: a\nallow: /x\n", "a",
         "/x", true, 6},
        {"empty disallow allows everything", "user-agent: *\ndisallow:\n", "x", "/x", true, 0},
        {"empty rules", "user-agent: FooBot\nallow:\ndisallow:\n", "FooBot", "/x", true, 0},
        {"an empty group still claims its crawler",
         "user-agent: FooBot\ndisallow:\n\nuser-agent: *\ndisallow: /\n", "FooBot", "/x", true, 0},
        {"paths are case-sensitive", "user-agent: *\ndisallow: /x/\n", "x", "/X/y", true, 0},
        {"queries are part of the path", "user-agent: *\ndisallow: /*?sort=\n", "x",
         "/list?sort=asc&page=2", false, 2},
        {"encodings compared alike", "user-agent: *\ndisallow: /caf%c3%a9\n", "x", "/caf\xC3\xA9",
         false, 2},
    };
    for (const Case &c : cases)
        Check(c);
}

// Rules whose fixed starts nest, repeat or are empty: the rule that decides
// is the most specific match whichever start it has.
TEST(RobotsFile, NestedRuleStarts) {
    const std::string file = "User-agent: *\n"
                             "Disallow: /docs/\n"
                             "Allow: /docs/public/\n"
                             "Disallow: /*.pdf$\n"
                             "Allow: /docs/public/*.pdf$\n"
                             "Disallow: /docs/public/secret\n"
                             "Allow: *\n"
                             "Disallow: /d\n"
                             "Allow: /docs\n"
                             "Disallow: /docs/public/secret\n"
                             "Allow: /e$\n"
                             "Disallow: /e\n";
    const Case cases[] = {
        {"a directory", file, "a", "/docs/a", false, 2},
        {"a wildcard rule with a shorter start", file, "a", "/docs/a.pdf", false, 4},
        {"a nested directory", file, "a", "/docs/public/x", true, 3},
        {"a wildcard rule with a longer start", file, "a", "/docs/public/x.pdf", true, 5},
        {"the first of two equal rules", file, "a", "/docs/public/secret", false, 6},
        {"a tie between starts: allow", file, "a", "/docs/public/secret.pdf", true, 5},
        {"the path ends inside a start", file, "a", "/docs", true, 9},
        {"only the empty start", file, "a", "/x", true, 7},
        {"an end mark", file, "a", "/e", true, 11},
        {"past the end mark", file, "a", "/ef", false, 12},
        {"the root", file, "a", "/", true, 7},
    };
    for (const Case &c : cases)
        Check(c);
}

TEST(RobotsFile, GroupsAndAgents) {
    // Rules before any user-agent line belong to nobody; blank lines and
    // other records do not end a group; a user-agent line right after another
    // joins its group.
    const std::string groups = "allow: /foo/bar/\n"
                               "\n"
                               "user-agent: FooBot\n"
                               "disallow: /\n"
                               "allow: /x/\n"
                               "user-agent: BarBot\n"
                               "disallow: /\n"
                               "allow: /y/\n"
                               "\n"
                               "\n"
                               "allow: /w/\n"
                               "user-agent: BazBot\n"
                               "\n"
                               "user-agent: FooBot\n"
                               "allow: /z/\n"
                               "disallow: /\n";
    // "*bot" is neither the lone "*" nor a product token, so its group names nobody and Foobot
    // stays allowed. Treating the star as a wildcard here would forbid the whole site to it.
    const std::string wildcardToken = "user-agent: *bot\ndisallow: /\n";
    const Case cases[] = {
        {"FooBot's first group", groups, "FooBot", "/x/b", true, 5},
        {"FooBot's second group", groups, "FooBot", "/z/d", true, 15},
        {"not FooBot's", groups, "FooBot", "/y/c", false, 4},
        {"BarBot", groups, "BarBot", "/y/c", true, 8},
        {"BarBot after blank lines", groups, "BarBot", "/w/a", true, 11},
        {"not BarBot's", groups, "BarBot", "/z/d", false, 7},
        {"BazBot shares FooBot's last group", groups, "BazBot", "/z/d", true, 15},
        {"a rule before any group", groups, "FooBot", "/foo/bar/", false, 4},
        {"a rule before any group, BazBot", groups, "BazBot", "/foo/bar/", false, 16},
        {"an unknown record keeps the group open",
         "user-agent: a\ncrawl-delay: 5\nuser-agent: b\ndisallow: /\n", "a", "/x", false, 4},
        {"a sitemap keeps the group open",
         "user-agent: a\nsitemap: http://x/s.xml\nuser-agent: b\ndisallow: /\n", "a", "/x", false,
         4},
        {"an empty user-agent line starts a group naming nobody",
         "user-agent: foo\ndisallow: /a\nuser-agent:\ndisallow: /b\n", "foo", "/b", true, 0},
        {"the product token of a versioned value", "user-agent: Googlebot/2.1\ndisallow: /\n",
         "Googlebot", "/x", false, 2},
        {"the product token of two words",
         "user-agent: *\ndisallow: /\nuser-agent: Foo Bar\nallow: /x/\ndisallow: /\n", "Foo",
         "/x/y", true, 4},
        {"the whole text is no token",
         "user-agent: *\ndisallow: /\nuser-agent: Foo Bar\nallow: /x/\ndisallow: /\n", "Foo Bar",
         "/x/y", false, 2},
        {"values in any letter case", "user-agent: FoO bAr\nallow: /x/\ndisallow: /\n", "foo", "/a",
         false, 3},
        {"a token is whole", "user-agent: Googlebot-Image\ndisallow: /\n", "Googlebot", "/x", true,
         0},
        {"a token is whole the other way", "user-agent: Googlebot\ndisallow: /\n",
         "Googlebot-Image", "/x", true, 0},
        {"* must stand alone", wildcardToken, "Foobot", "/x", true, 0},
        {"* followed by a blank", "user-agent: * everyone\ndisallow: /\n", "x", "/x", false, 2},
        {"a token and * in one group: the token", "user-agent: *\nuser-agent: a\ndisallow: /\n",
         "a", "/x", false, 3},
        {"a token and * in one group: another crawler",
         "user-agent: *\nuser-agent: a\ndisallow: /\n", "b", "/x", false, 3},
    };
    for (const Case &c : cases)
        Check(c);
}

TEST(RobotsFile, LineSyntax) {
    const Case cases[] = {
        {"well formed", "user-agent: FooBot\ndisallow: /\n", "FooBot", "/x/y", false, 2},
        {"unknown keys", "foo: FooBot\nbar: /\n", "FooBot", "/x/y", true, 0},
        {"forgotten colons", "user-agent FooBot\ndisallow /\n", "FooBot", "/x/y", false, 2},
        {"three words are no forgotten colon", "user-agent: FooBot\ndisallow /x /y\n", "FooBot",
         "/x", true, 0},
        {"blanks around key and value", "  User-agent  :  FooBot  \n\tDisallow\t:\t/x\t\n",
         "FooBot", "/x", false, 2},
        {"no blank after the colon", "user-agent:FooBot\ndisallow:/x\n", "FooBot", "/x", false, 2},
        {"keys in capitals", "USER-AGENT: FooBot\nDISALLOW: /x\n", "FooBot", "/x", false, 2},
        {"misspelt keys", "useragent: FooBot\ndissallow: /x\n", "FooBot", "/x", false, 2},
        {"more misspellings", "user agent: FooBot\ndisalow: /x\ndiasllow: /y\n", "FooBot", "/y",
         false, 3},
        {"comment after a rule", "user-agent: * # everyone\ndisallow: /x # private\n", "a", "/x",
         false, 2},
        {"a commented-out rule", "user-agent: *\n# disallow: /\ndisallow: /foo/quz#qux\nallow: /\n",
         "a", "/foo/bar", true, 4},
        {"a comment cuts the value",
         "user-agent: *\n# disallow: /\ndisallow: /foo/quz#qux\n"
         "allow: /\n",
         "a", "/foo/quz", false, 3},
        {"CRLF", "user-agent: *\r\nallow: /a\r\ndisallow: /\r\n", "a", "/b", false, 3},
        {"CR", "user-agent: *\rallow: /a\rdisallow: /\r", "a", "/a", true, 2},
        {"mixed line ends", "user-agent: *\r\nallow: /a\rdisallow: /\ndisallow: /b", "a", "/b",
         false, 4},
        {"a blank line of CR LF between", "user-agent: *\r\n\r\ndisallow: /", "a", "/b", false, 3},
        {"no line end at the end", "user-agent: *\ndisallow: /x", "a", "/x", false, 2},
        {"byte order mark", "\xEF\xBB\xBFuser-agent: *\ndisallow: /x\n", "a", "/x", false, 2},
        {"the start of a byte order mark", "\xEF\xBBuser-agent: *\ndisallow: /x\n", "a", "/x",
         false, 2},
        {"a byte order mark later is text",
         "user-agent: *\n\xEF\xBB\xBF"
         "disallow: /x\n",
         "a", "/x", true, 0},
        {"a NUL in a line", std::string("user-agent: *\ndisallow: /x\0y\n", 29), "a", "/x", true,
         0},
    };
    for (const Case &c : cases)
        Check(c);
}

// The rule text in a verdict is the line as its author wrote it, from the first letter of the key
// to the last octet of the value. Blanks around it and the comment are cut, but letter case, the
// blanks after the colon and a left-out colon stay as they were.
TEST(RobotsFile, RuleAsWritten) {
    const TRobotsFile file = ParseRobotsFile("User-agent: *\r\n"
                                             "  Disallow:   /private   # why\r\n"
                                             "allow /private/open\n");
    // Only the disallow matches here, since "/private/open" is no prefix of "/private/x".
    const TRobotsVerdict closed = MatchRobots(file, "a", "/private/x");
    EXPECT_FALSE(closed.Allowed);
    EXPECT_EQ(closed.Line, 2);
    EXPECT_EQ(closed.Rule, "Disallow:   /private");
    // Both rules match, and "/private/open" with 13 octets beats "/private" with 8. The rule is
    // read from a line without a colon, and its text must not gain one.
    const TRobotsVerdict open = MatchRobots(file, "a", "/private/open/x");
    EXPECT_TRUE(open.Allowed);
    EXPECT_EQ(open.Line, 3);
    EXPECT_EQ(open.Rule, "allow /private/open");
}

// Sitemap records belong to no group: they are collected in file order whether they stand before a
// group, between an agent line and its rules, or after the rules. The value begins after the first
// colon, so the one in "https:" remains part of the address. The "Site-map" spelling is accepted,
// and a record without a value adds no entry.
TEST(RobotsFile, SitemapsFromAnywhere) {
    const TRobotsFile file = ParseRobotsFile("Sitemap: https://example.com/a.xml\n"
                                             "User-agent: *\n"
                                             "sitemap:https://example.com/b.xml # news\n"
                                             "Disallow: /\n"
                                             "Site-map: https://example.com/c.xml\n"
                                             "Sitemap:\n");
    const std::vector<std::string> expected = {
        "https://example.com/a.xml", "https://example.com/b.xml", "https://example.com/c.xml"};
    EXPECT_EQ(file.Sitemaps(), expected);
}

// Looks at the parsed groups directly, where the other tests see them only through verdicts. The
// three agent lines at the top form one group; BarBot's line comes after rules and therefore opens
// a second one, kept although it has no rules.
TEST(RobotsFile, GroupsAsRead) {
    const TRobotsFile file = ParseRobotsFile("User-agent: Googlebot/2.1\n"
                                             "User-agent: *\n"
                                             "User-agent: 9bot\n"
                                             "Disallow: /a\n"
                                             "Allow: /a/b\n"
                                             "Disallow:\n"
                                             "User-agent: BarBot\n");
    // ASSERT, because the checks below index into the groups and would read past the end if there
    // were fewer.
    ASSERT_EQ(file.Groups().size(), 2u);
    // The version is cut from the first value, "*" is kept as it is, and "9bot" adds nothing
    // because a product token cannot start with a digit.
    const std::vector<std::string> agents = {"Googlebot", "*"};
    EXPECT_EQ(file.Groups()[0].Agents, agents);
    // Three rule lines were written, but the empty "Disallow:" is not stored.
    ASSERT_EQ(file.Groups()[0].Rules.size(), 2u);
    // Rules are not in file order: "/a/b" with 4 octets stands before "/a" with 2, although it was
    // written after it.
    EXPECT_EQ(file.Groups()[0].Rules[0].Text, "Allow: /a/b");
    EXPECT_EQ(file.Groups()[0].Rules[1].Text, "Disallow: /a");
    EXPECT_TRUE(file.Groups()[1].Rules.empty());
}

// RFC 9309 2.5: the first 500 KiB are read; a line the limit cuts is not,
// and a file with anything past the limit says it was cut.
TEST(RobotsFile, ReadsTheFirst500KiB) {
    // Takes up 31 octets, so the helper below can place a rule exactly only from offset 31 on; for
    // a smaller offset the rule would simply follow this text.
    const std::string head = "User-agent: *\nDisallow: /first\n";
    // A file whose given rule starts `at` bytes in, padded with comment lines.
    const auto fileWithRuleAt = [&](size_t at, const std::string &rule) {
        // The padding has to end exactly at the wanted offset and with a line end, so that the
        // rule begins a line of its own.
        std::string text = head;
        while (text.size() < at) {
            const size_t left = at - text.size();
            text +=
                left > 100 ? "#" + std::string(98, 'x') + "\n" : std::string(left - 1, '#') + "\n";
        }
        return text + rule;
    };
    // It has 16 octets with its line end. Starting 16 before the limit it fits whole; starting 15
    // before, only the line end falls outside and the rule still counts; starting 14 before,
    // "Disallow: /las" is inside and the line must be dropped.
    const std::string rule = "Disallow: /last\n";
    struct LimitCase {
        const char *name;
        std::string file;
        // Whether the last rule is expected to take effect. It is separate from the flag below,
        // because a file can be cut and still have this rule read in full.
        bool lastRead;
        // True as soon as one octet lies past the limit, even if that octet is just the line end
        // of a rule that was read.
        bool truncated;
    } cases[] = {
        {"a short file", head + rule, true, false},
        {"the rule ends at the limit", fileWithRuleAt(kRobotsMaxFileSize - rule.size(), rule), true,
         false},
        {"the rule's line end is the first byte past the limit",
         fileWithRuleAt(kRobotsMaxFileSize - rule.size() + 1, rule), true, true},
        {"the limit cuts the rule's last octet",
         fileWithRuleAt(kRobotsMaxFileSize - rule.size() + 2, rule + "more"), false, true},
        {"the limit cuts the rule", fileWithRuleAt(kRobotsMaxFileSize - 12, rule), false, true},
        {"the rule is past the limit", fileWithRuleAt(kRobotsMaxFileSize, rule), false, true},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TRobotsFile file = ParseRobotsFile(c.file);
        // Rules before the limit stay in force in a file that was cut.
        EXPECT_FALSE(MatchRobots(file, "a", "/first").Allowed);
        // This also catches a rule cut to "/las", which is a prefix of "/last" and would wrongly
        // forbid it.
        EXPECT_EQ(MatchRobots(file, "a", "/last").Allowed, !c.lastRead);
        // A rule cut to "Disallow: /l" would forbid what the file allows.
        EXPECT_TRUE(MatchRobots(file, "a", "/l").Allowed);
        EXPECT_EQ(file.Truncated(), c.truncated);
    }
}
