/*
 * Exercises the socket stack directly, below the component layer: error texts and codes, address
 * parsing, name lookup, raw socket calls, waiting on handle lists, and the fixed-size
 * TIdSocketList. Tests that need the shared stack use StackTest, whose KeepStack member holds
 * StackInstance alive; the others use static functions, a stack of their own or the list alone.
 * The low-level calls return a result and leave the cause as a last error, and CheckSocketResult
 * turns that into an exception or a tolerated code. Sockets made by NewSocket are plain handles,
 * so each test must release its own.
 */
#include "sockets/id_component.h"
#include "sockets/socket_list.h"
#include "sockets/socket_stack.h"

#include "support/exception_text.h"
#include "support/failing_ports.h"
#include "support/loopback_server.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Every test here needs StackInstance, which lives while a component does.
class StackTest : public ::testing::Test {
protected:
    // Must live through the whole test, because the reference from Stack() dangles once the last
    // component is gone.
    TIdComponent KeepStack;
    TIdStack &Stack() { return *StackInstance; }
};

// The texts are compared character by character, irregularities included: 10035 ends in a space
// and 10066 has no full stop. Tidying them up breaks this test and any code that compares the
// messages.
TEST(SocketErrorText, EveryCodeHasItsFixedMessage) {
    struct Case {
        int32_t code;
        const char *message;
    };
    const Case cases[] = {
        {10004, "Socket Error # 10004\r\nInterrupted system call."},
        {10009, "Socket Error # 10009\r\nBad file number."},
        {10013, "Socket Error # 10013\r\nAccess denied."},
        {10014, "Socket Error # 10014\r\nBad address."},
        {10022, "Socket Error # 10022\r\nInvalid argument."},
        {10024, "Socket Error # 10024\r\nToo many open files."},
        {10035, "Socket Error # 10035\r\nOperation would block. "},
        {10036, "Socket Error # 10036\r\nOperation now in progress."},
        {10037, "Socket Error # 10037\r\nOperation already in progress."},
        {10038, "Socket Error # 10038\r\nSocket operation on non-socket."},
        {10039, "Socket Error # 10039\r\nDestination address required."},
        {10040, "Socket Error # 10040\r\nMessage too long."},
        {10041, "Socket Error # 10041\r\nProtocol wrong type for socket."},
        {10042, "Socket Error # 10042\r\nBad protocol option."},
        {10043, "Socket Error # 10043\r\nProtocol not supported."},
        {10044, "Socket Error # 10044\r\nSocket type not supported."},
        {10045, "Socket Error # 10045\r\nOperation not supported on socket."},
        {10046, "Socket Error # 10046\r\nProtocol family not supported."},
        {10047, "Socket Error # 10047\r\nAddress family not supported by protocol family."},
        {10048, "Socket Error # 10048\r\nAddress already in use."},
        {10049, "Socket Error # 10049\r\nCannot assign requested address."},
        {10050, "Socket Error # 10050\r\nNetwork is down."},
        {10051, "Socket Error # 10051\r\nNetwork is unreachable."},
        {10052, "Socket Error # 10052\r\nNet dropped connection or reset."},
        {10053, "Socket Error # 10053\r\nSoftware caused connection abort."},
        {10054, "Socket Error # 10054\r\nConnection reset by peer."},
        {10055, "Socket Error # 10055\r\nNo buffer space available."},
        {10056, "Socket Error # 10056\r\nSocket is already connected."},
        {10057, "Socket Error # 10057\r\nSocket is not connected."},
        {10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
        {10059, "Socket Error # 10059\r\nToo many references, cannot splice."},
        {10060, "Socket Error # 10060\r\nConnection timed out."},
        {10061, "Socket Error # 10061\r\nConnection refused."},
        {10062, "Socket Error # 10062\r\nToo many levels of symbolic links."},
        {10063, "Socket Error # 10063\r\nFile name too long."},
        {10064, "Socket Error # 10064\r\nHost is down."},
        {10065, "Socket Error # 10065\r\nNo route to host."},
        {10066, "Socket Error # 10066\r\nDirectory not empty"},
        {11001, "Socket Error # 11001\r\nHost not found."},
        // Codes outside the table keep an empty second line.
        {11002, "Socket Error # 11002\r\n"},
        {11004, "Socket Error # 11004\r\n"},
        {10093, "Socket Error # 10093\r\n"},
        {0, "Socket Error # 0\r\n"},
    };
    // Built directly and not through StackInstance, so this test needs no component.
    TIdStackPosix stack;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(stack.SocketErrorText(c.code), c.message);
    }
}

// The rest of the code works with the 10000-range numbers and not with errno, so a failed system
// call has to pass through this mapping. For example, ECONNREFUSED becomes 10061, which the table
// above turns into "Connection refused."
TEST(SocketErrorText, ErrnoMapsToTheClassicCodes) {
    struct Case {
        int error;
        int32_t code;
    };
    const Case cases[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},   {ECONNRESET, 10054},    {ECONNABORTED, 10053},
        {EPIPE, 10058},        {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065}, {EINTR, 10004},       {EBADF, 10009},         {EINVAL, 10022},
        {EMFILE, 10024},       {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036},   {ENOTSOCK, 10038},
        {ENOTCONN, 10057},     {EISCONN, 10056},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(SocketErrorFromErrno(c.error), c.code);
    }
}

TEST(SocketStack, AddressText) {
    struct Case {
        const char *text;
        bool address;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"10.0.0.1", true},   {"255.255.255.255", true}, {"999.1.1.1", false},
        {"1.2.3", false},    {"1.2.3.4.5", false}, {"a.b.c.d", false},        {"1.2.3.256", false},
        {"1.2.-3.4", false}, {"", false},          {"localhost", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TIdStack::IsAddressText(c.text), c.address);
    }
}

TEST_F(StackTest, AddressBytesBothWays) {
    const uint8_t bytes[4] = {192, 168, 0, 1};
    EXPECT_EQ(Stack().AddressToText(bytes), "192.168.0.1");

    uint8_t out[4];
    // Less strict than IsAddressText: 260 is 256 + 4, so the last byte becomes 4, and a fifth part
    // is ignored below. A caller that needs a valid address must check the text first.
    Stack().TextToAddress("1.2.3.260", out);
    EXPECT_EQ(out[3], 4); // the low 8 bits
    Stack().TextToAddress("10.20.30.40.50", out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[3], 40);
    // A part that is not a number does raise, and the message names just that part, not the whole
    // address.
    EXPECT_EQ(MessageOf<EConvertError>([&] { Stack().TextToAddress("1.x.3.4", out); }),
              "'x' is not a valid integer value");
}

TEST_F(StackTest, ResolvesLocalhostAndAddressesWithoutLookup) {
    // The name is matched without regard to case.
    for (const char *host : {"LOCALHOST", "localhost", "LocalHost"})
        EXPECT_EQ(Stack().ResolveToAddress(host), "127.0.0.1") << host;
    EXPECT_EQ(Stack().ResolveToAddress("127.0.0.1"), "127.0.0.1");
    // Dotted text comes back as it is: nothing is looked up or contacted.
    EXPECT_EQ(Stack().ResolveToAddress("10.0.0.1"), "10.0.0.1");
}

TEST_F(StackTest, UnknownHostGivesHostNotFound) {
    // The .invalid ending is reserved and not given to real hosts, so the lookup is expected to
    // fail on any network.
    EXPECT_EQ(FailureOf([&] { Stack().ResolveToAddress("no-such-host.invalid"); }),
              "EIdSocketError 11001: Socket Error # 11001\r\nHost not found.");
    // The code stays readable after the exception has been caught.
    EXPECT_EQ(Stack().LastErrorCode(), 11001);
}

TEST_F(StackTest, RefusedConnectRaisesWithItsCode) {
    TRefusingPort refusing;
    const TIdStackSocketHandle fd = Stack().NewSocket(kIdSocketStream, 0);
    // The connect reports failure by its result and does not raise, so r can be checked twice
    // below: first as an error, then as a tolerated one.
    const int r = Stack().ConnectSocket(fd, kIdAddressFamilyInet, "127.0.0.1", refusing.Port());
    EXPECT_EQ(FailureOf([&] { Stack().CheckSocketResult(r); }),
              "EIdSocketError 10061: Socket Error # 10061\r\nConnection refused.");
    // A tolerated code is reported, not raised.
    EXPECT_TRUE(Stack().CheckSocketResult(r, {10061}));
    // The return value tells the two quiet outcomes apart: false means the call succeeded, true
    // means it failed with a code the caller accepts.
    EXPECT_FALSE(Stack().CheckSocketResult(0));
    Stack().ReleaseSocket(fd);
}

TEST_F(StackTest, SocketsAreCloseOnExec) {
    const TIdStackSocketHandle fd = Stack().NewSocket(kIdSocketStream, 0);
    // The flag closes the descriptor when the process runs another program, so a child cannot
    // inherit it and hold the connection open.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    Stack().ReleaseSocket(fd);
}

TEST_F(StackTest, SendAfterShutdownFailsWithoutSignal) {
    TLoopbackServer server;
    server.Then([](TServerConnection &c) { c.WaitForPeerClose(); });
    const TIdStackSocketHandle fd = Stack().NewSocket(kIdSocketStream, 0);
    ASSERT_EQ(Stack().ConnectSocket(fd, kIdAddressFamilyInet, "127.0.0.1", server.Port()), 0);
    // Closes only the sending direction; the descriptor itself stays open, so the send below fails
    // with EPIPE and not with a bad handle.
    Stack().ShutdownSocket(fd, kIdShutdownSend);
    // Without MSG_NOSIGNAL this send would end the test program with SIGPIPE.
    EXPECT_EQ(Stack().SendBytes(fd, "x", 1, 0), -1);
    // EPIPE maps to 10058, the code for a send after shutdown, and not to 10054 for a reset.
    EXPECT_EQ(Stack().LastSocketError(), 10058);
    Stack().ReleaseSocket(fd);
}

TEST_F(StackTest, WaitForSocketsLimitsAndResults) {
    // 65 handles raise before anything waits, even without limit.
    std::vector<TIdStackSocketHandle> tooMany(65, 0);
    // The wait is unlimited on purpose: the size has to be checked first, or the call could block.
    EXPECT_EQ(MessageOf<EIdStackSetSizeExceeded>(
                  [&] { Stack().WaitForSockets(&tooMany, nullptr, nullptr, kIdTimeoutInfinite); }),
              "Set Size Exceeded.");

    TLoopbackServer server;
    // The server holds its data back until Release, which guarantees that the first wait below
    // finds nothing to read.
    server.Then([&server](TServerConnection &c) {
        server.WaitRelease();
        c.Send("ready");
        c.WaitForPeerClose();
    });
    const TIdStackSocketHandle fd = Stack().NewSocket(kIdSocketStream, 0);
    ASSERT_EQ(Stack().ConnectSocket(fd, kIdAddressFamilyInet, "127.0.0.1", server.Port()), 0);

    // 64 entries are allowed; nothing is readable yet and 0 polls.
    std::vector<TIdStackSocketHandle> full(64, fd);
    const auto start = std::chrono::steady_clock::now();
    // The same handle fills all 64 places, since the limit applies to entries and not to different
    // sockets.
    EXPECT_EQ(Stack().WaitForSockets(&full, nullptr, nullptr, 0), 0);
    // The lists are both input and output: after the call only ready handles remain. A caller that
    // waits in a loop must fill its list again each time.
    EXPECT_TRUE(full.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // A write list comes back with the handle; without limit the read wait
    // returns once data arrives.
    std::vector<TIdStackSocketHandle> write{fd};
    // A newly connected socket has free send buffer space, so it is writable at once and a limit
    // of 0 is enough. The result counts the ready handles.
    EXPECT_EQ(Stack().WaitForSockets(nullptr, &write, nullptr, 0), 1);
    EXPECT_EQ(write, std::vector<TIdStackSocketHandle>{fd});
    server.Release();
    std::vector<TIdStackSocketHandle> read{fd};
    EXPECT_EQ(Stack().WaitForSockets(&read, nullptr, nullptr, kIdTimeoutInfinite), 1);
    EXPECT_EQ(read, std::vector<TIdStackSocketHandle>{fd});

    // A handle that is no open socket fails the wait.
    Stack().ReleaseSocket(fd);
    std::vector<TIdStackSocketHandle> closed{fd};
    // A bad handle gives -1 as a result, unlike the oversized list, which raises.
    EXPECT_EQ(Stack().WaitForSockets(&closed, nullptr, nullptr, 0), -1);
}

TEST_F(StackTest, WaitForSocketsTimesOutAfterTheLimit) {
    TLoopbackServer server;
    // The server never sends, so the read wait can end only by its limit.
    server.Then([](TServerConnection &c) { c.WaitForPeerClose(); });
    const TIdStackSocketHandle fd = Stack().NewSocket(kIdSocketStream, 0);
    ASSERT_EQ(Stack().ConnectSocket(fd, kIdAddressFamilyInet, "127.0.0.1", server.Port()), 0);
    std::vector<TIdStackSocketHandle> read{fd};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Stack().WaitForSockets(&read, nullptr, nullptr, 1200), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // 1 second plus 200 ms, not 1 second alone and not 200 ms alone.
    EXPECT_GE(waited, std::chrono::milliseconds(1150));
    // Wide enough for a slow machine, yet it still catches a wait that ignores its limit.
    EXPECT_LT(waited, std::chrono::seconds(5));
    Stack().ReleaseSocket(fd);
}

TEST_F(StackTest, ServicePorts) {
    // Text that is a number comes back as that port, so no service entry is needed.
    EXPECT_EQ(Stack().ServicePort("54321"), 54321);
    EXPECT_EQ(MessageOf<EIdInvalidServiceName>([&] { Stack().ServicePort("no-such-service"); }),
              "no-such-service is not a valid service.");
    // The name checks depend on the system's service table and are left out where the file cannot
    // be read.
    if (::access("/etc/services", R_OK) == 0) {
        EXPECT_EQ(Stack().ServicePort("http"), 80);
        auto names = Stack().ServiceNames(80);
        // Stops the test on an empty list, because the next line reads entry 0.
        ASSERT_GT(names->Count(), 0);
        EXPECT_EQ(names->Strings(0), "http");
    }
}

TEST(SocketList, SixtyFourHandlesAndSwapRemoval) {
    auto list = TIdSocketList::CreateSocketList();
    // The handles are just the numbers 100 to 163; the list stores them without opening or
    // checking a socket.
    for (int i = 0; i < 64; ++i)
        list->AddHandle(100 + i);
    EXPECT_EQ(list->HandleCount(), 64);
    EXPECT_THROW(list->AddHandle(999), EIdStackSetSizeExceeded);
    // Valid positions run from 0 to 63, so 64 is the first one past the end. It raises the same
    // class as adding a handle to a full list.
    EXPECT_EQ(MessageOf<EIdStackSetSizeExceeded>([&] { list->HandleAt(64); }),
              "Set Size Exceeded.");
    EXPECT_THROW(list->HandleAt(-1), EIdStackSetSizeExceeded);

    auto three = TIdSocketList::CreateSocketList();
    for (int h : {7, 8, 9})
        three->AddHandle(h);
    // The list goes from 7, 8, 9 to 9, 8, so order is not kept. A forward loop that removes the
    // current handle must look at the same position again, or it skips the one moved there.
    three->RemoveHandle(7);
    ASSERT_EQ(three->HandleCount(), 2);
    EXPECT_EQ(three->HandleAt(0), 9); // the former last handle takes the freed slot
    EXPECT_EQ(three->HandleAt(1), 8);
    three->RemoveHandle(42); // not held: nothing changes
    EXPECT_EQ(three->HandleCount(), 2);
}

// Clients on several threads share the one stack: a failure checked on one
// thread must not change the code another thread reads after its own check.
TEST_F(StackTest, LastErrorCodeIsPerThread) {
    // Sets the code for the calling thread by hand, so no real socket failure is needed. The
    // tolerated list then lets CheckSocketResult record the code without raising.
    SetLastSocketError(Id_WSAESHUTDOWN);
    EXPECT_TRUE(Stack().CheckSocketResult(kSocketError, {Id_WSAESHUTDOWN}));
    std::thread other([&] {
        SetLastSocketError(Id_WSAECONNRESET);
        EXPECT_TRUE(Stack().CheckSocketResult(kSocketError, {Id_WSAECONNRESET}));
        EXPECT_EQ(Stack().LastErrorCode(), Id_WSAECONNRESET);
    });
    // The other thread finishes before the last read, so the outcome does not depend on timing: a
    // code shared between threads would now be Id_WSAECONNRESET.
    other.join();
    EXPECT_EQ(Stack().LastErrorCode(), Id_WSAESHUTDOWN);
}

} // namespace
