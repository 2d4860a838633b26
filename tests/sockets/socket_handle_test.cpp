#include "sockets/id_component.h"
#include "sockets/socket_handle.h"

#include "support/exception_text.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

class SocketHandleTest : public ::testing::Test {
protected:
    TIdComponent KeepStack;

    // A handle bound (not listening) to `port` on any address, which makes
    // that port "in use" for a later bind.
    std::unique_ptr<TIdSocketHandle> Occupy(int32_t port) {
        auto h = std::make_unique<TIdSocketHandle>();
        h->AcquireHandle(kIdSocketStream, 0);
        h->Port = port;
        if (!h->BindOnce())
            return nullptr;
        return h;
    }

    // Three consecutive ports that were free a moment ago, below the
    // system's range for outgoing connections: a port from that range can
    // be taken by any connect on the machine between the probe and the test.
    int32_t FreeRange() {
        constexpr int32_t kFirst = 20000, kLast = 32000;
        const int32_t start = kFirst + static_cast<int32_t>(::getpid() % 1000) * 3;
        for (int32_t low = start; low + 2 < kLast; low += 3) {
            auto a = Occupy(low), b = Occupy(low + 1), c = Occupy(low + 2);
            if (a && b && c)
                return low;
        }
        ADD_FAILURE() << "no free port range";
        return 0;
    }
};

TEST_F(SocketHandleTest, BindWithoutRangeTakesTheSystemsPort) {
    TIdSocketHandle h;
    h.AcquireHandle(kIdSocketStream, 0);
    h.ClientPortMin = 900; // one limit alone: no range
    h.BindLocal();
    EXPECT_GT(h.Port, 0);
    EXPECT_EQ(h.IP, "0.0.0.0");
}

TEST_F(SocketHandleTest, BindInRangeTriesFromTheTop) {
    const int32_t low = FreeRange();
    ASSERT_NE(low, 0);
    {
        TIdSocketHandle h;
        h.AcquireHandle(kIdSocketStream, 0);
        h.ClientPortMin = low;
        h.ClientPortMax = low + 2;
        h.BindLocal();
        EXPECT_EQ(h.Port, low + 2);
    }
    {
        auto top = Occupy(low + 2);
        ASSERT_TRUE(top);
        TIdSocketHandle h;
        h.AcquireHandle(kIdSocketStream, 0);
        h.ClientPortMin = low;
        h.ClientPortMax = low + 2;
        h.BindLocal();
        EXPECT_EQ(h.Port, low + 1);
    }
    {
        auto a = Occupy(low), b = Occupy(low + 1), c = Occupy(low + 2);
        ASSERT_TRUE(a && b && c);
        TIdSocketHandle h;
        h.AcquireHandle(kIdSocketStream, 0);
        h.ClientPortMin = low;
        h.ClientPortMax = low + 2;
        EXPECT_EQ(MessageOf<EIdCanNotBindPortInRange>([&] { h.BindLocal(); }),
                  "Can not bind in port range (" + std::to_string(low) + " - " +
                      std::to_string(low + 2) + ")");
        EXPECT_EQ(h.Port, low); // the last port tried
    }
}

TEST_F(SocketHandleTest, BindFailures) {
    TIdSocketHandle reversed;
    reversed.AcquireHandle(kIdSocketStream, 0);
    reversed.ClientPortMin = 902;
    reversed.ClientPortMax = 900;
    EXPECT_EQ(MessageOf<EIdInvalidPortRange>([&] { reversed.BindLocal(); }),
              "Invalid Port Range (902 - 900)");
    EXPECT_EQ(reversed.Port, 0); // nothing was bound

    auto used = Occupy(0);
    TIdSocketHandle h;
    h.AcquireHandle(kIdSocketStream, 0);
    h.Port = used->Port;
    EXPECT_EQ(MessageOf<EIdCouldNotBindSocket>([&] { h.BindLocal(); }),
              "Could not bind socket. Address and port are already in use.");
}

TEST_F(SocketHandleTest, ReadinessAndDrop) {
    TLoopbackServer server;
    server.Then([&server](TServerConnection &c) {
        server.WaitRelease();
        c.Send("x");
    });
    TIdSocketHandle h;
    h.AcquireHandle(kIdSocketStream, 0);
    h.BindLocal();
    h.SetRemote("127.0.0.1", server.Port());
    ASSERT_EQ(h.ConnectPeer(kIdAddressFamilyInet), 0);
    EXPECT_EQ(h.RemotePort, server.Port());
    EXPECT_EQ(h.IP, "127.0.0.1"); // the local end in use after the connect

    EXPECT_FALSE(h.IsReadable(0));
    server.Release();
    EXPECT_TRUE(h.IsReadable(kIdTimeoutInfinite));
    char c;
    EXPECT_EQ(h.ReceiveData(&c, 1, 0), 1);
    // The server closes after its handler: an end of stream is readable too.
    EXPECT_TRUE(h.IsReadable(kIdTimeoutInfinite));
    EXPECT_EQ(h.ReceiveData(&c, 1, 0), 0);

    const TIdStackSocketHandle fd = h.OsHandle();
    h.DropHandle();
    h.DropHandle(); // closes once
    EXPECT_FALSE(h.HandleOpen());
    EXPECT_EQ(h.OsHandle(), fd);
    EXPECT_EQ(MessageOf<EIdConnClosedGracefully>([&] { h.IsReadable(0); }),
              "Connection Closed Gracefully.");
    h.ClearState(false);
    EXPECT_EQ(h.OsHandle(), kInvalidSocket);
    EXPECT_EQ(h.IP, "127.0.0.1");
    EXPECT_EQ(h.RemoteAddress, "");
}

TEST_F(SocketHandleTest, AssignCopiesAddressesOnly) {
    TIdSocketHandle a, b;
    a.IP = "1.2.3.4";
    a.Port = 5;
    a.RemoteAddress = "6.7.8.9";
    a.RemotePort = 10;
    a.ClientPortMin = 11;
    b.Assign(a);
    EXPECT_EQ(b.IP, "1.2.3.4");
    EXPECT_EQ(b.Port, 5);
    EXPECT_EQ(b.RemoteAddress, "6.7.8.9");
    EXPECT_EQ(b.RemotePort, 10);
    EXPECT_EQ(b.ClientPortMin, 0);
    EXPECT_FALSE(b.HandleOpen());
}

} // namespace
