// The client's inspection events: the head it reports is the head the
// server received, and each answer's arrival is told once, interim answers
// aside.

#include "http/http_test_support.h"

namespace {

// The head as the server read it, split into lines without the final
// empty one.
std::vector<std::string> HeadLines(const std::string &request) {
    // Each step finds the next CRLF and moves start two characters past it. A CRLF found right at
    // start means an empty line, which ends the head, so a body never gets into the result. "GET /
    // HTTP/1.1\r\nHost: a\r\n\r\nxyz" gives two lines. Text after the last CRLF is dropped.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = request.find("\r\n", start)) != std::string::npos; start = end + 2) {
        if (end == start)
            break;
        lines.push_back(request.substr(start, end - start));
    }
    return lines;
}

} // namespace

TEST(InspectionEvents, HeadsAsReceivedAndOneStartPerAnswer) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n",
                  "HTTP/1.1 100 Continue\r\n\r\n" + Answer("HTTP/1.1 200 OK", "x")},
                 true);
    TIdHTTP http;
    http.HandleRedirects = true;
    http.Request().CustomHeaders().Add("X-Extra: 1");
    std::vector<std::vector<std::string>> heads;
    int starts = 0;
    http.OnRequestHead = [&](TObject *sender, const std::vector<std::string> &lines) {
        EXPECT_EQ(sender, &http);
        heads.push_back(lines);
    };
    http.OnResponseStart = [&](TObject *) { ++starts; };

    // The URL carries a raw CR LF and a space. They must reach the wire as %0D%0A and %20;
    // otherwise "Injected: 1" would become a header line of its own.
    EXPECT_EQ(http.GetDocument(server.Url("/a\r\nInjected: 1")), "x");
    http.CloseConnection();
    ASSERT_TRUE(server.WaitIdle());
    const std::vector<std::string> received = server.Requests();
    // Both sizes are asserted, not just expected, because the checks below index the two lists and
    // must not run when an entry is absent.
    ASSERT_EQ(received.size(), 2u);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0], HeadLines(received[0]));
    EXPECT_EQ(heads[1], HeadLines(received[1]));
    EXPECT_EQ(heads[0][0], "GET /a%0D%0AInjected:%201 HTTP/1.1") << "the line as written";
    // Three status lines were sent, 302, 100 and 200, but the 100 does not count as the start of
    // an answer.
    EXPECT_EQ(starts, 2);
}

TEST(InspectionEvents, EachPassIsPreparedForItsOwnUri) {
    // Through a proxy on 127.0.0.1 the origins' names are never resolved.
    TLoopbackServer proxy;
    proxy.Serve({"HTTP/1.1 302 Found\r\nLocation: http://second.invalid/b\r\n"
                 "Content-Length: 0\r\n\r\n",
                 Answer("HTTP/1.1 200 OK", "x")},
                true);
    TIdHTTP http;
    http.HandleRedirects = true;
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(proxy.Port());
    std::vector<std::string> prepared;
    // The handler copies the host of the URI it is given into From. Finding that host in the
    // received request therefore shows two things: the event ran before the head was written, and
    // it ran with the URI of that pass and not of the one before.
    http.OnPrepareRequest = [&](TObject *sender, const TIdURI &uri, TIdHTTPRequest &request) {
        EXPECT_EQ(sender, &http);
        prepared.push_back(uri.Protocol + "://" + uri.Host + uri.DirPart + uri.LeafName);
        request.From = uri.Host;
    };

    EXPECT_EQ(http.GetDocument("http://first.invalid/a"), "x");
    http.CloseConnection();
    ASSERT_TRUE(proxy.WaitIdle());
    EXPECT_EQ(prepared,
              (std::vector<std::string>{"http://first.invalid/a", "http://second.invalid/b"}));
    const std::vector<std::string> received = proxy.Requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[0].find("\r\nFrom: first.invalid\r\n"), std::string::npos);
    EXPECT_NE(received[1].find("\r\nFrom: second.invalid\r\n"), std::string::npos);
}
