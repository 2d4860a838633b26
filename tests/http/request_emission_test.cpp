// What the client puts on the wire: request lines and heads, byte for byte.

#include "core/stream.h"
#include "http_test_support.h"

#include <sys/socket.h>

TEST(RequestEmission, WindowGetHeadLeavesInOneSendByteForByte) {
    TLoopbackServer server;
    std::string firstReceive;
    // The handler fills firstReceive while GetDocument is still waiting for its answer, so the
    // string is compared only after WaitIdle has returned true.
    server.Then([&](TServerConnection &c) {
        // One receive: a head written line by line could arrive in pieces.
        char block[65536];
        const ssize_t n = ::recv(c.Fd(), block, sizeof block, 0);
        // recv gives 0 on a closed connection and -1 on an error. Cast to size_t, -1 would be a
        // huge length, so in both cases firstReceive stays empty and the comparison below fails
        // instead.
        if (n > 0)
            firstReceive.assign(block, static_cast<size_t>(n));
        c.Send(kOk);
    });
    TIdHTTP http;
    http.Request().UserAgent = "Agent/1.0 (test)";
    EXPECT_EQ(http.GetDocument(server.Url("/dir/page.html?q=1")), "ok");
    ASSERT_TRUE(server.WaitIdle());
    // The whole text is compared, so the order of the lines counts as much as their content. The
    // Host line carries the port, which is known only at run time.
    EXPECT_EQ(firstReceive, "GET /dir/page.html?q=1 HTTP/1.1\r\n"
                            "Content-Type: text/html\r\n"
                            "Host: 127.0.0.1:" +
                                std::to_string(server.Port()) +
                                "\r\n"
                                "Accept: text/html, */*\r\n"
                                "User-Agent: Agent/1.0 (test)\r\n"
                                "\r\n");
}

TEST(RequestEmission, CookieLineFollowsTheOtherLines) {
    TLoopbackServer server;
    server.Serve(
        {"HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; path=/\r\nContent-Length: 0\r\n\r\n", kOk}, true);
    TIdHTTP http;
    http.Request().UserAgent = "A";
    http.GetDocument(server.Url("/"));
    http.GetDocument(server.Url("/next"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Nothing has been stored yet, so there must be no Cookie line at all, not even an empty one.
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
    // Only the pair sid=abc goes back. The path attribute stays behind and merely decides that the
    // cookie applies to /next.
    EXPECT_EQ(requests[1], "GET /next HTTP/1.1\r\n"
                           "Content-Type: text/html\r\n"
                           "Host: 127.0.0.1:" +
                               std::to_string(server.Port()) +
                               "\r\n"
                               "Accept: text/html, */*\r\n"
                               "User-Agent: A\r\n"
                               "Cookie: sid=abc\r\n"
                               "\r\n");
}

TEST(RequestEmission, RequestLinesOfEachMethodAndVersion) {
    struct Case {
        const char *name;
        TIdHTTPMethod verb;
        TIdHTTPProtocolVersion version;
        const char *path;
        const char *requestLine;
        const char *connectionLine; // "" when the head must have none
    } cases[] = {
        {"GET", hmGet, pv1_1, "/a", "GET /a HTTP/1.1", ""},
        {"HEAD", hmHead, pv1_1, "/a", "HEAD /a HTTP/1.1", ""},
        {"OPTIONS *", hmOptions, pv1_1, "/*", "OPTIONS * HTTP/1.1", ""},
        {"TRACE", hmTrace, pv1_1, "/t", "TRACE /t HTTP/1.1", ""},
        {"DELETE", hmDelete, pv1_1, "/d", "DELETE /d HTTP/1.1", ""},
        {"GET with 1.0 asks to keep the connection", hmGet, pv1_0, "/a", "GET /a HTTP/1.0",
         "Connection: keep-alive\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own server and client, so no open connection or stored cookie carries
        // over from the row before.
        TLoopbackServer server;
        server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
        TIdHTTP http;
        http.ProtocolVersion = c.version;
        http.ExecuteRequest(c.verb, server.Url(c.path), nullptr, nullptr);
        ASSERT_TRUE(server.WaitIdle());
        // This must stop the test on a wrong count, since the next line indexes the first request
        // without a check.
        ASSERT_EQ(server.Requests().size(), 1u);
        const std::string head = server.Requests()[0];
        EXPECT_EQ(head.substr(0, head.find("\r\n")), c.requestLine);
        // Both sides are booleans: a Connection line must be present exactly when the row names
        // one. The HTTP/1.0 row compares true with true, the others false with false.
        EXPECT_EQ(head.find("Connection:") != std::string::npos, *c.connectionLine != '\0');
        if (*c.connectionLine) {
            EXPECT_NE(head.find(c.connectionLine), std::string::npos);
        }
        // With a null source, no verb in the table announces a body, not even one of length 0.
        EXPECT_EQ(head.find("Content-Length"), std::string::npos);
    }
}

TEST(RequestEmission, PostSendsTheWholeSourceAfterTheHead) {
    TLoopbackServer server;
    server.Serve({kOk});
    TIdHTTP http;
    TStringStream source("name=value&x=1");
    source.SetPosition(5); // the body is sent from its start all the same
    TStringStream answer;
    http.ExecuteRequest(hmPost, server.Url("/form"), &source, &answer);
    ASSERT_TRUE(server.WaitIdle());
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /form HTTP/1.1");
    // 14 is the length of the whole source. Counting from position 5 would leave "value&x=1" and
    // announce 9.
    EXPECT_NE(request.find("\r\nContent-Length: 14\r\n"), std::string::npos);
    // Adding 4 steps over the blank line, and everything behind it is compared, so surplus bytes
    // after the body fail as well. If there were no blank line, npos + 4 would wrap to 3 and the
    // comparison would fail too.
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "name=value&x=1");
    EXPECT_EQ(answer.DataString(), "ok");
}

// No server is started here. The refusal has to come before the client tries to connect, or the
// message would be that of a failed connection.
TEST(RequestEmission, MethodsOfHttp11AreRefusedWithHttp10) {
    for (TIdHTTPMethod verb : {hmOptions, hmTrace, hmPut, hmDelete}) {
        SCOPED_TRACE(verb);
        TIdHTTP http;
        http.ProtocolVersion = pv1_0;
        EXPECT_EQ(MessageOf<EIdException>(
                      [&] { http.ExecuteRequest(verb, "http://127.0.0.1:1/", nullptr, nullptr); }),
                  "This request method is supported in HTTP 1.1");
    }
}

TEST(RequestEmission, EmptyUserAgentSendsNoLine) {
    TLoopbackServer server;
    server.Serve({kOk});
    TIdHTTP http;
    http.Request().UserAgent = "";
    http.GetDocument(server.Url("/"));
    ASSERT_TRUE(server.WaitIdle());
    // The search is for the name alone, so a line with an empty value would fail too. at(0) throws
    // if no request arrived.
    EXPECT_EQ(server.Requests().at(0).find("User-Agent"), std::string::npos);
}

TEST(RequestEmission, LineBreaksInATargetCannotStartHeaderLines) {
    TLoopbackServer server;
    // The second way in is the redirect: its Location holds a bare CR followed by text shaped like
    // a header line.
    server.Serve({Answer("HTTP/1.1 302 Found", "", "Location: /next\rX-Injected: yes\r\n"), kOk},
                 true);
    TIdHTTP http;
    // Without this the 302 would not be followed, and there would be no second request to look at.
    http.HandleRedirects = true;
    http.GetDocument(server.Url("/a\r\nX-Typed: 1"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // CR becomes %0D, LF %0A and the space %20, while the colon stays as it is.
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /a%0D%0AX-Typed:%201 HTTP/1.1");
    // The bare CR of the Location was read as a space.
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")),
              "GET /next%20X-Injected:%20yes HTTP/1.1");
    // The names still occur inside the request lines, so the search includes the line break that
    // would make them lines of their own.
    for (const std::string &request : requests) {
        EXPECT_EQ(request.find("\r\nX-Typed"), std::string::npos);
        EXPECT_EQ(request.find("\r\nX-Injected"), std::string::npos);
    }
}

// Typed URLs and Location targets alike go out with exactly the bytes that
// cannot stand in a request target percent-encoded, byte for byte.
TEST(RequestEmission, TargetsCarryOnlyBytesATargetMayHold) {
    // Encoding works on single bytes: the two bytes of an e with an acute accent become %C3%A9.
    // Escapes already present stay, even a malformed %zz, so nothing is encoded twice. The
    // backslash typed at the end of the last row goes out as a slash.
    struct Case {
        const char *name;
        std::string typed;    // the path and query typed after the address
        std::string location; // the redirect's Location
        std::string first;    // the request lines
        std::string second;
    } cases[] = {
        {"space, TAB, UTF-8", "/a b\tc/caf\xc3\xa9?q=x y", "/new place/\xc3\xbc?k=v w",
         "GET /a%20b%09c/caf%C3%A9?q=x%20y HTTP/1.1", "GET /new%20place/%C3%BC?k=v%20w HTTP/1.1"},
        {"quotes and angle brackets", "/\"<q>\"", "/?x=<\">", "GET /%22%3Cq%3E%22 HTTP/1.1",
         "GET /?x=%3C%22%3E HTTP/1.1"},
        {"escapes and reserved bytes as written", "/%41%2F%zz/a;b=c?d=%20&e=[f]{g}|h^`\\",
         "/%C3%A9%%/x?y=%2", "GET /%41%2F%zz/a;b=c?d=%20&e=[f]{g}|h^`/ HTTP/1.1",
         "GET /%C3%A9%%/x?y=%2 HTTP/1.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({Answer("HTTP/1.1 302 Found", "", "Location: " + c.location + "\r\n"), kOk},
                     true);
        TIdHTTP http;
        http.HandleRedirects = true;
        // "ok" is the body of the second answer, so getting it shows that the redirect was
        // followed to its end.
        EXPECT_EQ(http.GetDocument(server.Url(c.typed)), "ok");
        http.CloseConnection();
        ASSERT_TRUE(server.WaitIdle());
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), c.first);
        EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), c.second);
    }
}

// RFC 6265 5.4: one Cookie line. The caller's own Cookie lines and the
// store's cookies become one, the caller's pairs first, in the place of the
// caller's first line.
TEST(RequestEmission, OwnCookieLinesAndTheStoresAreOneLine) {
    TLoopbackServer server;
    server.Serve(
        {"HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; path=/\r\nContent-Length: 0\r\n\r\n", kOk}, true);
    TIdHTTP http;
    http.Request().UserAgent = "A";
    // X-After stands between the two Cookie lines to show where the merged line lands: before it,
    // where the first one was, with nothing left behind it.
    http.Request().CustomHeaders().Add("Cookie: a=b");
    http.Request().CustomHeaders().Add("X-After: 1");
    http.Request().CustomHeaders().Add("Cookie: c=d");
    // The answer to this request puts sid=abc in the store, so only the next request can carry it.
    http.GetDocument(server.Url("/"));
    http.GetDocument(server.Url("/next"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    // Before the store holds a cookie the caller's lines are merged too.
    EXPECT_EQ(requests[0], "GET / HTTP/1.1\r\nContent-Type: text/html\r\nCookie: a=b; c=d\r\n"
                           "X-After: 1\r\n" +
                               host + "Accept: text/html, */*\r\nUser-Agent: A\r\n\r\n");
    // The stored pair is appended after both of the caller's pairs, and the merged line keeps its
    // place ahead of X-After.
    EXPECT_EQ(requests[1], "GET /next HTTP/1.1\r\nContent-Type: text/html\r\n"
                           "Cookie: a=b; c=d; sid=abc\r\nX-After: 1\r\n" +
                               host + "Accept: text/html, */*\r\nUser-Agent: A\r\n\r\n");
}
