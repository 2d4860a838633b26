// The inspecting fetch against scripted servers on 127.0.0.1: redirect
// chains across two servers, the limit, loops, the request heads as sent
// and the moments of a fetch.

#include "app/inspect/fetch_inspector.h"

#include "http/http_client.h"
#include "support/loopback_server.h"
#include "support/nginx_server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>

namespace {

using TLines = std::vector<std::string>;

const char *const kInspectorAgent = "inspector/1.0";

std::string Redirect(int code, const std::string &location) {
    return "HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 4\r\n\r\ngone";
}

const std::string kHelloAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

class FetchInspector : public ::testing::Test {
protected:
    FetchInspector() { ApplyWindowSettings(Http); }
    TInspectOptions Following(int32_t most = 10) {
        TInspectOptions options;
        options.Follow = true;
        options.MaxRedirects = most;
        return options;
    }
    TLoopbackServer First, Second;
    TIdHTTP Http;
    TFetchInspector Inspector{Http};
};

// Three redirects over two servers, one of them relative, then the answer:
// each hop shows its status line and Location as received, the final
// answer its lines as the plain fetch shows them.
TEST_F(FetchInspector, FollowsAChainAcrossTwoServers) {
    // The chain leaves the first server and comes back to it, so that one
    // gets two connections.
    First.Serve({Redirect(301, Second.Url("/b"))}, true);
    First.Serve({kHelloAnswer}, true);
    Second.Serve({Redirect(307, "c/d?x=1"), Redirect(302, First.Url("/e"))}, true);

    TInspectedFetch f = Inspector.Fetch(First.Url("/a"), kInspectorAgent, Following());

    EXPECT_TRUE(f.Result.Accepted);
    EXPECT_EQ(f.LoopAddress, "");
    EXPECT_EQ(InspectedLines(f),
              (TLines{"HTTP/1.1 301 Moved", "Location: " + Second.Url("/b"), "HTTP/1.1 307 Moved",
                     "Location: c/d?x=1", "HTTP/1.1 302 Moved", "Location: " + First.Url("/e"),
                     "Content-Length: 5", "HTTP/1.1 200 OK"}));
    ASSERT_EQ(f.Record.Redirects.size(), 3u);
    EXPECT_EQ(f.Record.Redirects[0].Url, First.Url("/a"));
    EXPECT_EQ(f.Record.Redirects[1].Url, Second.Url("/b"));
    EXPECT_EQ(f.Record.Redirects[1].Status, 307);
    EXPECT_EQ(f.Record.Redirects[2].Url, Second.Url("/c/d?x=1"));
    ASSERT_EQ(f.RequestHeads.size(), 4u);
    EXPECT_EQ(f.RequestHeads[2][0], "GET /c/d?x=1 HTTP/1.1");
    EXPECT_EQ(f.RequestHeads[3][0], "GET /e HTTP/1.1");
}

// N redirects are followed; the one after them is refused as a redirect is
// with following off: its status line and code.
TEST_F(FetchInspector, TheLimitFollowsExactlyN) {
    struct Case {
        const char *name;
        int redirects; // in the chain before the answer
        bool accepted;
        TLines tail;
    } cases[] = {
        {"N redirects", 2, true, {"Content-Length: 5", "HTTP/1.1 200 OK"}},
        {"N + 1 redirects", 3, false, {"HTTP/1.1 302 Moved", "302"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        std::vector<std::string> answers;
        for (int i = 0; i < c.redirects; ++i)
            answers.push_back(Redirect(302, "/r" + std::to_string(i + 1)));
        answers.push_back(kHelloAnswer);
        server.Serve(answers, true);
        TInspectedFetch f = Inspector.Fetch(server.Url("/r0"), kInspectorAgent, Following(2));
        EXPECT_EQ(f.Result.Accepted, c.accepted);
        EXPECT_EQ(f.Record.Redirects.size(), 2u);
        EXPECT_EQ(f.Result.Lines, c.tail);
        EXPECT_EQ(f.RequestHeads.size(), 3u) << "the refused redirect is not asked for";
        Http.CloseConnection();
    }
}

// A chain that comes back to an address it has visited stops there, before
// the request goes out again; the next fetch starts a chain of its own.
TEST_F(FetchInspector, ALoopIsRefusedAndNamed) {
    First.Serve({Redirect(302, "/b"),
                 Redirect(301, "http://127.0.0.1:" + std::to_string(First.Port()) + "/a"),
                 kHelloAnswer},
                true);
    TInspectedFetch f = Inspector.Fetch(First.Url("/a"), kInspectorAgent, Following());
    EXPECT_FALSE(f.Result.Accepted);
    EXPECT_EQ(f.LoopAddress, First.Url("/a"));
    EXPECT_EQ(InspectedLines(f),
              (TLines{"HTTP/1.1 302 Moved", "Location: /b", "HTTP/1.1 301 Moved", "301"}));
    EXPECT_EQ(f.RequestHeads.size(), 2u);

    TInspectedFetch again = Inspector.Fetch(First.Url("/a"), kInspectorAgent, Following());
    EXPECT_TRUE(again.Result.Accepted) << "the refused chain's count is not carried over";
    EXPECT_EQ(again.LoopAddress, "");
}

TEST_F(FetchInspector, WithoutFollowingARedirectIsRefusedAsBefore) {
    First.Serve({Redirect(302, "/b")}, true);
    TInspectedFetch f = Inspector.Fetch(First.Url("/a"), kInspectorAgent, TInspectOptions());
    EXPECT_EQ(InspectedLines(f), (TLines{"HTTP/1.1 302 Moved", "302"}));
    EXPECT_FALSE(Http.HandleRedirects);
    EXPECT_EQ(Http.RedirectMaximum, TIdCustomHTTP::kDefaultRedirectMaximum);
}

// Credentials go to the origin they were given for, shown masked; the hop
// to the other server carries none.
TEST_F(FetchInspector, CredentialsAreMaskedAndStayWithTheirOrigin) {
    First.Serve({Redirect(302, Second.Url("/b"))}, true);
    Second.Serve({kHelloAnswer}, true);
    Http.Request().BasicAuthentication = true;
    Http.Request().Username = "user";
    Http.Request().Password = "secret";

    TInspectedFetch masked = Inspector.Fetch(First.Url("/a"), kInspectorAgent, Following());
    ASSERT_EQ(masked.RequestHeads.size(), 2u);
    EXPECT_NE(std::find(masked.RequestHeads[0].begin(), masked.RequestHeads[0].end(),
                        "Authorization: Basic ****"),
              masked.RequestHeads[0].end());
    for (const TLines &head : masked.RequestHeads)
        for (const std::string &line : head)
            EXPECT_EQ(line.find("dXNlcjpzZWNyZXQ="), std::string::npos) << line;
    for (const std::string &line : masked.Record.Request)
        EXPECT_EQ(line.find("dXNlcjpzZWNyZXQ="), std::string::npos) << line;
    Http.CloseConnection();
    ASSERT_TRUE(First.WaitIdle());
    ASSERT_TRUE(Second.WaitIdle());
    EXPECT_NE(First.Requests().at(0).find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"),
              std::string::npos);
    EXPECT_EQ(Second.Requests().at(0).find("Authorization"), std::string::npos);
    EXPECT_EQ(std::count(masked.RequestHeads[1].begin(), masked.RequestHeads[1].end(),
                         "Authorization: Basic ****"),
              0);

    TLoopbackServer third;
    third.Serve({kHelloAnswer}, true);
    TInspectOptions shown;
    shown.ShowSecrets = true;
    TInspectedFetch plain = Inspector.Fetch(third.Url("/"), kInspectorAgent, shown);
    ASSERT_EQ(plain.RequestHeads.size(), 1u);
    EXPECT_NE(std::find(plain.RequestHeads[0].begin(), plain.RequestHeads[0].end(),
                        "Authorization: Basic dXNlcjpzZWNyZXQ="),
              plain.RequestHeads[0].end());
    Http.CloseConnection();
}

// The moments come from the client's own reports, so they are ordered by
// construction; a second fetch on the kept connection has none of its own.
TEST_F(FetchInspector, TimingPointsAreOrderedAndReuseIsSeen) {
    First.Serve({kHelloAnswer, kHelloAnswer}, true);
    TInspectedFetch fresh = Inspector.Fetch(First.Url("/"), kInspectorAgent, TInspectOptions());
    const TFetchTiming &t = fresh.Record.Timing;
    ASSERT_TRUE(t.ResolveMs && t.ConnectMs && t.TtfbMs);
    EXPECT_FALSE(t.Reused);
    EXPECT_FALSE(t.TlsMs);
    EXPECT_LE(0.0, *t.ResolveMs);
    EXPECT_LE(*t.ResolveMs, *t.ConnectMs);
    EXPECT_LE(*t.ConnectMs, *t.TtfbMs);
    EXPECT_LE(*t.TtfbMs, t.TotalMs);

    TInspectedFetch kept = Inspector.Fetch(First.Url("/"), kInspectorAgent, TInspectOptions());
    EXPECT_TRUE(kept.Record.Timing.Reused);
    EXPECT_FALSE(kept.Record.Timing.ResolveMs);
    EXPECT_FALSE(kept.Record.Timing.ConnectMs);
    ASSERT_TRUE(kept.Record.Timing.TtfbMs);
    EXPECT_LE(*kept.Record.Timing.TtfbMs, kept.Record.Timing.TotalMs);
    EXPECT_EQ(First.ConnectionCount(), 1);
}

TEST(TimingLine, NamesThePartsThereAre) {
    TFetchTiming fresh;
    fresh.ResolveMs = 0.44;
    fresh.ConnectMs = 0.2;
    fresh.TtfbMs = 12.0;
    fresh.TotalMs = 15.25;
    EXPECT_EQ(TimingLine(fresh),
              "timing: resolve 0.4 ms, connect 0.2 ms, first byte 12.0 ms, total 15.2 ms");
    TFetchTiming kept;
    kept.Reused = true;
    kept.TtfbMs = 1.0;
    kept.TotalMs = 1.5;
    EXPECT_EQ(TimingLine(kept), "timing: connection reused, first byte 1.0 ms, total 1.5 ms");
}

// The record of a fetch: the final answer's fields, the body's digest, and
// a refused answer's body hashed the same way.
TEST_F(FetchInspector, RecordHoldsTheAnswerAndTheBodyDigest) {
    First.Serve({"HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 3\r\n\r\nabc",
                 "HTTP/1.1 403 Forbidden\r\nContent-Length: 3\r\n\r\nabc"},
                true);
    TInspectOptions hashing;
    hashing.HashBody = true;
    const char *const kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    TInspectedFetch ok = Inspector.Fetch(First.Url("/"), kInspectorAgent, hashing);
    EXPECT_EQ(ok.Record.Status, 200);
    EXPECT_EQ(ok.Record.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(ok.Record.Headers, (std::vector<THeaderPair>{{"X-A", "1"}, {"Content-Length", "3"}}));
    EXPECT_EQ(ok.Record.BodyBytes, 3);
    EXPECT_EQ(ok.Record.BodySha256, kAbc);
    EXPECT_FALSE(ok.Record.Error);

    TInspectedFetch refused = Inspector.Fetch(First.Url("/"), kInspectorAgent, hashing);
    EXPECT_EQ(refused.Record.Status, 403);
    EXPECT_EQ(refused.Record.BodyBytes, 3);
    EXPECT_EQ(refused.Record.BodySha256, kAbc);
}

// Page facts when asked: read from the final answer's body (a refused
// answer's too), its address the base of relative URLs, the robots read
// for the agent's token and for the other tokens asked.
TEST_F(FetchInspector, RecordHoldsThePageFactsOfTheFinalAnswer) {
    const std::string page = "<title>Rivers</title><meta name=googlebot content=noindex>"
                             "<link rel=canonical href=main><p>Two words</p><a href=/x>x</a>";
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(page.size()) + "\r\n\r\n" + page;
    const std::string wait = "<title>Just a moment...</title>xy";
    const std::string refused = "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\n"
                                "Content-Length: " +
                                std::to_string(wait.size()) + "\r\n\r\n" + wait;
    First.Serve({Redirect(301, "/dir/page"), answer, refused,
                 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\n<html>",
                 kHelloAnswer},
                true);
    TInspectOptions facts = Following();
    facts.Facts = true;
    facts.RobotsToken = "GPTBot";
    facts.OtherRobotsTokens = {"Googlebot", "GPTBot"};
    const TFetchRecord html = Inspector.Fetch(First.Url("/"), kInspectorAgent, facts).Record;
    ASSERT_TRUE(html.Facts.has_value());
    EXPECT_TRUE(html.Facts->IsHtml);
    EXPECT_EQ(html.Facts->Title, "Rivers");
    EXPECT_EQ(html.Facts->Canonical, First.Url("/dir/main"));
    EXPECT_EQ(html.Facts->Robots, std::vector<std::string>{});
    EXPECT_EQ(html.Facts->Words, 3u) << "the link's text is visible text";
    EXPECT_EQ(html.Facts->Links, 1u);
    EXPECT_EQ(html.RobotsToken, "GPTBot");
    EXPECT_EQ(html.RobotsByToken,
              (std::map<std::string, std::vector<std::string>>{{"Googlebot", {"noindex"}}}));

    const TFetchRecord challenge = Inspector.Fetch(First.Url("/"), kInspectorAgent, facts).Record;
    EXPECT_EQ(challenge.Status, 403);
    ASSERT_TRUE(challenge.Facts.has_value());
    EXPECT_EQ(challenge.Facts->Title, "Just a moment...");

    const TFetchRecord plain = Inspector.Fetch(First.Url("/"), kInspectorAgent, facts).Record;
    ASSERT_TRUE(plain.Facts.has_value());
    EXPECT_FALSE(plain.Facts->IsHtml) << "a text/plain answer is no HTML, whatever it holds";
    EXPECT_TRUE(FetchRecordJson(plain).at("facts").is_null());

    const TFetchRecord unasked =
        Inspector.Fetch(First.Url("/"), kInspectorAgent, TInspectOptions()).Record;
    EXPECT_FALSE(unasked.Facts.has_value());
    EXPECT_FALSE(FetchRecordJson(unasked).contains("facts"));
}

// A real server's redirects: a relative one, one to the scripted server,
// which sends the chain back; and a location that redirects to itself.
TEST_F(FetchInspector, FollowsNginxRedirectsAcrossServers) {
    if (!TNginxServer::Installed())
        GTEST_SKIP() << "nginx is not installed; ./test.sh installs it";
    TNginxServer nginx("absolute_redirect off;\n"
                       "location = /r1 { return 301 /r2; }\n"
                       "location = /r2 { return 302 " +
                           Second.Url("/r3") +
                           "; }\n"
                           "location = /loop { return 302 /loop; }\n",
                       {{"html/final.txt", "abc"}});
    ASSERT_TRUE(nginx.Started()) << nginx.Error();
    Second.Serve({Redirect(307, nginx.Url("/final.txt"))});
    TInspectOptions options = Following();
    options.HashBody = true;

    TInspectedFetch f = Inspector.Fetch(nginx.Url("/r1"), kInspectorAgent, options);
    EXPECT_TRUE(f.Result.Accepted);
    ASSERT_EQ(f.Record.Redirects.size(), 3u);
    EXPECT_EQ(f.Record.Redirects[0].Location, "/r2");
    EXPECT_EQ(f.Record.Redirects[1].Location, Second.Url("/r3"));
    EXPECT_EQ(f.Record.Redirects[2].Url, Second.Url("/r3"));
    EXPECT_EQ(f.Record.Status, 200);
    EXPECT_EQ(f.Record.BodySha256,
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    TInspectedFetch loop = Inspector.Fetch(nginx.Url("/loop"), kInspectorAgent, options);
    EXPECT_FALSE(loop.Result.Accepted);
    EXPECT_EQ(loop.LoopAddress, nginx.Url("/loop"));
    EXPECT_EQ(loop.Result.Lines, (TLines{"HTTP/1.1 302 Moved Temporarily", "302"}));
}

// An authorization retry is a request of its own: both heads are shown, the
// retry's credentials masked.
TEST_F(FetchInspector, AnAuthorizationRetryShowsBothHeads) {
    First.Serve({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
                 "Content-Length: 0\r\n\r\n",
                 kHelloAnswer},
                true);
    Http.HTTPOptions = {hoInProcessAuth};
    // The client retries only with a handler in place, even with a user name.
    Http.OnAuthorization = [](TObject *, TIdAuthentication *, bool &handled) { handled = true; };
    TInspectedFetch f =
        Inspector.Fetch("http://user:secret@127.0.0.1:" + std::to_string(First.Port()) + "/",
                        kInspectorAgent, TInspectOptions());
    EXPECT_TRUE(f.Result.Accepted);
    ASSERT_EQ(f.RequestHeads.size(), 2u);
    EXPECT_EQ(
        std::count(f.RequestHeads[0].begin(), f.RequestHeads[0].end(), "Authorization: Basic ****"),
        0);
    EXPECT_EQ(
        std::count(f.RequestHeads[1].begin(), f.RequestHeads[1].end(), "Authorization: Basic ****"),
        1);
    Http.CloseConnection();
    ASSERT_TRUE(First.WaitIdle());
    EXPECT_NE(First.Requests().at(1).find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"),
              std::string::npos);
}

// A head is told as it goes out, before the answer: the server here answers
// only once the head has been shown.
TEST_F(FetchInspector, HeadsAreShownBeforeTheAnswerComes) {
    std::atomic<bool> shown{false};
    First.Then([&](TServerConnection &c) {
        c.ReadRequest();
        First.WaitRelease();
        c.Send(shown ? kHelloAnswer : "HTTP/1.1 500 Not Shown\r\nContent-Length: 0\r\n\r\n");
    });
    Inspector.OnRequestShown = [&](const TLines &head) {
        EXPECT_EQ(head.at(0), "GET /slow HTTP/1.1");
        shown = true;
        First.Release();
    };
    TInspectedFetch f = Inspector.Fetch(First.Url("/slow"), kInspectorAgent, TInspectOptions());
    EXPECT_EQ(f.Result.Lines.back(), "HTTP/1.1 200 OK");
}

} // namespace
