// Judging an answer: accepted, refused with its code, skipped, or followed.

#include "core/stream.h"
#include "http_test_support.h"

#include <chrono>

TEST(ResponseDecision, RefusedAnswersFailWithTheirCodeStatusLineAndBody) {
    // The code is read as a decimal number, so 099 gives 99, and it is -1 when the status line
    // holds none. The errorBody is what the raised error carries, with chunked framing already
    // removed.
    struct Case {
        const char *name;
        std::string answer;
        int32_t code;
        const char *message;
        const char *errorBody;
    } cases[] = {
        {"404", Answer("HTTP/1.1 404 Not Found", "missing"), 404, "HTTP/1.1 404 Not Found",
         "missing"},
        {"500 chunked",
         "HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nbad\r\n0\r\n\r\n", 500,
         "HTTP/1.1 500 Oops", "bad"},
        {"101 has no body", "HTTP/1.1 101 Switching Protocols\r\nContent-Length: 9\r\n\r\n", 101,
         "HTTP/1.1 101 Switching Protocols", ""},
        {"102 is interim: the answer after it is judged",
         "HTTP/1.1 102 Processing\r\n\r\n" + Answer("HTTP/1.1 404 Not Found", "gone"), 404,
         "HTTP/1.1 404 Not Found", "gone"},
        // A 304 may carry the length of the body it stands for; none follows.
        {"304 with a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 1234\r\n\r\n", 304,
         "HTTP/1.1 304 Not Modified", ""},
        {"no code", Answer("<html><body>", "x"), -1, "<html><body>", "x"},
        {"201 with Location is a redirect",
         Answer("HTTP/1.1 201 Created", "made", "Location: /new\r\n"), 201, "HTTP/1.1 201 Created",
         "made"},
        {"302 not followed by default", Answer("HTTP/1.1 302 Found", "moved", "Location: /b\r\n"),
         302, "HTTP/1.1 302 Found", "moved"},
        {"1xx below 100", Answer("HTTP/1.1 099 Odd", ""), 99, "HTTP/1.1 099 Odd", ""},
        {"above 599", Answer("HTTP/1.1 600 Odd", "z"), 600, "HTTP/1.1 600 Odd", "z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({c.answer}, true);
        TIdHTTP http;
        TStringStream destination;
        // The limit checked at the end, 1.5 seconds, lies below the two seconds after which an
        // unframed error body times out, so even one such wait would show.
        const auto started = std::chrono::steady_clock::now();
        const TRefusal r = CatchRefusal([&] { http.GetToStream(server.Url("/"), destination); });
        EXPECT_TRUE(r.Raised);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(r.ErrorBody, c.errorBody);
        // The body of a refused answer belongs to the error alone: "missing" from the 404 row must
        // not reach the caller's stream.
        EXPECT_EQ(destination.DataString(), "");
        // Nothing waits for a body that never comes.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    }
}

TEST(ResponseDecision, InterimContinueIsSkipped) {
    TLoopbackServer server;
    // Both answers go out in one send, so the final one may already have been received when the
    // interim head is parsed, and must not be thrown away with it.
    server.Serve({"HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" + kOk}, true);
    TIdHTTP http;
    EXPECT_EQ(http.GetDocument(server.Url("/")), "ok");
    EXPECT_EQ(http.StatusLine(), "HTTP/1.1 200 OK");
    // Headers of the skipped answer must not linger among those of the final one.
    EXPECT_EQ(http.Response().HeaderBlock().ValueOf("X-Interim"), "");
}

TEST(ResponseDecision, NoContentEndsWithoutReadingABody) {
    TLoopbackServer server;
    // The length is of no matter: a 204 has no body (RFC 9112 6.3).
    server.Serve({"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", kOk}, true);
    TIdHTTP http;
    EXPECT_EQ(http.GetDocument(server.Url("/a")), "");
    // A client that believed the length would wait for five bytes or take them from the start of
    // this answer. The single connection counted below shows that it was reused.
    EXPECT_EQ(http.GetDocument(server.Url("/b")), "ok");
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(ResponseDecision, UnframedErrorBodyOnAKeptConnectionTimesOutAfterTwoSeconds) {
    TLoopbackServer server;
    server.Then([](TServerConnection &c) {
        c.ReadRequest();
        // The head has neither a length nor chunked coding, so only a close could end this body,
        // and the server withholds it.
        c.Send("HTTP/1.1 404 Not Found\r\n\r\npartial body");
        c.WaitForPeerClose(); // keeps the connection open (bounded)
    });
    TIdHTTP http;
    // The caller sets no limit of its own, so the two seconds have to come from the client.
    http.ReadTimeout = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf<EIdReadTimeout>([&] { http.GetDocument(server.Url("/")); }),
              "Read Timeout");
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound leaves 100 ms of slack for timer rounding, and the upper one is wide enough
    // for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(6000));
    // The caller's setting is back, and the half-read connection is gone.
    EXPECT_EQ(http.ReadTimeout, 0);
    EXPECT_FALSE(http.IsConnected());
}

TEST(ResponseDecision, RedirectsAreFollowedWhenAskedUpToTheLimit) {
    TLoopbackServer server;
    // One connection answers every request with a redirect to the next page.
    std::vector<std::string> answers;
    // Twenty answers are more than the fifteen used, so it is the limit that ends the chain and
    // not a lack of answers.
    for (int i = 1; i <= 20; ++i)
        answers.push_back(
            Answer("HTTP/1.1 302 Found", "r", "Location: page" + std::to_string(i) + "\r\n"));
    server.Serve(answers, true);
    TIdHTTP http;
    http.HandleRedirects = true;
    // 14 redirects are followed; the 15th is handled as if following were
    // off, and as the client handles redirects, the call ends with it.
    EXPECT_EQ(http.GetDocument(server.Url("/dir/start")), "");
    EXPECT_EQ(http.StatusLine(), "HTTP/1.1 302 Found");
    EXPECT_EQ(http.Response().Location, "page15");
    // The count is back at 0 when the call ends, so the next call starts with the full allowance.
    EXPECT_EQ(http.RedirectsTaken, 0);
    const auto requests = server.Requests();
    // The start page and the 14 redirects followed make 15 requests; page15 is named in the last
    // answer but never asked for.
    ASSERT_EQ(requests.size(), 15u);
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /dir/page1 HTTP/1.1");
    EXPECT_EQ(requests[14].substr(0, requests[14].find("\r\n")), "GET /dir/page14 HTTP/1.1");
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(ResponseDecision, FollowedRedirectKeepsTheVerbAndDropsItsOwnBody) {
    TLoopbackServer server;
    // Resolved against /a/b/c, the last segment drops to give /a/b/, ".." leads to /a/, and the
    // result is /a/other/x?y=1.
    server.Serve({Answer("HTTP/1.1 301 Moved", "redirect body", "Location: ../other/x?y=1\r\n"),
                  Answer("HTTP/1.1 200 OK", "final")},
                 true);
    TIdHTTP http;
    http.HandleRedirects = true;
    TStringStream source("data");
    TStringStream destination;
    http.ExecuteRequest(hmPost, server.Url("/a/b/c"), &source, &destination);
    EXPECT_EQ(destination.DataString(), "final");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "POST /a/other/x?y=1 HTTP/1.1");
    // The body is sent again with the second POST, so the source must be read from its start each
    // time.
    EXPECT_EQ(requests[1].substr(requests[1].size() - 4), "data");
    EXPECT_EQ(http.RedirectsTaken, 0);
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(ResponseDecision, OnRedirectHandlesARedirectWithoutFollowingIt) {
    TLoopbackServer server;
    server.Serve({Answer("HTTP/1.1 302 Found", "moved", "Location: /b\r\n")}, true);
    TIdHTTP http;
    int calls = 0;
    // The handler gets its arguments by reference and can change them. num already counts the
    // redirect being reported, hence 1 on the first call.
    http.OnRedirect = [&](TObject *sender, std::string &dest, int32_t &num, bool &handled,
                          TIdHTTPMethod &verb) {
        ++calls;
        EXPECT_EQ(sender, &http);
        EXPECT_EQ(dest, "/b");
        EXPECT_EQ(num, 1);
        EXPECT_FALSE(handled);
        EXPECT_EQ(verb, hmGet);
        dest = "/chosen";
        // This keeps the 302 from being raised as an error, as it would be by default. The call
        // then ends normally, with the new target left in Location.
        handled = true;
    };
    TStringStream destination;
    http.GetToStream(server.Url("/a"), destination);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(http.Response().Location, "/chosen");
    EXPECT_EQ(destination.DataString(), "");
    // The changed target is recorded but not fetched: /chosen is never requested.
    EXPECT_EQ(server.Requests().size(), 1u);
}
