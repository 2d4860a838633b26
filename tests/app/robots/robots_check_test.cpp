/*
 * Builds robots.txt documents in memory, with no server, and compares the verdicts drawn from them
 * with exact text and JSON. The helpers set the outcome and body that a fetch would leave behind;
 * CheckRobots turns such a document, an optional agent token and a URL into a check, and
 * RobotsLine or RobotsJson renders it. Two further tables cover the inputs to that step: the
 * address and path taken from a URL, and the token chosen for an agent.
 */
#include "app/robots/robots_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace {

// The body is moved into the document first and parsed from there, since the parameter no longer
// holds the text after the move. The default empty body parses to a file without rules, so the
// status alone decides.
std::shared_ptr<TRobotsDocument> Answered(int32_t status, std::string body = "") {
    auto document = std::make_shared<TRobotsDocument>();
    document->Outcome = {rfAnswered, status};
    document->Body = std::move(body);
    document->File = ParseRobotsFile(document->Body);
    return document;
}

// Body and File stay at their defaults, which leaves the outcome as the only thing a verdict can
// rest on.
std::shared_ptr<TRobotsDocument> TooManyRedirects(int32_t status) {
    auto document = std::make_shared<TRobotsDocument>();
    document->Outcome = {rfTooManyRedirects, status};
    return document;
}

// A file that goes on past what is read, with a rule after the limit.
std::string CutRobotsFile() {
    std::string text = "User-agent: *\nDisallow: /private\n";
    while (text.size() <= kRobotsMaxFileSize)
        text += "# " + std::string(97, 'x') + "\n";
    return text + "Disallow: /late\n";
}

// Scheme and host come out in lower case, a port is kept, a query belongs to the path and a
// fragment does not. A missing path becomes "/", also in front of a query. Without a scheme there
// is no address, yet a path is still found.
TEST(RobotsCheck, AddressAndPathOfAUrl) {
    struct Case {
        const char *url;
        const char *address;
        const char *path;
    } cases[] = {
        {"http://Example.COM/a/b?c=d#frag", "http://example.com/robots.txt", "/a/b?c=d"},
        {"HTTP://127.0.0.1:8080", "http://127.0.0.1:8080/robots.txt", "/"},
        {"https://h.test?q=1", "https://h.test/robots.txt", "/?q=1"},
        {"http://h.test#top", "http://h.test/robots.txt", "/"},
        {"no-scheme/path", "", "/path"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(RobotsAddressOf(c.url), c.address);
        EXPECT_EQ(RobotsPathOf(c.url), c.path);
    }
}

// The "robots:" line, exactly as a replayed corpus reads it.
TEST(RobotsCheck, LineSaysWhatDecided) {
    const std::string file = "User-agent: *\nDisallow: /private\nAllow: /private/open\n";
    struct Case {
        const char *name;
        std::shared_ptr<TRobotsDocument> document;
        const char *url;
        const char *line;
    } cases[] = {
        {"a rule disallows", Answered(200, file), "http://h/private/x",
         "robots: disallowed (line 2: Disallow: /private)"},
        {"a longer rule allows", Answered(200, file), "http://h/private/open",
         "robots: allowed (line 3: Allow: /private/open)"},
        {"no rule matches", Answered(200, file), "http://h/public", "robots: allowed"},
        {"no file", Answered(404), "http://h/private/x",
         "robots: allowed (robots.txt answered 404)"},
        {"server error", Answered(503), "http://h/x",
         "robots: disallowed (robots.txt answered 503)"},
        {"too busy", Answered(429), "http://h/x", "robots: disallowed (robots.txt answered 429)"},
        {"still redirected", TooManyRedirects(301), "http://h/private/x",
         "robots: allowed (robots.txt: more than 5 redirects)"},
        {"a cut file's rule decides", Answered(200, CutRobotsFile()), "http://h/private/x",
         "robots: disallowed (line 2: Disallow: /private; robots.txt cut at 500 KiB)"},
        {"a cut file's rule past the cut", Answered(200, CutRobotsFile()), "http://h/late",
         "robots: allowed (robots.txt cut at 500 KiB)"},
        {"a cut file is no file when the status says so", Answered(404, CutRobotsFile()),
         "http://h/late", "robots: allowed (robots.txt answered 404)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No token is passed, so the rules of the "*" group apply.
        EXPECT_EQ(RobotsLine(CheckRobots(c.document, std::nullopt, c.url)), c.line);
    }
    auto failed = std::make_shared<TRobotsDocument>();
    failed->Error = "Connection refused.";
    EXPECT_EQ(RobotsLine(CheckRobots(failed, "FooBot", "http://h/")),
              "robots: disallowed (robots.txt could not be fetched: Connection refused.)");
}

TEST(RobotsCheck, JsonHasEveryFieldNullWhenAbsent) {
    // The group is written foobot and the token FooBot: names match whatever their case, and the
    // JSON repeats the token as it was passed in.
    const auto check =
        CheckRobots(Answered(200, "User-agent: foobot\nDisallow: /\n"), "FooBot", "http://h/x");
    // Comparing parsed values ignores key order and spacing, but a key left out is not equal to
    // one holding null.
    EXPECT_EQ(RobotsJson(check), nlohmann::json::parse(R"({"token": "FooBot",
        "verdict": "disallowed", "line": 2, "rule": "Disallow: /", "status": 200,
        "error": null, "truncated": false})"));
    const auto none = CheckRobots(Answered(404), std::nullopt, "http://h/x");
    EXPECT_EQ(RobotsJson(none), nlohmann::json::parse(R"({"token": null, "verdict": "allowed",
        "line": null, "rule": null, "status": 404, "error": null, "truncated": false})"));
    // FooBot has no group here and falls back to "*". The rule for /late lies past the cut, so
    // nothing matches, and truncated is the only sign that the file went on.
    const auto cut = CheckRobots(Answered(200, CutRobotsFile()), "FooBot", "http://h/late");
    EXPECT_EQ(RobotsJson(cut), nlohmann::json::parse(R"({"token": "FooBot", "verdict": "allowed",
        "line": null, "rule": null, "status": 200, "error": null, "truncated": true})"));
}

// An empty column differs from an absent one: empty settles that the agent has no token, while
// nullopt lets the text be searched. A non-empty override goes before both.
TEST(RobotsCheck, WhoseTokenAnAgentHas) {
    struct Case {
        const char *name;
        std::optional<std::string> column;
        const char *text;
        const char *override;
        std::optional<std::string> token;
    } cases[] = {
        {"the column", "Googlebot", "Mozilla/5.0 (compatible; Other/1.0)", "", "Googlebot"},
        {"the column says none", "", "Mozilla/5.0 (compatible; Other/1.0)", "", std::nullopt},
        {"from the text", std::nullopt, "Mozilla/5.0 (compatible; FooBot/1.0)", "", "FooBot"},
        {"a browser's text", std::nullopt, "Mozilla/5.0 (X11) Gecko/20100101 Firefox/120.0", "",
         std::nullopt},
        {"the override wins", "Googlebot", "x", "MyBot", "MyBot"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RobotsTokenOfAgent(c.column, c.text, c.override), c.token);
    }
}

} // namespace
