#pragma once
// A scripted TCP server on 127.0.0.1 for tests: each accepted connection
// runs the next handler of the script on the server's own thread. Every wait
// is bounded, so a test that goes wrong fails instead of hanging.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// How long the server side waits for anything before it gives up.
inline constexpr std::chrono::milliseconds kServerWait{10000};

class TServerConnection {
public:
    explicit TServerConnection(int fd) : FFd(fd) {}
    ~TServerConnection();
    TServerConnection(const TServerConnection &) = delete;
    TServerConnection &operator=(const TServerConnection &) = delete;

    // Reads one request head (up to and including the empty line) and, when
    // it has a Content-Length, that many body bytes. "" when the peer closed
    // or nothing came within kServerWait.
    std::string ReadRequest();
    // Reads until the peer closes (or kServerWait passes); returns what came.
    std::string ReadUntilClose();
    // Sends all bytes; false when the peer is gone.
    bool Send(std::string_view bytes);
    // Sends the bytes in pieces of `piece` bytes (all at once for 0), so the
    // reader sees split lines and chunks; false when the peer is gone.
    bool SendInPieces(std::string_view bytes, size_t piece);
    // Closes the connection normally.
    void Close();
    // Closes with a reset (RST) instead of an orderly shutdown.
    void Reset();
    // Waits until the peer closes its side; false after `limit`.
    bool WaitForPeerClose(std::chrono::milliseconds limit = kServerWait);
    int Fd() const { return FFd; }

private:
    bool Fill(); // one receive into FPending; false on close or time-out
    int FFd;
    std::string FPending; // bytes received and not yet handed out
};

class TLoopbackServer {
public:
    using Handler = std::function<void(TServerConnection &)>;

    TLoopbackServer();  // listens on 127.0.0.1, on a port the system picks
    ~TLoopbackServer(); // stops accepting, ends the thread

    int Port() const { return FPort; }
    // "http://127.0.0.1:PORT" + path
    std::string Url(std::string_view path = "/") const;

    // Queues a handler for the next accepted connection. Call before the
    // client connects. The connection is closed after the handler returns.
    void Then(Handler handler);
    // Queues a connection that answers each request read with the next of
    // `answers`, in order, then closes (or waits for the peer to close when
    // keepOpen is true).
    void Serve(std::vector<std::string> answers, bool keepOpen = false);

    // Every request received so far, in order, over all connections.
    std::vector<std::string> Requests() const;
    int ConnectionCount() const { return FConnections.load(); }
    // Waits until every queued handler has run to its end (bounded).
    bool WaitIdle(std::chrono::milliseconds limit = kServerWait);
    // Failures inside handlers (they never throw into the test).
    std::vector<std::string> Errors() const;

    // Lets a handler record a request it read itself.
    void Record(std::string request);
    // A handler can block here until the test releases it (bounded).
    void WaitRelease(std::chrono::milliseconds limit = kServerWait);
    void Release();

private:
    void Run();

    int FListenFd = -1;
    int FPort = 0;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<Handler> FScript;
    int FRunning = 0;
    bool FReleased = false;
    std::vector<std::string> FRequests;
    std::vector<std::string> FErrors;
};

// Whether this machine has the IPv6 loopback address ::1; tests that need
// it skip with a message where it does not.
bool IPv6LoopbackAvailable();
