/*
 * Runs scripted connections one after another on a background thread: Run accepts a client, takes
 * the next handler from the script and hands it a TServerConnection to read from and write to. The
 * script, the running count, the release flag and the recorded requests and errors are shared with
 * the test under one mutex, and one condition variable announces changes. Handlers must be queued
 * before the client connects, since a connection that finds the script empty is simply closed.
 */
#include "support/loopback_server.h"

#include "support/loopback_listen.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A hang-up or socket error also counts as readable, so the receive or accept that follows gets to
// report it.
bool WaitReadable(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, static_cast<int>(limit.count()));
    while (r < 0 && errno == EINTR);
    return r > 0;
}

size_t ContentLength(const std::string &head) {
    // Case-insensitive search for the header name at a line start.
    std::string lower(head);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break keeps a header such as "X-Content-Length:" from matching.
    const auto p = lower.find("\ncontent-length:");
    if (p == std::string::npos)
        return 0;
    // Lowercasing keeps the length, so the position also fits head. The 16 skips the line break,
    // the 14 letters and hyphen of the name, and the colon; strtoul passes over the blank.
    return static_cast<size_t>(std::strtoul(head.c_str() + p + 16, nullptr, 10));
}
} // namespace

TServerConnection::~TServerConnection() {
    Close();
}

bool TServerConnection::Fill() {
    if (FFd < 0 || !WaitReadable(FFd, kServerWait))
        return false;
    char block[65536];
    ssize_t n;
    do
        n = ::recv(FFd, block, sizeof block, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    FPending.append(block, static_cast<size_t>(n));
    return true;
}

std::string TServerConnection::ReadRequest() {
    size_t end;
    while ((end = FPending.find("\r\n\r\n")) == std::string::npos)
        if (!Fill())
            return {};
    end += 4;
    // Only the head is searched, so body text cannot pass for a header. A head of 60 bytes
    // announcing 5 body bytes gives a total of 65; whatever follows stays in FPending for the next
    // request.
    const size_t total = end + ContentLength(FPending.substr(0, end));
    while (FPending.size() < total)
        if (!Fill())
            break;
    // If the peer closes before the body is complete, the part that came is returned.
    std::string request = FPending.substr(0, std::min(total, FPending.size()));
    FPending.erase(0, request.size());
    return request;
}

std::string TServerConnection::ReadUntilClose() {
    while (Fill()) {
    }
    std::string all;
    all.swap(FPending);
    return all;
}

bool TServerConnection::Send(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and end the
        // whole test process.
        const ssize_t n = ::send(FFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TServerConnection::SendInPieces(std::string_view bytes, size_t piece) {
    if (piece == 0)
        piece = bytes.size();
    // substr shortens the last piece: 10 bytes in pieces of 4 go out as 4, 4 and 2.
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (!Send(bytes.substr(at, piece)))
            return false;
    return true;
}

void TServerConnection::Close() {
    if (FFd >= 0) {
        ::close(FFd);
        // Makes a second call harmless: Run and the destructor both close, and the handler may
        // have done so already.
        FFd = -1;
    }
}

void TServerConnection::Reset() {
    if (FFd < 0)
        return;
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    linger l{1, 0};
    ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
}

bool TServerConnection::WaitForPeerClose(std::chrono::milliseconds limit) {
    // Fixed once, so a peer that keeps sending cannot stretch the wait. The bytes it sends are
    // kept in FPending.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (FFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(FFd, left))
            return false;
        char block[4096];
        const ssize_t n = ::recv(FFd, block, sizeof block, 0);
        if (n == 0 || (n < 0 && errno != EINTR))
            return true;
        if (n > 0)
            FPending.append(block, static_cast<size_t>(n));
    }
    return true;
}

TLoopbackServer::TLoopbackServer() {
    const TLoopbackListen listen = ListenOnLoopback(16, "test server");
    FListenFd = listen.Fd;
    FPort = listen.Port;
    // Started last, because Run reads the listening socket at once.
    FThread = std::thread([this] { Run(); });
}

TLoopbackServer::~TLoopbackServer() {
    FStop = true;
    // Wakes a handler blocked in WaitRelease; otherwise the join below would have to wait out its
    // limit.
    Release();
    ::shutdown(FListenFd, SHUT_RDWR);
    FThread.join();
    ::close(FListenFd);
}

std::string TLoopbackServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + std::string(path);
}

void TLoopbackServer::Then(Handler handler) {
    std::lock_guard<std::mutex> lock(FMutex);
    FScript.push_back(std::move(handler));
    FChanged.notify_all();
}

void TLoopbackServer::Serve(std::vector<std::string> answers, bool keepOpen) {
    Then([this, answers = std::move(answers), keepOpen](TServerConnection &c) {
        for (const std::string &answer : answers) {
            std::string request = c.ReadRequest();
            if (request.empty())
                return;
            // Recorded before the answer goes out, so a test that has its answer already finds the
            // request in Requests.
            Record(std::move(request));
            if (!c.Send(answer))
                return;
        }
        if (keepOpen)
            c.WaitForPeerClose();
    });
}

std::vector<std::string> TLoopbackServer::Requests() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests;
}

std::vector<std::string> TLoopbackServer::Errors() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FErrors;
}

void TLoopbackServer::Record(std::string request) {
    std::lock_guard<std::mutex> lock(FMutex);
    FRequests.push_back(std::move(request));
}

bool TLoopbackServer::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(FMutex);
    // Both conditions are needed: the script is already empty while its last handler still runs.
    return FChanged.wait_for(lock, limit, [this] { return FScript.empty() && FRunning == 0; });
}

void TLoopbackServer::WaitRelease(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(FMutex);
    // The flag is never cleared, so a Release that comes before this call also counts, and later
    // waits return at once.
    FChanged.wait_for(lock, limit, [this] { return FReleased; });
}

void TLoopbackServer::Release() {
    std::lock_guard<std::mutex> lock(FMutex);
    FReleased = true;
    FChanged.notify_all();
}

void TLoopbackServer::Run() {
    while (!FStop) {
        if (!WaitReadable(FListenFd, std::chrono::milliseconds(50)))
            continue;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++FConnections;
        Handler handler;
        {
            // Taking the handler and raising FRunning under one lock leaves no moment at which
            // WaitIdle could see an empty script and nothing running.
            std::lock_guard<std::mutex> lock(FMutex);
            if (!FScript.empty()) {
                handler = std::move(FScript.front());
                FScript.pop_front();
            }
            ++FRunning;
        }
        TServerConnection connection(fd);
        try {
            if (handler)
                handler(connection);
        } catch (const std::exception &e) {
            std::lock_guard<std::mutex> lock(FMutex);
            FErrors.push_back(e.what());
        }
        // Closed before the count drops, so the server's side of the connection is gone once
        // WaitIdle succeeds.
        connection.Close();
        std::lock_guard<std::mutex> lock(FMutex);
        --FRunning;
        FChanged.notify_all();
    }
}

bool IPv6LoopbackAvailable() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    // The bind fails when the machine has no ::1 address, which is what is being asked; the port
    // does not matter.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}
