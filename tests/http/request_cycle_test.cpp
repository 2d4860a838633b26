// The request cycle: URLs merged into the current URI, routes, and the
// reuse or replacement of the connection.

#include "core/stream.h"
#include "http_test_support.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace {

std::string RequestLine(const std::string &request) {
    // Without a CRLF, find gives npos and substr returns the whole text, so an empty request gives
    // an empty line rather than an error.
    return request.substr(0, request.find("\r\n"));
}
} // namespace

TEST(RequestCycle, UrlsMergeIntoTheCurrentUriAcrossCalls) {
    // Each step resolves one URL after the ones above it, on one client.
    struct Step {
        const char *url;
        const char *target;   // the request target afterwards
        // The port is left out of the Host value only when it is 80. For https the 443 is written
        // out, even when the URL did not name it.
        const char *hostLine; // the "Host" value afterwards
        const char *port;     // CurrentUri's PortText afterwards
    } steps[] = {
        {"http://www.site.test/a/b/page.html?q=1", "/a/b/page.html?q=1", "www.site.test", "80"},
        {"other.html", "/a/b/other.html", "www.site.test", "80"},
        {"../up.html", "/a/up.html", "www.site.test", "80"},
        {"/root.html", "/root.html", "www.site.test", "80"},
        {"http://other.test:8080/x/", "/x/", "other.test:8080", "8080"},
        // A non-standard port stays for a URL without one, on any host.
        {"http://third.test/y", "/y", "third.test:8080", "8080"},
        {"https://secure.test:443/s", "/s", "secure.test:443", "443"},
        // After 443 an http URL without a port goes to 80 again.
        {"http://plain.test/p", "/p", "plain.test", "80"},
        {"https://secure.test/s", "/s", "secure.test:443", "443"},
        // The scheme of a URL without one is http, so the port goes back to 80.
        {"?only=query", "/?only=query", "secure.test", "80"},
    };
    // One client serves all rows, because each row starts from the URI the row before it left.
    // Moving or removing a row changes what the later ones must expect: "../up.html" gives
    // /a/up.html only because the current directory is /a/b/ by then.
    TTestHTTP http;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.url);
        // Target is both input and output: the URL goes in here, and ResolveTarget replaces it
        // with the request target that is compared below.
        http.Request().Target = s.url;
        http.Request().Verb = hmGet;
        http.ResolveTarget(http.Request());
        EXPECT_EQ(http.Request().Target, s.target);
        EXPECT_EQ(http.Request().Host, s.hostLine);
        EXPECT_EQ(http.CurrentUri().PortText, s.port);
    }
}

TEST(RequestCycle, SchemesWithoutATransportFail) {
    struct Case {
        const char *name;
        const char *url;
        const char *failure;
    } cases[] = {
        {"unknown scheme without a port: an empty message", "ftp://files.test/x",
         "EIdUnknownProtocol: "},
        {"https without a secure transport", "https://127.0.0.1:1/",
         "EIdIOHandlerPropInvalid: IOHandler value is not valid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdHTTP http;
        EXPECT_EQ(FailureOf([&] { http.GetDocument(c.url); }), c.failure);
    }
}

// A port beyond 16 bits would wrap: 65616 would connect to 80 and still
// send "Host: ...:65616". Nothing is connected for these.
TEST(RequestCycle, PortOutsideOneTo65535Fails) {
    // 0 and 65536 lie just outside the range on either side, and 2147483647 is the largest signed
    // 32-bit number. The port must be checked as a full number, before it is narrowed to 16 bits.
    for (const char *port : {"0", "65536", "65616", "-1", "2147483647"}) {
        SCOPED_TRACE(port);
        TIdHTTP http;
        const std::string url = std::string("http://127.0.0.1:") + port + "/";
        EXPECT_EQ(FailureOf([&] { http.GetDocument(url); }),
                  std::string("EIdURIException: Invalid port ") + port +
                      ": a port is a number from 1 to 65535.");
        EXPECT_FALSE(http.IsConnected());
    }
}

TEST(RequestCycle, RelativeUrlGoesToTheHostAndPortOfTheLastRequest) {
    TLoopbackServer server;
    server.Serve({kOk, kOk}, true);
    TIdHTTP http;
    http.GetDocument(server.Url("/dir/first.html"));
    EXPECT_EQ(http.GetDocument("second.html"), "ok");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(RequestLine(requests[1]), "GET /dir/second.html HTTP/1.1");
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(RequestCycle, KeptConnectionServesTheNextRequestUnlessTheAnswerForbidsIt) {
    struct Case {
        const char *name;
        TIdHTTPProtocolVersion version;
        const char *connectionLine;
        // 1 means the second request went out on the kept connection, 2 that a new one was opened
        // for it.
        int connections; // TCP connections for two requests
    } cases[] = {
        {"1.1 without Connection", pv1_1, "", 1},
        {"1.1 told close", pv1_1, "Connection: close\r\n", 2},
        {"1.1 told CLOSE", pv1_1, "Connection: CLOSE\r\n", 2},
        {"1.0 without Connection", pv1_0, "", 2},
        {"1.0 told keep-alive", pv1_0, "Connection: keep-alive\r\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The status line says HTTP/1.1 in every row. What a missing Connection header means
        // therefore follows from the client's own ProtocolVersion: under pv1_1 the connection is
        // kept, under pv1_0 it is not.
        const std::string answer = Answer("HTTP/1.1 200 OK", "ok", c.connectionLine);
        TLoopbackServer server;
        // Each connection answers as many requests as come on it.
        for (int i = 0; i < 2; ++i)
            server.Serve({answer, answer}, true);
        TIdHTTP http;
        http.ProtocolVersion = c.version;
        EXPECT_EQ(http.GetDocument(server.Url("/1")), "ok");
        EXPECT_EQ(http.GetDocument(server.Url("/2")), "ok");
        http.CloseConnection();
        EXPECT_EQ(server.ConnectionCount(), c.connections);
        EXPECT_EQ(server.Requests().size(), 2u);
    }
}

TEST(RequestCycle, AnotherHostClosesTheKeptConnectionFirst) {
    TLoopbackServer server;
    server.Serve({kOk}, true);
    server.Serve({kOk}, true);
    TIdHTTP http;
    std::vector<std::string> statuses;
    http.OnStatus = [&](TObject *, TIdStatus, const std::string &text) {
        statuses.push_back(text);
    };
    http.GetDocument(server.Url("/"));
    // The messages of the first connect are dropped, so that the indexes below count from the
    // start of the second request. The old connection must be closed before anything is reported
    // about the new one.
    statuses.clear();
    // The same server under another name is another host to the client.
    http.GetDocument("http://localhost:" + std::to_string(server.Port()) + "/");
    EXPECT_EQ(server.ConnectionCount(), 2);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "Disconnecting.");
    EXPECT_EQ(statuses[1], "Disconnected.");
    EXPECT_NE(server.Requests().at(1).find("\r\nHost: localhost:"), std::string::npos);
}

TEST(RequestCycle, EmptyBodyGivesTheEmptyText) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, true);
    TIdHTTP http;
    EXPECT_EQ(http.GetDocument(server.Url("/")), "");
    EXPECT_EQ(http.StatusLine(), "HTTP/1.1 200 OK");
    // The header block holds neither the status line nor the empty line that ends the head.
    EXPECT_EQ(http.Response().HeaderBlock().AllText(), "Content-Length: 0\r\n");
}

TEST(RequestCycle, AnswerWhoseHeadEndsWithACloseIsAnUndefinedSituation) {
    TLoopbackServer server;
    // The handler returns without sending the empty line that ends a head. The client is left with
    // a 200 and a closed connection, the case for which DecideNextStep gives nsUndecided. The
    // header that did arrive can still be read afterwards.
    server.Then([](TServerConnection &c) {
        c.ReadRequest();
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n");
    });
    TIdHTTP http;
    EXPECT_EQ(MessageOf<EIdException>([&] { http.GetDocument(server.Url("/")); }),
              "Undefined situation");
    EXPECT_EQ(http.Response().HeaderBlock().AllText(), "Content-Length: 5\r\n");
}

TEST(RequestCycle, ProxyGetsTheAbsoluteFormAndItsCredentialsOnly) {
    TLoopbackServer proxy;
    proxy.Serve({kOk, kOk}, true);
    TLoopbackServer origin;
    origin.Serve({kOk}, true);
    TIdHTTP http;
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(proxy.Port());
    http.ProxyParams().BasicAuthentication = true;
    http.ProxyParams().ProxyUsername = "puser";
    http.ProxyParams().ProxyPassword = "ppass";
    EXPECT_EQ(http.GetDocument("http://origin.invalid/dir/page?x=1"), "ok");
    EXPECT_EQ(http.GetDocument("http://origin.invalid:8080/other"), "ok");
    const auto viaProxy = proxy.Requests();
    ASSERT_EQ(viaProxy.size(), 2u);
    // The whole request is compared, so a change in the order or the default value of any header
    // shows up here. The request line names port 80 while Host leaves it out. The credentials are
    // the Base64 form of the user name, a colon and the password.
    EXPECT_EQ(viaProxy[0], "GET http://origin.invalid:80/dir/page?x=1 HTTP/1.1\r\n"
                           "Content-Type: text/html\r\n"
                           "Host: origin.invalid\r\n"
                           "Accept: text/html, */*\r\n"
                           "User-Agent: Mozilla/3.0 (compatible; Orva Library)\r\n"
                           "Proxy-Authorization: Basic cHVzZXI6cHBhc3M=\r\n"
                           "\r\n");
    EXPECT_EQ(RequestLine(viaProxy[1]), "GET http://origin.invalid:8080/other HTTP/1.1");
    EXPECT_NE(viaProxy[1].find("\r\nHost: origin.invalid:8080\r\n"), std::string::npos);
    // The two URLs name different origin ports, but the connection belongs to the proxy's address,
    // which stayed the same, so it is used again.
    EXPECT_EQ(proxy.ConnectionCount(), 1);

    // Without a proxy the same client sends no proxy credentials.
    http.ProxyParams().SetProxyServer("");
    // The proxy's user name, password and BasicAuthentication are still set. Only the route has
    // changed, and that alone must keep the credentials from the origin and bring back the short
    // form of the request line.
    EXPECT_EQ(http.GetDocument(origin.Url("/direct")), "ok");
    ASSERT_EQ(origin.Requests().size(), 1u);
    EXPECT_EQ(origin.Requests()[0].find("Proxy-Authorization"), std::string::npos);
    EXPECT_EQ(RequestLine(origin.Requests()[0]), "GET /direct HTTP/1.1");
}

TEST(RequestCycle, TunnelForHttpsSendsConnectAndStopsWithoutSecureTransport) {
    TLoopbackServer proxy;
    proxy.Serve({"HTTP/1.1 200 Connection established\r\n\r\n"}, true);
    TIdHTTP http;
    http.Request().UserAgent = "Agent";
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(proxy.Port());
    // No secure transport is set on this client. The failure comes only after the proxy has agreed
    // to the tunnel, which is why the CONNECT below is still recorded.
    EXPECT_EQ(MessageOf<EIdIOHandlerPropInvalid>(
                  [&] { http.GetDocument("https://secure.invalid/page"); }),
              "IOHandler value is not valid");
    http.CloseConnection();
    ASSERT_TRUE(proxy.WaitIdle());
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // CONNECT names just the host and port; the path /page must not reach the proxy. The port 443
    // comes from the https scheme, and the User-Agent is the one set on the request.
    EXPECT_EQ(proxy.Requests()[0], "CONNECT secure.invalid:443 HTTP/1.1\r\n"
                                   "Content-Type: text/html\r\n"
                                   "Pragma: no-cache\r\n"
                                   "Proxy-Connection: keep-alive\r\n"
                                   "Host: secure.invalid:443\r\n"
                                   "Accept: text/html, */*\r\n"
                                   "User-Agent: Agent\r\n"
                                   "\r\n");
}

TEST(RequestCycle, TunnelRefusedByTheProxyFailsWithItsCode) {
    TLoopbackServer proxy;
    proxy.Serve({Answer("HTTP/1.1 403 Forbidden", "no")}, true);
    TIdHTTP http;
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(proxy.Port());
    // A refusal by the proxy surfaces like one by an origin server, with the code, the status line
    // and the body of the proxy's answer.
    const TRefusal r = CatchRefusal([&] { http.GetDocument("https://secure.invalid/"); });
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, 403);
    EXPECT_EQ(r.Message, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(r.ErrorBody, "no");
}

TEST(RequestCycle, TunnelNeverAsksTheProxyWithoutEnd) {
    const std::string redirect =
        "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n";
    const char *kNoSecureTransport = "EIdIOHandlerPropInvalid: IOHandler value is not valid";
    const char *kFound = "EIdHTTPProtocolException 302: HTTP/1.1 302 Found";
    struct Case {
        const char *name;
        std::string answer;
        bool handleRedirects;
        bool handledByEvent;
        // CONNECT requests the proxy read. With RedirectMaximum at 3 the third 302 is the one that
        // raises, so the count is 3 and not 4.
        size_t requests;
        std::string failure;
    } cases[] = {
        // Any 2xx to CONNECT opens the tunnel, which needs a secure transport.
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", false, false, 1, kNoSecureTransport},
        {"201 with a length", Answer("HTTP/1.1 201 Created", "x"), false, false, 1,
         kNoSecureTransport},
        {"redirects followed up to the limit", redirect, true, false, 3, kFound},
        {"redirect the event handles without following", redirect, false, true, 1, kFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer proxy;
        // The proxy gives the same answer to every request until the client closes and ReadRequest
        // returns an empty text. Nothing on this side ends the exchange, so the limit has to come
        // from the client.
        proxy.Then([&](TServerConnection &connection) {
            for (std::string request; !(request = connection.ReadRequest()).empty();) {
                proxy.Record(request);
                connection.Send(c.answer);
            }
        });
        TIdHTTP http;
        http.HandleRedirects = c.handleRedirects;
        http.RedirectMaximum = 3;
        // The handler accepts the redirect while HandleRedirects is off. For an ordinary request
        // that makes the 302 the answer, but a 302 opens no tunnel, so here the call must still
        // fail.
        if (c.handledByEvent)
            http.OnRedirect = [](TObject *, std::string &, int32_t &, bool &handled,
                                 TIdHTTPMethod &) { handled = true; };
        http.ProxyParams().SetProxyServer("127.0.0.1");
        http.ProxyParams().SetProxyPort(proxy.Port());
        EXPECT_EQ(FailureOf([&] { http.GetDocument("https://secure.invalid/"); }), c.failure);
        // The connection carried no tunnel and is not used again.
        EXPECT_FALSE(http.IsConnected());
        ASSERT_TRUE(proxy.WaitIdle());
        EXPECT_EQ(proxy.Requests().size(), c.requests);
    }
}

TEST(RequestCycle, BytesTheServerSendsUnaskedAreNeverReadAsTheNextAnswer) {
    TLoopbackServer server;
    std::promise<void> junkSent;
    server.Then([&](TServerConnection &c) {
        c.ReadRequest();
        c.Send(kOk);
        // The order matters: bytes sent any earlier could arrive together with the first answer,
        // and the test needs them to come while the connection is idle.
        server.WaitRelease(); // until the client has read its answer
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfake");
        junkSent.set_value();
        // The server keeps its end open, so a close cannot be the reason for the new connection.
        // Only the unasked bytes can be.
        c.WaitForPeerClose();
    });
    server.Serve({Answer("HTTP/1.1 200 OK", "real")}, true);
    TIdHTTP http;
    EXPECT_EQ(http.GetDocument(server.Url("/")), "ok");
    server.Release();
    // On loopback the bytes are in the client's receive queue once sent.
    ASSERT_EQ(junkSent.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Reading the old connection would give "fake". The client has to notice the waiting bytes
    // before it sends, and go to a new connection.
    EXPECT_EQ(http.GetDocument(server.Url("/")), "real");
    EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST(RequestCycle, KeptConnectionClosedByTheServerMeanwhileIsReplaced) {
    TLoopbackServer server;
    std::promise<void> closed;
    server.Then([&](TServerConnection &c) {
        server.Record(c.ReadRequest());
        c.Send(kOk);
        server.WaitRelease();
        c.Close();
        closed.set_value();
    });
    server.Serve({Answer("HTTP/1.1 200 OK", "again")}, true);
    TIdHTTP http;
    EXPECT_EQ(http.GetDocument(server.Url("/")), "ok");
    // This has to be checked before Release: it shows that the client did keep the connection, so
    // the second one below is a replacement and not the normal course.
    EXPECT_TRUE(http.IsConnected());
    server.Release();
    // The second request may start only once the close has happened. Otherwise it could go out on
    // the old connection and be lost there, which is a different case.
    ASSERT_EQ(closed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(http.GetDocument(server.Url("/")), "again");
    EXPECT_EQ(server.ConnectionCount(), 2);
}

// RFC 9112 9.3.1: a server may close an idle kept connection just as the next
// request goes out on it. A request that got no byte of an answer is sent
// once more on a new connection when its method is idempotent; anything else
// fails as the connection left it.
TEST(RequestCycle, RequestLostWithAKeptConnectionIsSentOnceMoreWhenItMayBe) {
    const std::string kClosed = "EIdConnClosedGracefully: Connection Closed Gracefully.";
    // What the first connection does with the request under test.
    enum TEnd {
        enCloseBeforeSend, // closes once its first answer is read, before the request
        enClose,           // reads it and closes
        enReset,           // reads it and resets
        enPieceOfStatus,   // reads it, sends a piece of a status line, closes
        enHalfAnswer       // reads it, sends the head and half the body, closes
    };
    struct Case {
        const char *name;
        TIdHTTPMethod verb;
        TEnd end;
        std::string outcome;
        int connections;      // accepted by the server in all
        // The count includes the request that sets up the kept connection, unless fresh is set.
        // "Closed after the send" gives 3: the first one, the lost one and the one sent again.
        // With enCloseBeforeSend it is 2, because the close is noticed before anything is sent.
        size_t requests;      // read by the server in all
        int connects;         // "Connected." shown during the request under test
        bool fresh = false;   // the request under test is the first, on a new connection
        bool newDies = false; // the new connection reads the request and closes too
    } cases[] = {
        {"closed before the send: a new connection", hmGet, enCloseBeforeSend, "body again", 2, 2,
         1},
        {"closed after the send: sent again", hmGet, enClose, "body again", 2, 3, 1},
        {"reset after the send: sent again", hmGet, enReset, "body again", 2, 3, 1},
        {"HEAD closed after the send: sent again", hmHead, enClose, "body ", 2, 3, 1},
        {"PUT closed after the send: sent again with its body", hmPut, enClose, "body again", 2, 3,
         1},
        {"a piece of a status line, then a close: no resend", hmGet, enPieceOfStatus, kClosed, 1, 2,
         0},
        {"half an answer, then a close: no resend", hmGet, enHalfAnswer, kClosed, 1, 2, 0},
        {"POST closed after the send: no resend", hmPost, enClose, kClosed, 1, 2, 0},
        {"the new connection closes too: no second resend", hmGet, enClose, kClosed, 2, 3, 1, false,
         true},
        {"a connection opened for the request closes: no resend", hmGet, enClose, kClosed, 1, 1, 1,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        std::promise<void> closed;
        server.Then([&](TServerConnection &con) {
            // A kept connection needs one finished exchange first. In the fresh row this is left
            // out, so the request under test is the first thing the server reads.
            if (!c.fresh) {
                server.Record(con.ReadRequest());
                con.Send(kOk);
            }
            if (c.end == enCloseBeforeSend) {
                server.WaitRelease();
                con.Close();
                closed.set_value();
                return;
            }
            server.Record(con.ReadRequest());
            if (c.end == enReset) {
                con.Reset();
                return;
            }
            if (c.end == enPieceOfStatus)
                con.Send("HTTP/1.1 20");
            else if (c.end == enHalfAnswer)
                con.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello");
            con.Close();
        });
        // Used only when the client opens a second connection. It records before it answers or
        // gives up, so a resend is counted even when newDies ends that connection without an
        // answer.
        server.Then([&](TServerConnection &con) {
            server.Record(con.ReadRequest());
            if (c.newDies)
                return;
            con.Send(Answer("HTTP/1.1 200 OK", "again"));
            con.WaitForPeerClose();
        });
        TIdHTTP http;
        std::vector<std::string> statuses;
        http.OnStatus = [&](TObject *, TIdStatus, const std::string &text) {
            statuses.push_back(text);
        };
        if (!c.fresh) {
            ASSERT_EQ(http.GetDocument(server.Url("/first")), "ok");
            ASSERT_TRUE(http.IsConnected());
        }
        if (c.end == enCloseBeforeSend) {
            server.Release();
            ASSERT_EQ(closed.get_future().wait_for(std::chrono::seconds(10)),
                      std::future_status::ready);
        }
        // Drops the "Connected." of the setup request, so that the count below covers the request
        // under test alone: 1 for a resend, 0 when the kept connection was the only one.
        statuses.clear();
        TMemoryStream source;
        source.WriteBuffer("data", 4);
        // The body stream lives inside the call. When the request fails, what had arrived is gone
        // with it, so the half answer gives the failure text and not "hello". For HEAD the stream
        // stays empty although the server sends "again", which leaves just "body ".
        EXPECT_EQ(Outcome([&] {
                      TMemoryStream body;
                      http.ExecuteRequest(c.verb, server.Url("/second"), &source, &body);
                      return std::string(body.Memory(), static_cast<size_t>(body.Size()));
                  }),
                  c.outcome);
        http.CloseConnection();
        EXPECT_EQ(server.ConnectionCount(), c.connections);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Connected."), c.connects);
        // In the rows with one connection the second handler never gets a client, so there is no
        // finish of it to wait for.
        if (c.connections == 2) {
            ASSERT_TRUE(server.WaitIdle());
        }
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        // Every request under test is the same request, body and all.
        for (size_t i = c.fresh ? 0 : 1; i < requests.size(); ++i)
            EXPECT_EQ(requests[i], requests.back());
        // The resend must carry the source from its beginning. If it went on from where the lost
        // request stopped reading, the body would be missing here.
        if (c.verb == hmPut) {
            EXPECT_TRUE(requests.back().ends_with("\r\n\r\ndata"));
        }
    }
}

TEST(RequestCycle, TimingHasTheStepsOfTheCycleInOrder) {
    TLoopbackServer server;
    server.Serve({kOk, kOk}, true);
    TIdHTTP http;
    ASSERT_EQ(http.GetDocument(server.Url("/")), "ok");
    // This is a copy, because the values are still needed after the next request has replaced the
    // client's timing. The later one can be a reference.
    const TIdRequestTiming first = http.Timing();
    const TIdConnectTiming &c = first.Connect;
    // Each stamp may be unset, so its presence is asserted before it is dereferenced below. The
    // comparisons allow equal values, since two steps can fall on the same clock reading.
    ASSERT_TRUE(c.ResolveStart && c.ResolveEnd && c.ConnectStart && c.ConnectEnd);
    ASSERT_TRUE(first.RequestSent && first.FirstByte);
    EXPECT_LE(first.Start, *c.ResolveStart);
    EXPECT_LE(*c.ResolveStart, *c.ResolveEnd);
    EXPECT_LE(*c.ResolveEnd, *c.ConnectStart);
    EXPECT_LE(*c.ConnectStart, *c.ConnectEnd);
    EXPECT_LE(*c.ConnectEnd, *first.RequestSent);
    EXPECT_LE(*first.RequestSent, *first.FirstByte);
    EXPECT_FALSE(c.TLSStart || c.TLSEnd);

    // The kept connection carries the next cycle: it opens none.
    ASSERT_EQ(http.GetDocument(server.Url("/")), "ok");
    const TIdRequestTiming &second = http.Timing();
    // Neither the first nor the last stamp of connecting may be set: values left over from the
    // first cycle would look like a connect that never took place.
    EXPECT_FALSE(second.Connect.ResolveStart || second.Connect.ConnectEnd);
    ASSERT_TRUE(second.RequestSent && second.FirstByte);
    EXPECT_LE(*first.FirstByte, second.Start);
    EXPECT_LE(second.Start, *second.RequestSent);
    EXPECT_LE(*second.RequestSent, *second.FirstByte);
}
