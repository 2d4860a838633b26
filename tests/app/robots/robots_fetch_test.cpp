// robots.txt fetched over real sockets from scripted servers on 127.0.0.1.

#include "app/fetch/fetch_time_limit.h"
#include "app/robots/robots_cache.h"
#include "app/robots/robots_check.h"
#include "app/robots/robots_fetch.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string RobotsAnswer(int status, const std::string &extra = "", const std::string &body = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

std::string Moved(const std::string &to) {
    return RobotsAnswer(301, "Location: " + to + "\r\n");
}

TClientSettings Agent(const std::string &text) {
    TClientSettings settings;
    settings.Agent = text;
    return settings;
}

// RFC 9309 2.3.1: what the file's status says about every path.
TEST(RobotsFetch, StatusDecidesWhenThereIsNoFile) {
    struct Case {
        const char *name;
        int status;
        const char *line;
    } cases[] = {
        {"2xx: the file", 200, "robots: disallowed (line 2: Disallow: /)"},
        {"not found", 404, "robots: allowed (robots.txt answered 404)"},
        {"forbidden", 403, "robots: allowed (robots.txt answered 403)"},
        {"unauthorized", 401, "robots: allowed (robots.txt answered 401)"},
        {"too many requests", 429, "robots: disallowed (robots.txt answered 429)"},
        {"server error", 503, "robots: disallowed (robots.txt answered 503)"},
        {"another server error", 500, "robots: disallowed (robots.txt answered 500)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({RobotsAnswer(c.status, "", "User-agent: *\nDisallow: /\n")});
        const auto document = std::make_shared<TRobotsDocument>(
            FetchRobotsDocument(RobotsAddressOf(server.Url("/x")), Agent("FooBot/1")));
        EXPECT_EQ(RobotsLine(CheckRobots(document, "FooBot", server.Url("/x"))), c.line);
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].rfind("GET /robots.txt HTTP/1.1\r\n", 0), 0u);
        EXPECT_NE(server.Requests()[0].find("User-Agent: FooBot/1\r\n"), std::string::npos);
    }
}

// RFC 9309 2.3.1.2: five redirects are followed, also to another host; a
// sixth leaves no file, and everything is allowed.
TEST(RobotsFetch, FollowsFiveRedirectsToAnyHost) {
    for (const int redirects : {5, 6}) {
        SCOPED_TRACE(redirects);
        TLoopbackServer first, other;
        for (int i = 0; i < redirects; ++i)
            (i % 2 == 0 ? first : other)
                .Serve({Moved((i % 2 == 0 ? other : first).Url("/r" + std::to_string(i)))});
        (redirects % 2 == 0 ? first : other)
            .Serve({RobotsAnswer(200, "", "User-agent: *\nDisallow: /private\n")});
        const auto document = std::make_shared<TRobotsDocument>(
            FetchRobotsDocument(RobotsAddressOf(first.Url()), Agent("FooBot/1")));
        const TRobotsCheck check = CheckRobots(document, "FooBot", first.Url("/private/a"));
        if (redirects == 5) {
            EXPECT_EQ(RobotsLine(check), "robots: disallowed (line 2: Disallow: /private)");
        } else {
            EXPECT_TRUE(check.Allowed);
            EXPECT_EQ(document->Outcome.End, rfTooManyRedirects);
            EXPECT_EQ(RobotsLine(check), "robots: allowed (robots.txt: more than 5 redirects)");
        }
        EXPECT_EQ(first.Requests().size() + other.Requests().size(),
                  static_cast<size_t>(std::min(redirects, 5) + 1));
    }
}

TEST(RobotsFetch, NoAnswerDisallowsEverything) {
    int port = 0;
    {
        TLoopbackServer closed;
        port = closed.Port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/a";
    const auto document =
        std::make_shared<TRobotsDocument>(FetchRobotsDocument(RobotsAddressOf(url), Agent("x")));
    const TRobotsCheck check = CheckRobots(document, std::nullopt, url);
    EXPECT_FALSE(check.Allowed);
    ASSERT_TRUE(check.Error.has_value());
    EXPECT_EQ(RobotsLine(check).rfind("robots: disallowed (robots.txt could not be fetched: ", 0),
              0u);
}

// A file far beyond what is read: the client stops at 500 KiB and closes,
// rather than reading the gigabyte the server offers.
TEST(RobotsFetch, ReadsAtMost500KiB) {
    TLoopbackServer server;
    server.Then([](TServerConnection &connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n"
                        "User-agent: *\nDisallow: /first\n");
        const std::string filler(64 * 1024, '#');
        // The client's close ends this; the bound is only a guard.
        for (int i = 0; i < 16384 && connection.Send(filler); ++i) {
        }
    });
    const auto document = std::make_shared<TRobotsDocument>(
        FetchRobotsDocument(RobotsAddressOf(server.Url()), Agent("x")));
    EXPECT_EQ(document->Body.size(), kRobotsMaxFileSize + 1);
    EXPECT_EQ(RobotsLine(CheckRobots(document, std::nullopt, server.Url("/first"))),
              "robots: disallowed (line 2: Disallow: /first; robots.txt cut at 500 KiB)");
    EXPECT_TRUE(server.WaitIdle());
}

// Files around the limit as a server sends them: one that ends at the limit
// is whole; past it, a rule the limit cuts or leaves out is not read, and
// the verdict says the file was cut.
TEST(RobotsFetch, SaysWhenTheFileWasCut) {
    // "User-agent: *", comment lines, then the rule starting `at` bytes in.
    const auto fileWithRuleAt = [](size_t at, const std::string &rule) {
        std::string text = "User-agent: *\n";
        while (text.size() + 100 < at)
            text += "#" + std::string(98, 'x') + "\n";
        text += std::string(at - text.size() - 1, '#') + "\n";
        return text + rule;
    };
    const std::string rule = "Disallow: /private";
    struct Case {
        const char *name;
        std::string file;
        bool allowed; // /private
        bool truncated;
    } cases[] = {
        {"the rule ends the file at the limit",
         fileWithRuleAt(kRobotsMaxFileSize - rule.size(), rule), false, false},
        // Read as it stands, the rule would forbid /pri and all below it.
        {"the limit cuts the rule to Disallow: /pri",
         fileWithRuleAt(kRobotsMaxFileSize - rule.size() + 4, rule + "\n"), true, true},
        {"the rule comes after the limit", fileWithRuleAt(kRobotsMaxFileSize + 10, rule + "\n"),
         true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({RobotsAnswer(200, "", c.file)});
        const auto document = std::make_shared<TRobotsDocument>(
            FetchRobotsDocument(RobotsAddressOf(server.Url()), Agent("x")));
        const TRobotsCheck check = CheckRobots(document, "FooBot", server.Url("/private"));
        EXPECT_EQ(check.Allowed, c.allowed);
        EXPECT_EQ(check.Truncated, c.truncated);
        EXPECT_EQ(RobotsLine(check).ends_with("robots.txt cut at 500 KiB)"), c.truncated);
        EXPECT_TRUE(CheckRobots(document, "FooBot", server.Url("/pri")).Allowed);
    }
}

// A file that never ends costs the time limit, then counts as unreachable.
TEST(RobotsFetch, TrickleEndsAtTheTimeLimit) {
    TLoopbackServer server;
    server.Then([&server](TServerConnection &connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nUser-agent: *\n");
        server.WaitRelease();
    });
    TFetchTimeLimit limit(std::chrono::milliseconds(300));
    TClientSettings settings = Agent("x");
    settings.TimeLimit = &limit;
    const auto document = std::make_shared<TRobotsDocument>(
        FetchRobotsDocument(RobotsAddressOf(server.Url()), settings));
    server.Release();
    const TRobotsCheck check = CheckRobots(document, std::nullopt, server.Url("/a"));
    EXPECT_EQ(RobotsLine(check),
              "robots: disallowed (robots.txt could not be fetched: Operation timed out.)");
}

// One request per file however many ask for it at once; another agent's
// set-up is another request, since a server may answer it another file.
TEST(RobotsCache, OneRequestPerOriginAndAgent) {
    TLoopbackServer server;
    for (int i = 0; i < 2; ++i)
        server.Serve({RobotsAnswer(200, "", "User-agent: *\nDisallow: /p\n")});
    TRobotsCache cache;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const TRobotsCheck check = CheckRobots(cache, Agent(i % 2 == 0 ? "a" : "b"), "x",
                                                   server.Url("/p" + std::to_string(i)));
            EXPECT_FALSE(check.Allowed);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_TRUE(server.WaitIdle());
    EXPECT_EQ(server.Requests().size(), 2u);
}

// Beyond its size the oldest file is dropped and fetched again when asked.
TEST(RobotsCache, IsBounded) {
    TLoopbackServer server;
    for (int i = 0; i < 3; ++i)
        server.Serve({RobotsAnswer(404)});
    TRobotsCache cache(1);
    for (const char *agent : {"a", "b", "a"})
        EXPECT_TRUE(CheckRobots(cache, Agent(agent), std::nullopt, server.Url("/")).Allowed);
    EXPECT_TRUE(server.WaitIdle());
    EXPECT_EQ(server.Requests().size(), 3u);
}

// A cancel from another thread ends a fetch the server holds, at once: the
// server is still holding it when the check has returned.
TEST(RobotsCache, CancelEndsAFetchTheServerHolds) {
    TLoopbackServer server;
    std::promise<void> asked;
    std::atomic<bool> released{false};
    server.Then([&](TServerConnection &connection) {
        connection.ReadRequest();
        asked.set_value();
        server.WaitRelease();
        released = true;
    });
    TFetchCancel cancel;
    TRobotsCache cache(kRobotsCacheSize, &cancel);
    TRobotsCheck check;
    std::thread fetch([&] { check = CheckRobots(cache, Agent("x"), std::nullopt, server.Url()); });
    ASSERT_EQ(asked.get_future().wait_for(kServerWait), std::future_status::ready);
    cancel.Cancel();
    fetch.join();
    EXPECT_FALSE(released);
    server.Release();
    EXPECT_FALSE(check.Allowed);
    EXPECT_TRUE(check.Error.has_value());
    EXPECT_TRUE(server.WaitIdle());
}

} // namespace
