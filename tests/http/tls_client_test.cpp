// The client over the secure transport: scripted TLS servers, a scripted
// proxy, and the Debian nginx with ssl.

#include "cookies/cookie_manager.h"
#include "core/stream.h"
#include "http_test_support.h"
#include "sockets/ssl_io_handler_socket.h"
#include "support/nginx_server.h"
#include "support/test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Takes bytes and keeps only their count and the last few.
class TSinkStream : public TStream {
public:
    // Nothing can be read back: the return of 0 is the end of the data for a reader.
    int64_t Read(void *, int64_t) override { return 0; }
    // The full count is returned although at most 16 bytes are kept, so the writer sees each block
    // as taken whole and a 100 MiB body needs no buffer of its size.
    int64_t Write(const void *buffer, int64_t count) override {
        FSize += count;
        const auto *bytes = static_cast<const char *>(buffer);
        // A block over 16 bytes gives only its own last 16. A shorter one is appended whole, so
        // with 16 bytes held and 5 arriving Tail grows to 21, and the next step cuts the oldest 5.
        Tail.append(bytes + (count > 16 ? count - 16 : 0), count > 16 ? 16 : count);
        if (Tail.size() > 16)
            Tail.erase(0, Tail.size() - 16);
        return count;
    }
    // Offset and origin are ignored; the position is the number of bytes counted so far.
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    int64_t Size() override { return FSize; }
    // Changes the count alone. Tail stays, and later writes add to the new count.
    void SetSize(int64_t size) override { FSize = size; }
    std::string Tail;

private:
    int64_t FSize = 0;
};

// valgrind runs a program with its preload library; big transfers there
// take minutes, so they are left to the other runs.
bool UnderValgrind() {
    const char *preload = std::getenv("LD_PRELOAD");
    // getenv gives null when the variable is unset, and a std::string must not be built from null,
    // so the pointer is tested first.
    return preload && std::string(preload).find("vgpreload") != std::string::npos;
}

std::string HttpsUrl(int port, const std::string &path = "/",
                     const std::string &host = "localhost") {
    return "https://" + host + ":" + std::to_string(port) + path;
}

// Gives each test its own client, transport and loopback server. Members are destroyed in reverse
// order, so the client goes first, then the transport, then the server.
class TlsClientTest : public ::testing::Test {
protected:
    TlsClientTest() {
        // The server certificates are checked against this file, so it is set before the first
        // handshake.
        Transport.CAFile = Certs.CAFile;
        http.SetIOHandler(&Transport);
        http.OnStatus = [this](TObject *, TIdStatus, const std::string &text) {
            Statuses.push_back(text);
        };
        // Must follow the assignment above, since it takes what http.OnStatus holds at that
        // moment. Messages of both objects then land in one list, in the order they are raised.
        Transport.OnStatus = http.OnStatus;
    }
    // The body runs before any member is destroyed, so the client lets go of the transport while
    // both still exist.
    ~TlsClientTest() override { http.SetIOHandler(nullptr); }

    const TTestCertificates &Certs = TTestCertificates::Get();
    TLoopbackServer Server;
    TIdSSLIOHandlerSocket Transport; // outlives the client's use of it
    TIdHTTP http;
    std::vector<std::string> Statuses;
};

TEST_F(TlsClientTest, HttpsGoesOverTlsAndHttpStaysPlainOnTheSameClient) {
    TLoopbackServer plain;
    std::string secureRequest;
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, Certs.Valid);
        // When the handshake fails the script just ends; the test then fails on the outcome the
        // client reports.
        if (!tls.Accept())
            return;
        secureRequest = tls.ReadRequest();
        tls.Send(Answer("HTTP/1.1 200 OK", "secret",
                        "Set-Cookie: s=1; Path=/; Secure\r\nSet-Cookie: p=1; Path=/\r\n"));
        // Both requests are gathered in one string. The client has no cookies on the first, so a
        // Cookie line found below comes from the second.
        secureRequest += tls.ReadRequest();
        tls.Send(Answer("HTTP/1.1 200 OK", "again"));
        c.WaitForPeerClose();
    });
    plain.Serve({Answer("HTTP/1.1 200 OK", "plain")});

    EXPECT_EQ(Outcome([&] { return http.GetDocument(HttpsUrl(Server.Port())); }), "body secret");
    EXPECT_EQ(Outcome([&] { return http.GetDocument(HttpsUrl(Server.Port(), "/2")); }),
              "body again");
    // Turning to another server makes the client leave the TLS connection, which lets the script
    // above get past WaitForPeerClose.
    EXPECT_EQ(Outcome([&] {
                  return http.GetDocument("http://localhost:" + std::to_string(plain.Port()) + "/");
              }),
              "body plain");
    // The scripts fill secureRequest and the request list while the client runs, so these are read
    // only once both servers are done.
    ASSERT_TRUE(Server.WaitIdle());
    ASSERT_TRUE(plain.WaitIdle());
    // One connection carried both secure requests; the secure cookie went
    // back over it, and never over plain http.
    EXPECT_EQ(Server.ConnectionCount(), 1);
    EXPECT_NE(secureRequest.find("GET /2 HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(secureRequest.find("Host: localhost:" + std::to_string(Server.Port())),
              std::string::npos);
    // The order is fixed too: s was set first, yet p is sent first.
    EXPECT_NE(secureRequest.find("Cookie: p=1; s=1\r\n"), std::string::npos) << secureRequest;
    ASSERT_EQ(plain.Requests().size(), 1u);
    EXPECT_NE(plain.Requests()[0].find("Cookie: p=1\r\n"), std::string::npos);
    EXPECT_EQ(plain.Requests()[0].find("s=1"), std::string::npos);
    // The whole text is compared, so this holds only while both ends settle on this protocol
    // version and cipher.
    EXPECT_NE(std::find(Statuses.begin(), Statuses.end(),
                        "Secure connection: TLSv1.3, TLS_AES_256_GCM_SHA384."),
              Statuses.end());
}

TEST_F(TlsClientTest, TimingHasTheHandshakeBetweenTheConnectAndTheRequest) {
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, Certs.Valid);
        if (!tls.Accept())
            return;
        tls.ReadRequest();
        tls.Send(Answer("HTTP/1.1 200 OK", "secret"));
        c.WaitForPeerClose();
    });
    EXPECT_EQ(Outcome([&] { return http.GetDocument(HttpsUrl(Server.Port())); }), "body secret");
    const TIdRequestTiming &t = http.Timing();
    const TIdConnectTiming &c = t.Connect;
    // The time marks are optional values. Reading an unset one is undefined, so the test stops
    // here if one is missing.
    ASSERT_TRUE(c.ConnectEnd && c.TLSStart && c.TLSEnd && t.RequestSent && t.FirstByte);
    // Equal times are allowed, because two steps may fall within one tick of the clock.
    EXPECT_LE(*c.ConnectEnd, *c.TLSStart);
    EXPECT_LE(*c.TLSStart, *c.TLSEnd);
    EXPECT_LE(*c.TLSEnd, *t.RequestSent);
    EXPECT_LE(*t.RequestSent, *t.FirstByte);
    // The script is waiting for the client to close.
    http.CloseConnection();
}

TEST_F(TlsClientTest, WithoutTheSecureTransportHttpsIsRefusedAsBefore) {
    // A separate client is needed because the fixture's one already has the transport. The server
    // only lends its port number; no script is queued for it.
    TIdHTTP plainClient;
    EXPECT_EQ(FailureOf([&] { plainClient.GetDocument(HttpsUrl(Server.Port())); }),
              "EIdIOHandlerPropInvalid: IOHandler value is not valid");
}

TEST_F(TlsClientTest, ARejectedCertificateFailsTheRequestAndClosesTheSocket) {
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, Certs.Expired);
        // The result is not looked at: the client breaks off the handshake, and its error is what
        // the test checks.
        tls.Accept();
    });
    EXPECT_EQ(FailureOf([&] { http.GetDocument(HttpsUrl(Server.Port())); }),
              "EIdSSLProtocolReplyError 10: TLS certificate rejected: certificate has expired");
    EXPECT_FALSE(Transport.IsOpen());
    EXPECT_EQ(Statuses.back(), "Disconnected.");
}

// A close without close_notify ends a body read until close, and cuts a
// sized or chunked one short, as a plain close does.
TEST_F(TlsClientTest, CloseWithoutCloseNotify) {
    struct TCase {
        std::string Answer;
        std::string Outcome;
    };
    const std::vector<TCase> cases = {
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close", "body until close"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",
         "EIdConnClosedGracefully: Connection Closed Gracefully."},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nshort\r\n",
         "EIdConnClosedGracefully: Connection Closed Gracefully."},
    };
    // The second row promises 100 bytes and sends 5. The third completes a chunk of 5 but never
    // sends the zero chunk. Only the first row has no stated length, so there the close is the
    // proper end.
    for (const TCase &row : cases) {
        SCOPED_TRACE(row.Answer);
        Server.Then([&](TServerConnection &c) {
            TTlsServerSide tls(c, Certs.Valid);
            if (!tls.Accept())
                return;
            tls.ReadRequest();
            tls.Send(row.Answer);
            c.Close(); // no close_notify
        });
        EXPECT_EQ(Outcome([&] { return http.GetDocument(HttpsUrl(Server.Port())); }), row.Outcome);
        // Each round queues a script on the same server, so the one before has to be finished.
        ASSERT_TRUE(Server.WaitIdle());
    }
}

TEST_F(TlsClientTest, ChunkedBodyInSmallRecords) {
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, Certs.Valid);
        if (!tls.Accept())
            return;
        tls.ReadRequest();
        // E is hexadecimal for 14 and counts the line breaks inside the chunk: " in" is 3, two CR
        // LF are 4, "chunks." is 7.
        const std::string answer =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            "4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\n\r\n";
        // One record per few bytes: lines and chunks split across records.
        for (size_t at = 0; at < answer.size(); at += 3)
            tls.Send(answer.substr(at, 3));
        // The connection stays open, so the client has to end the body at the zero chunk and not
        // at a close.
        c.WaitForPeerClose();
    });
    EXPECT_EQ(Outcome([&] { return http.GetDocument(HttpsUrl(Server.Port())); }),
              "body Wikipedia in\r\n\r\nchunks.");
}

TEST_F(TlsClientTest, ConnectTunnelThroughAProxyCarriesTls) {
    std::string connect, request, sni;
    Server.Then([&](TServerConnection &c) {
        // One script plays both the proxy and the server behind it. The CONNECT exchange is in
        // clear text, and TLS starts on the same socket only after the 200 answer.
        connect = c.ReadRequest();
        c.Send("HTTP/1.1 200 Connection established\r\n\r\n");
        TTlsServerSide tls(c, Certs.Valid);
        if (!tls.Accept())
            return;
        sni = tls.ServerName();
        request = tls.ReadRequest();
        tls.Send(Answer("HTTP/1.1 200 OK", "through the tunnel"));
        c.WaitForPeerClose();
    });
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(Server.Port());
    // The URL names no port, so CONNECT asks for 443, while the socket itself goes to the proxy's
    // port.
    EXPECT_EQ(Outcome([&] { return http.GetDocument("https://localhost/page"); }),
              "body through the tunnel");
    // The script ends only when the client closes, so this comes before WaitIdle.
    http.CloseConnection();
    ASSERT_TRUE(Server.WaitIdle());
    EXPECT_EQ(connect.substr(0, connect.find("\r\n")), "CONNECT localhost:443 HTTP/1.1");
    // The handshake names the target host, not the proxy's address.
    EXPECT_EQ(sni, "localhost");
    // Inside the tunnel the request line has the path alone, as it would without a proxy.
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /page HTTP/1.1");
}

class NginxTls : public TlsClientTest {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the tests can use server
    // without a null check.
    void SetUp() override {
        if (!TNginxServer::Installed())
            GTEST_SKIP() << "nginx is not installed; ./test.sh installs it";
        Ipv6 = IPv6LoopbackAvailable();
        // Both listen lines share one port. The IPv6 line is added only where ::1 exists, as nginx
        // does not start on an address it cannot bind. /conn answers with nginx's serial number of
        // the connection, /host with the Host header it received.
        const std::string directives = std::string(Ipv6 ? "listen [::1]:@PORT@ ssl;\n" : "") +
                                       "listen 127.0.0.1:@PORT@ ssl;\n"
                                       "ssl_certificate " +
                                       Certs.Valid.CertFile +
                                       ";\n"
                                       "ssl_certificate_key " +
                                       Certs.Valid.KeyFile +
                                       ";\n"
                                       "location = /conn { return 200 \"$connection\"; }\n"
                                       "location = /host { return 200 \"$http_host\"; }\n";
        server = std::make_unique<TNginxServer>(
            directives, std::map<std::string, std::string>{{"html/hello.txt", "Hello\n"}});
        ASSERT_TRUE(server->Started()) << server->Error();
    }

    std::unique_ptr<TNginxServer> server;
    bool Ipv6 = false;
};

TEST_F(NginxTls, IPv6LiteralInTheUrl) {
    if (!Ipv6)
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    const std::string authority = "[::1]:" + std::to_string(server->Port());
    // The brackets belong to the URL and the Host header; the address that is connected to, seen
    // in the status below, has none.
    EXPECT_EQ(http.GetDocument("https://" + authority + "/host"), authority);
    EXPECT_NE(std::find(Statuses.begin(), Statuses.end(), "Connecting to ::1."), Statuses.end());
}

TEST_F(NginxTls, KeepAliveReusesTheTlsConnection) {
    const std::string first = http.GetDocument(HttpsUrl(server->Port(), "/conn"));
    EXPECT_EQ(http.GetDocument(HttpsUrl(server->Port(), "/hello.txt")), "Hello\n");
    // The same serial number before and after the file request means that one connection served
    // all three.
    EXPECT_EQ(http.GetDocument(HttpsUrl(server->Port(), "/conn")), first);
    // Another host name on the same port has to work with the same client. Only the body is
    // checked, not which connection carried it.
    EXPECT_EQ(http.GetDocument(HttpsUrl(server->Port(), "/hello.txt", "127.0.0.1")), "Hello\n");
}

TEST_F(NginxTls, LargeSizedBodyArrivesWhole) {
    const int64_t size = UnderValgrind() ? (1 << 20) : (100LL << 20);
    // Growing a file this way fills it with zero bytes after "Hello\n", which is why the last 16
    // bytes are expected to be zeros.
    std::filesystem::resize_file(server->Prefix() + "/html/hello.txt", size);
    TSinkStream sink;
    http.GetToStream(HttpsUrl(server->Port(), "/hello.txt"), sink);
    EXPECT_EQ(sink.Size(), size);
    EXPECT_EQ(sink.Tail, std::string(16, '\0'));
}

} // namespace
