#include "sockets/ssl_io_handler_socket.h"

#include "core/id_exceptions.h"
#include "support/exception_text.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <chrono>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class SSLIOHandlerTest : public ::testing::Test {
protected:
    SSLIOHandlerTest() {
        // Only the text is kept, so a test can compare the whole sequence of messages in order.
        Handler.OnStatus = [this](TObject *, TIdStatus, const std::string &text) {
            Statuses.push_back(text);
        };
        Handler.CAFile = Certs.CAFile;
        // With pass-through off, ConnectTo carries out the TLS handshake too, which is why
        // handshake errors surface from Connect.
        Handler.SetPassThrough(false);
    }

    void Connect(const std::string &host = "localhost", int32_t timeout = 0) {
        Handler.OpenIO();
        Handler.ConnectTo(host, Server.Port(), "", 0, 0, 0, timeout);
    }

    // Everything until the peer ends the stream.
    std::string ReceiveAll() {
        std::string all;
        char block[4096];
        for (;;) {
            const int32_t n = Handler.ReceiveSome(block, sizeof block);
            // Zero is the end of the stream; stopping at negative values as well keeps the cast to
            // size_t below from turning one into a huge length.
            if (n <= 0)
                return all;
            all.append(block, static_cast<size_t>(n));
        }
    }

    const TTestCertificates &Certs = TTestCertificates::Get();
    TLoopbackServer Server; // outlives Handler, whose socket closes first
    TIdSSLIOHandlerSocket Handler;
    std::vector<std::string> Statuses;
};

TEST_F(SSLIOHandlerTest, VerifiedHandshakeWithSniAlpnAndStatus) {
    std::string sni, alpn, request;
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, Certs.Valid);
        if (!tls.Accept())
            return;
        sni = tls.ServerName();
        alpn = tls.Alpn();
        request = tls.ReadRequest();
        tls.Send("hello over tls");
        tls.CloseNotify();
        // Keeps the server's socket open until the test calls CloseIO, so the client's reads end
        // through the close_notify and not through a dropped connection.
        c.WaitForPeerClose();
    });
    Connect("localhost");
    // Comparing the whole list also catches a missing, repeated or reordered message. It pins the
    // negotiated version and cipher as well, so a change in the TLS defaults of either side shows
    // up here.
    EXPECT_EQ(Statuses,
              (std::vector<std::string>{"Resolving hostname localhost.", "Connecting to 127.0.0.1.",
                                        "TLS handshake with localhost.",
                                        "Secure connection: TLSv1.3, TLS_AES_256_GCM_SHA384."}));
    EXPECT_EQ(Handler.AlpnProtocol(), "http/1.1");
    const std::string head = "GET / HTTP/1.1\r\n\r\n";
    EXPECT_EQ(Handler.SendSome(head.data(), static_cast<int32_t>(head.size())),
              static_cast<int32_t>(head.size()));
    EXPECT_EQ(ReceiveAll(), "hello over tls");
    Handler.CloseIO();
    // The handler has finished once this returns, and the lock it shares with the server's thread
    // makes the strings written there visible here.
    ASSERT_TRUE(Server.WaitIdle());
    EXPECT_EQ(sni, "localhost");
    EXPECT_EQ(alpn, "http/1.1");
    EXPECT_EQ(request, head);
}

TEST_F(SSLIOHandlerTest, Tls12IsTakenToo) {
    Server.Then([&](TServerConnection &c) {
        // The extra argument sets the server's protocol version, so the client has to settle for
        // 1.2 although it reaches 1.3 in the test above.
        TTlsServerSide tls(c, Certs.Valid, TLS1_2_VERSION);
        tls.Accept();
        c.WaitForPeerClose();
    });
    Connect("127.0.0.1");
    EXPECT_EQ(Handler.ProtocolVersion(), "TLSv1.2");
    // The cipher is taken from the handler and not spelled out, since only its agreement with the
    // status text matters here.
    EXPECT_EQ(Statuses.back(), "Secure connection: TLSv1.2, " + Handler.CipherName() + ".");
    Handler.CloseIO();
}

TEST_F(SSLIOHandlerTest, AddressLiteralIsCheckedAgainstTheCertificateAndSentNoSni) {
    // A starting value that the handler must overwrite: if the server's handshake fails, the
    // comparison below fails too.
    std::string sni = "unset";
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, Certs.Valid);
        if (tls.Accept())
            sni = tls.ServerName();
        c.WaitForPeerClose();
    });
    Connect("127.0.0.1");
    Handler.CloseIO();
    ASSERT_TRUE(Server.WaitIdle());
    EXPECT_EQ(sni, "");
}

// Each row pairs a server certificate with the host name dialled. The number after the class name
// is OpenSSL's verification result, so the same certificate gives 62 when dialled by name and 64
// when dialled by address.
TEST_F(SSLIOHandlerTest, RejectedCertificatesSayWhy) {
    struct TCase {
        const TTestCertificate *Certificate;
        std::string Host;
        // True leaves the test authority out, so even the valid certificate has no known issuer
        // and fails with 20.
        bool SystemStore;
        std::string Failure;
    };
    const std::vector<TCase> cases = {
        {&Certs.Expired, "localhost", false,
         "EIdSSLProtocolReplyError 10: TLS certificate rejected: certificate has expired"},
        {&Certs.WrongName, "localhost", false,
         "EIdSSLProtocolReplyError 62: TLS certificate rejected: hostname mismatch"},
        {&Certs.WrongName, "127.0.0.1", false,
         "EIdSSLProtocolReplyError 64: TLS certificate rejected: IP address mismatch"},
        {&Certs.SelfSigned, "localhost", false,
         "EIdSSLProtocolReplyError 18: TLS certificate rejected: self-signed certificate"},
        {&Certs.Valid, "localhost", true,
         "EIdSSLProtocolReplyError 20: TLS certificate rejected: unable to get local issuer "
         "certificate"},
    };
    for (const TCase &row : cases) {
        SCOPED_TRACE(row.Certificate->CertFile + " " + row.Host);
        // The lambda refers to the loop's row, so the WaitIdle at the end of each pass must
        // succeed before the next row is taken.
        Server.Then([&](TServerConnection &c) {
            TTlsServerSide tls(c, *row.Certificate);
            tls.Accept();
        });
        Handler.CAFile = row.SystemStore ? "" : Certs.CAFile;
        EXPECT_EQ(FailureOf([&] { Connect(row.Host); }), row.Failure);
        // The same client object serves all rows, so it is closed after each failure before it
        // connects again.
        Handler.CloseIO();
        ASSERT_TRUE(Server.WaitIdle());
    }
}

TEST_F(SSLIOHandlerTest, WithoutVerificationAnyCertificateIsTaken) {
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, Certs.SelfSigned);
        if (tls.Accept())
            tls.Send("ok");
        tls.CloseNotify();
    });
    // Set before Connect, because verification takes place during the handshake. The same
    // certificate is refused with 18 in the test above.
    Handler.VerifyPeer = false;
    Handler.CAFile.clear();
    Connect("localhost");
    EXPECT_EQ(ReceiveAll(), "ok");
}

// Failures other than a rejected certificate carry the code 0, so the text after "TLS handshake
// failed:" is what tells them apart.
TEST_F(SSLIOHandlerTest, HandshakeFailuresSayWhy) {
    struct TCase {
        std::string Name;
        TLoopbackServer::Handler Server;
        std::string Failure;
    };
    const std::vector<TCase> cases = {
        {"TLS 1.0 only",
         [&](TServerConnection &c) {
             TTlsServerSide tls(c, Certs.Valid, TLS1_VERSION);
             tls.Accept();
         },
         "EIdSSLProtocolReplyError 0: TLS handshake failed: tlsv1 alert protocol version"},
        {"plain HTTP on the port",
         [](TServerConnection &c) {
             // A plain HTTP server answers the hello with a 400 in clear.
             char hello[5];
             ::recv(c.Fd(), hello, sizeof hello, MSG_WAITALL);
             // The client reads the first five bytes, "HTTP/", as a TLS record header. The two
             // bytes after the type are then "TT" where a version belongs, hence "wrong version
             // number".
             c.Send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
             // Most of the hello is still unread. Closing now could send a reset that overtakes
             // the answer, so the client is left to close first.
             c.WaitForPeerClose();
         },
         "EIdSSLProtocolReplyError 0: TLS handshake failed: wrong version number"},
        {"closed after the client's hello",
         [](TServerConnection &c) {
             // The whole record is read, so the close is an orderly one.
             unsigned char header[5] = {};
             ::recv(c.Fd(), header, sizeof header, MSG_WAITALL);
             // Bytes 3 and 4 of a record header hold the payload length, high byte first: 0x02
             // 0x00 gives 2 * 256 + 0 = 512 bytes still to read.
             std::string hello((header[3] << 8) | header[4], '\0');
             ::recv(c.Fd(), hello.data(), hello.size(), MSG_WAITALL);
             c.Close();
         },
         "EIdSSLProtocolReplyError 0: TLS handshake failed: unexpected eof while reading"},
    };
    for (const TCase &row : cases) {
        SCOPED_TRACE(row.Name);
        Server.Then(row.Server);
        EXPECT_EQ(FailureOf([&] { Connect(); }), row.Failure);
        Handler.CloseIO();
        ASSERT_TRUE(Server.WaitIdle());
    }
}

TEST_F(SSLIOHandlerTest, UnreadableAuthorityFileSaysWhich) {
    // The server never speaks TLS here; the error comes from the client's own loading of the file.
    Server.Then([&](TServerConnection &c) { c.WaitForPeerClose(); });
    Handler.CAFile = Certs.Folder + "/missing.pem";
    EXPECT_EQ(FailureOf([&] { Connect(); }),
              "EIdSSLProtocolReplyError 0: TLS handshake failed: cannot load the trusted "
              "certificates from " +
                  Handler.CAFile);
    Handler.CloseIO();
}

TEST_F(SSLIOHandlerTest, HandshakeIsBoundByTheConnectTimeOut) {
    Server.Then([&](TServerConnection &c) {
        // The TCP connect succeeds but no handshake byte is ever answered, so only the client's
        // own limit can end the wait.
        Server.WaitRelease();
        c.Close();
    });
    const auto start = Clock::now();
    EXPECT_EQ(FailureOf([&] { Connect("localhost", 200); }),
              "EIdConnectTimeout: Connect timed out.");
    // Far above the 200 ms limit to allow for a slow machine, yet below the 10 seconds after which
    // WaitRelease gives up and the server closes by itself.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    Handler.CloseIO();
    Server.Release();
}

// Bytes OpenSSL has decrypted count as readable without touching the
// socket; records that carry no data (session tickets) do not.
TEST_F(SSLIOHandlerTest, ReadinessCountsDecryptedBytesAndOnlyThem) {
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, Certs.Valid);
        if (!tls.Accept())
            return;
        // Holds "abc" back until the client has sent its request, so nothing but handshake records
        // can arrive during the first wait.
        tls.ReadRequest();
        tls.Send("abc");
        Server.WaitRelease();
        tls.CloseNotify();
        c.WaitForPeerClose();
    });
    Connect();
    // The server's session tickets arrive now; they are no data.
    const auto start = Clock::now();
    EXPECT_FALSE(Handler.WaitReadable(100));
    // Shows that the wait ran its full length and did not end early when the tickets made the
    // socket readable. The 10 ms of slack absorb timer rounding.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));

    const std::string head = "GET / HTTP/1.1\r\n\r\n";
    Handler.SendSome(head.data(), static_cast<int32_t>(head.size()));
    ASSERT_TRUE(Handler.WaitReadable(5000));
    char byte = 0;
    // Taking one byte of the three leaves the other two decrypted, with nothing left on the socket
    // to announce them.
    ASSERT_EQ(Handler.ReceiveSome(&byte, 1), 1);
    EXPECT_EQ(byte, 'a');
    EXPECT_TRUE(Handler.WaitReadable(0)); // "bc" sits inside OpenSSL
    char rest[8];
    EXPECT_EQ(Handler.ReceiveSome(rest, sizeof rest), 2);
    // With all three bytes taken, a zero wait must report nothing, as the server is still held in
    // WaitRelease.
    EXPECT_FALSE(Handler.WaitReadable(0));
    Server.Release();
    EXPECT_TRUE(Handler.WaitReadable(5000)); // the close_notify: an end of stream
    EXPECT_EQ(Handler.ReceiveSome(rest, sizeof rest), 0);
}

} // namespace
