/*
 * Connects a TIdIOHandlerSocket to local ports and checks the status texts, the endpoint data and
 * the exceptions that come back. The fixture's Connect opens the handler and connects it, while
 * OnStatus collects each text in Statuses, so a test can see which steps were reached and in what
 * order. Several tests connect more than once and call CloseIO in between, so the handler must be
 * reusable after a close and after a failed connect. Timeouts matter because they decide whether
 * the connect runs on the calling thread or on a separate one.
 */
#include "sockets/io_handler_socket.h"

#include "support/exception_text.h"
#include "support/failing_ports.h"
#include "support/loopback_server.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Statuses is not cleared between connects, so a test that compares the whole list after a second
// connect has to clear it first.
class IOHandlerTest : public ::testing::Test {
protected:
    IOHandlerTest() {
        Handler.OnStatus = [this](TObject *sender, TIdStatus, const std::string &text) {
            EXPECT_EQ(sender, &Handler);
            Statuses.push_back(text);
        };
    }

    void Connect(const std::string &host, int32_t port, int32_t timeout = 0) {
        Handler.OpenIO();
        // A timeout of 0 is the default here and connects on the calling thread.
        Handler.ConnectTo(host, port, "", 0, 0, 0, timeout);
    }

    TLoopbackServer Server; // outlives Handler, whose socket closes first
    TIdIOHandlerSocket Handler;
    std::vector<std::string> Statuses;
};

TEST_F(IOHandlerTest, StatusForDottedAndNamedHosts) {
    TLoopbackServer &server = Server;
    server.Then([](TServerConnection &c) { c.WaitForPeerClose(); });
    server.Then([](TServerConnection &c) { c.WaitForPeerClose(); });

    Connect("127.0.0.1", server.Port());
    EXPECT_TRUE(Handler.IsOpen());
    EXPECT_EQ(Statuses, std::vector<std::string>{"Connecting to 127.0.0.1."});
    // The first server handler waits for this close, so it must come before the second connect is
    // served.
    Handler.CloseIO();

    Statuses.clear();
    Connect("LocalHost", server.Port());
    // A name adds a resolving step before the connect, and the connecting text shows the resolved
    // address, not the name as given. The dotted host above skips that step.
    EXPECT_EQ(Statuses, (std::vector<std::string>{"Resolving hostname LocalHost.",
                                                  "Connecting to 127.0.0.1."}));
    EXPECT_EQ(Handler.Endpoint()->RemoteAddress, "127.0.0.1");
    EXPECT_EQ(Handler.Endpoint()->RemotePort, server.Port());
}

TEST_F(IOHandlerTest, NagleOffSetsNoDelay) {
    TLoopbackServer &server = Server;
    server.Then([](TServerConnection &c) { c.WaitForPeerClose(); });
    server.Then([](TServerConnection &c) { c.WaitForPeerClose(); });
    auto noDelay = [this] {
        int value = -1;
        socklen_t len = sizeof value;
        ::getsockopt(Handler.Endpoint()->OsHandle(), IPPROTO_TCP, TCP_NODELAY, &value, &len);
        return value;
    };
    Connect("127.0.0.1", server.Port());
    EXPECT_EQ(noDelay(), 0);
    Handler.CloseIO();
    // Changed while the handler is closed, so that the next connect applies it to a new socket.
    Handler.UseNagle = false;
    Connect("127.0.0.1", server.Port());
    // A set socket option may read back as any nonzero value, so the check does not ask for 1.
    EXPECT_NE(noDelay(), 0);
}

TEST_F(IOHandlerTest, FailedConnects) {
    // On the connect thread the socket error comes back as an
    // EIdConnectException with the same text.
    const char *direct = "EIdSocketError 10061: Socket Error # 10061\r\nConnection refused.";
    const char *thread = "EIdConnectException: Socket Error # 10061\r\nConnection refused.";
    struct Case {
        const char *name;
        int32_t timeout;
        const char *failure;
    };
    // Timeouts 0 and -1 connect directly and keep the exception class and code. Both 2000 and -2
    // go through the connect thread, where only the text survives under another class.
    const Case cases[] = {{"direct", 0, direct},
                          {"default", -1, direct},
                          {"limited", 2000, thread},
                          {"unlimited thread", -2, thread}};
    TRefusingPort refusing;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf([&] { Connect("127.0.0.1", refusing.Port(), c.timeout); }), c.failure);
        // A failed connect is closed as well, so that each case opens the handler afresh.
        Handler.CloseIO();
    }

    EXPECT_EQ(FailureOf([&] { Connect("nowhere.invalid", refusing.Port()); }),
              "EIdSocketError 11001: Socket Error # 11001\r\nHost not found.");
    // The list still holds the texts of the earlier cases, so only the last one is compared. It
    // shows that the lookup failed before any connecting step was reported.
    EXPECT_EQ(Statuses.back(), "Resolving hostname nowhere.invalid.");
}

TEST_F(IOHandlerTest, ThreadConnectSucceeds) {
    TLoopbackServer &server = Server;
    server.Then([](TServerConnection &c) {
        c.Send("hi");
        c.WaitForPeerClose();
    });
    Connect("127.0.0.1", server.Port(), 5000);
    ASSERT_TRUE(Handler.IsOpen());
    EXPECT_EQ(Handler.Endpoint()->RemotePort, server.Port());
    ASSERT_TRUE(Handler.WaitReadable(5000));
    char buffer[8];
    // The buffer has room for 8 bytes but 2 come back: the call returns what has arrived and does
    // not wait to fill the buffer.
    EXPECT_EQ(Handler.ReceiveSome(buffer, sizeof buffer), 2);
}

TEST_F(IOHandlerTest, ConnectTimesOutOnAPortThatNeverAnswers) {
    TUnansweredPort silent;
    const auto start = Clock::now();
    EXPECT_EQ(MessageOf<EIdConnectTimeout>([&] { Connect("127.0.0.1", silent.Port(), 300); }),
              "Connect timed out.");
    const auto took = Clock::now() - start;
    // The limit is 300 ms; the 10 ms of slack allows for timer rounding. The upper bound is wide
    // so that a busy machine does not fail the test.
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::seconds(5));
    // The socket is closed; the connect thread ended before the exception left
    // (ConnectTo freed it, which waits for it).
    EXPECT_FALSE(Handler.IsOpen());
}

// Reading and sending raise one class and waiting raises another, so callers that catch these must
// expect both. The same holds before the first open and after CloseIO.
TEST_F(IOHandlerTest, NoSocketMeansDisconnected) {
    char c;
    EXPECT_EQ(MessageOf<EIdClosedSocket>([&] { Handler.ReceiveSome(&c, 1); }), "Disconnected.");
    EXPECT_EQ(MessageOf<EIdClosedSocket>([&] { Handler.SendSome(&c, 1); }), "Disconnected.");
    EXPECT_THROW(Handler.WaitReadable(0), EIdConnClosedGracefully);

    TLoopbackServer &server = Server;
    server.Then([](TServerConnection &c) { c.WaitForPeerClose(); });
    Connect("127.0.0.1", server.Port());
    Handler.CloseIO();
    EXPECT_THROW(Handler.ReceiveSome(&c, 1), EIdClosedSocket);
    EXPECT_THROW(Handler.WaitReadable(0), EIdConnClosedGracefully);
}

// A listener on [::1] whose connections queue unaccepted: a connect
// completes against the queue.
class TIPv6Listener {
public:
    TIPv6Listener() {
        FFd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        socklen_t len = sizeof addr;
        // The address is bound with port 0, so the system picks a free port and getsockname writes
        // it back into addr. Port stays 0 if any step fails, which the test checks before it
        // connects.
        if (FFd >= 0 && ::bind(FFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
            ::listen(FFd, 4) == 0 &&
            ::getsockname(FFd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            Port = ntohs(addr.sin6_port);
    }
    ~TIPv6Listener() {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Port = 0;

private:
    int FFd = -1;
};

TEST_F(IOHandlerTest, IPv6LiteralsConnectAndShowTheAddressAsText) {
    if (!IPv6LoopbackAvailable())
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    TIPv6Listener listener;
    ASSERT_NE(listener.Port, 0);
    for (const char *host : {"::1", "[::1]"}) {
        // Two spellings with two timeouts make four connects. Nothing accepts them, so they stay
        // in the listener's queue even after the client closes; adding cases may need a larger
        // backlog than 4.
        for (int32_t timeout : {0, 2000}) {
            SCOPED_TRACE(std::string(host) + " " + std::to_string(timeout));
            Statuses.clear();
            Connect(host, listener.Port, timeout);
            EXPECT_TRUE(Handler.IsOpen());
            // The brackets are gone from the text, and a literal address causes no resolving step.
            EXPECT_EQ(Statuses, std::vector<std::string>{"Connecting to ::1."});
            EXPECT_EQ(Handler.Endpoint()->RemoteAddress, "::1");
            EXPECT_EQ(Handler.Endpoint()->RemotePort, listener.Port);
            EXPECT_EQ(Handler.Endpoint()->IP, "::1");
            Handler.CloseIO();
        }
    }
}

// A stack whose names all resolve to ::1 first, then 127.0.0.1.
class TTwoAddressStack : public TIdStackPosix {
public:
    std::vector<std::string> LookupHostAddresses(const std::string &) override {
        return {"::1", "127.0.0.1"};
    }
};

TEST_F(IOHandlerTest, EachAddressIsTriedInTurnUntilOneConnects) {
    Server.Then([](TServerConnection &c) { c.WaitForPeerClose(); });
    // Moved out rather than destroyed, because Handler is still alive and goes on using the shared
    // stack after this test body.
    std::unique_ptr<TIdStack> saved = std::move(StackInstance);
    StackInstance = std::make_unique<TTwoAddressStack>();
    // Puts the saved stack back however the test body ends. It is declared after saved, so it is
    // destroyed first and the reference is still valid.
    struct TRestore {
        std::unique_ptr<TIdStack> &Saved;
        ~TRestore() { StackInstance = std::move(Saved); }
    } restore{saved};
    // Nothing listens on ::1 at the server's port: refused, then the next.
    Connect("two.test", Server.Port());
    EXPECT_TRUE(Handler.IsOpen());
    EXPECT_EQ(Statuses,
              (std::vector<std::string>{"Resolving hostname two.test.", "Connecting to ::1.",
                                        "Connecting to 127.0.0.1."}));
    EXPECT_EQ(Handler.Endpoint()->RemoteAddress, "127.0.0.1");
    Handler.CloseIO();
}

TEST(SocksInfo, DefaultsAndOwnership) {
    TIdIOHandlerSocket handler;
    TIdSocksInfo &own = handler.SocksInfo();
    EXPECT_EQ(own.Version, svNoSocks);
    EXPECT_EQ(own.Port, 1080);
    EXPECT_EQ(own.Authentication, saNoAuthentication);

    TIdSocksInfo loose;
    loose.Port = 1111;
    handler.SetSocksInfo(&loose); // no owner: copied
    // The address is unchanged while the port became 1111, which proves a copy into the handler's
    // own object.
    EXPECT_EQ(&handler.SocksInfo(), &own);
    EXPECT_EQ(own.Port, 1111);

    TIdComponent owner;
    auto *owned = new TIdSocksInfo(&owner); // freed by its owner
    owned->Port = 2222;
    handler.SetSocksInfo(owned);
    // An object with an owner is used directly instead, so it stays linked to the handler until it
    // is deleted.
    EXPECT_EQ(&handler.SocksInfo(), owned);
    delete owned; // the transport is told and forgets it: new defaults next time
    EXPECT_EQ(handler.SocksInfo().Port, 1080);
}

} // namespace
