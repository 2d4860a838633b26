/*
 * One thread polls the listening socket together with a stop pipe and gives every accepted
 * connection a new thread, which loops: collect bytes up to a blank line, parse the head, drop the
 * body, number the request, call the site's function, send its reply. FMutex guards what the
 * threads share (open sockets, thread list, request log, errors), and the site's function runs
 * outside that lock. Shutdown has a fixed order: end the acceptor, shut the open sockets down,
 * then join the connection threads.
 */
#include "support/site_server.h"

#include "support/loopback_listen.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace site_server_detail {

// Sizes are compared first because std::equal walks b for as long as a is. The casts keep
// std::tolower from getting negative values.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One receive into pending; false when the peer closed, the socket failed
// or nothing came within kSiteIdleWait.
bool ReceiveMore(int fd, std::string &pending) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, static_cast<int>(kSiteIdleWait.count()));
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    char block[16384];
    ssize_t n;
    do
        n = ::recv(fd, block, sizeof block, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    pending.append(block, static_cast<size_t>(n));
    return true;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a client that has gone fail instead of raising SIGPIPE.
        // send may take fewer bytes than asked, so the loop drops what went and goes on with the
        // rest.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The request line and the header lines of a head that ends in CRLF CRLF.
TSiteRequest ParseHead(std::string_view head) {
    TSiteRequest request;
    size_t at = head.find("\r\n");
    const std::string_view line = head.substr(0, at);
    const size_t space = line.find(' ');
    const size_t second = line.find(' ', space + 1);
    request.Method = std::string(line.substr(0, space));
    // Without a second space the length comes out huge and substr takes the rest of the line;
    // without a first one Target and Path stay empty.
    if (space != std::string_view::npos)
        request.Target = std::string(line.substr(space + 1, second - space - 1));
    request.Path = request.Target.substr(0, request.Target.find('?'));
    // at stands on the CRLF before the next field. For "GET / HTTP/1.1", "Host: a" and the blank
    // line it goes 14, 23, 25: the field after 23 is empty and skipped, and 25 + 2 is no longer
    // below the head's 27 bytes, which ends the loop.
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const size_t next = head.find("\r\n", at + 2);
        const std::string_view field = head.substr(at + 2, next - at - 2);
        at = next;
        const size_t colon = field.find(':');
        if (field.empty() || colon == std::string_view::npos)
            continue;
        request.Headers.emplace_back(std::string(field.substr(0, colon)),
                                     std::string(Trimmed(field.substr(colon + 1))));
    }
    return request;
}

} // namespace site_server_detail

std::string TSiteRequest::Header(std::string_view name) const {
    for (const auto &[field, value] : Headers)
        if (site_server_detail::SameLetters(field, name))
            return value;
    return "";
}

bool TSiteRequest::AgentHas(std::string_view word) const {
    const std::string agent = Header("User-Agent");
    return std::search(agent.begin(), agent.end(), word.begin(), word.end(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           }) != agent.end();
}

uint32_t TSiteRequest::Roll(uint32_t n) const {
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(Random);
}

TSiteServer::TSiteServer(TSite site) : FSite(std::move(site)) {
    const TLoopbackListen listen = ListenOnLoopback(128, "site server");
    FListenFd = listen.Fd;
    FPort = listen.Port;
    // A constructor that throws gets no destructor call, so the listening socket is closed by hand
    // here.
    if (::pipe2(FStopPipe, O_CLOEXEC) != 0) {
        ::close(FListenFd);
        throw std::runtime_error("site server: cannot make its stop pipe");
    }
    FAcceptor = std::thread([this] { Accept(); });
}

TSiteServer::~TSiteServer() {
    [[maybe_unused]] const ssize_t n = ::write(FStopPipe[1], "x", 1);
    FAcceptor.join();
    {
        // The lock is let go before the joins below: connection threads take it in Count and
        // Forget and could not end while it is held.
        std::lock_guard lock(FMutex);
        FStopping = true;
        // Wakes every connection that waits for a request.
        for (int fd : FOpen)
            ::shutdown(fd, SHUT_RDWR);
    }
    // No thread is added once the acceptor has ended.
    for (std::thread &connection : FConnections)
        connection.join();
    ::close(FListenFd);
    ::close(FStopPipe[0]);
    ::close(FStopPipe[1]);
}

std::string TSiteServer::Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + std::string(target);
}

std::vector<std::string> TSiteServer::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

std::vector<std::string> TSiteServer::Errors() const {
    std::lock_guard lock(FMutex);
    return FErrors;
}

void TSiteServer::Accept() {
    pollfd polls[2] = {{FListenFd, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
    for (;;) {
        if (::poll(polls, 2, -1) < 0)
            continue;
        // The stop pipe is looked at before the listener, so clients still waiting in the queue
        // cannot delay the end.
        if (polls[1].revents != 0)
            return;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(FMutex);
        FOpen.push_back(fd);
        FConnections.emplace_back([this, fd] { Serve(fd); });
    }
}

std::pair<int, int> TSiteServer::Count(const std::string &head, const std::string &path) {
    std::lock_guard lock(FMutex);
    // Both figures are taken before the request is added: for /a, /b, /a the third call returns
    // {2, 1}. One lock over counting and adding keeps two threads from getting the same number.
    const int nth = static_cast<int>(std::count(FPaths.begin(), FPaths.end(), path));
    const int number = static_cast<int>(FRequests.size());
    FRequests.push_back(head);
    FPaths.push_back(path);
    return {number, nth};
}

void TSiteServer::Forget(int fd) {
    std::lock_guard lock(FMutex);
    // Removal and close share one lock, so the destructor cannot shut down a descriptor number
    // that the system has since given to something else.
    FOpen.erase(std::remove(FOpen.begin(), FOpen.end(), fd), FOpen.end());
    ::close(fd);
}

void TSiteServer::Serve(int fd) {
    using namespace site_server_detail;
    std::string pending;
    for (;;) {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos)
            if (!ReceiveMore(fd, pending))
                return Forget(fd);
        const std::string head = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        TSiteRequest request = ParseHead(head);
        // A request body is read and set aside: no site here reads one.
        const size_t body = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
        while (pending.size() < body)
            if (!ReceiveMore(fd, pending))
                return Forget(fd);
        pending.erase(0, body);
        // Counted once the body is in, so a request that breaks off halfway is neither numbered
        // nor logged.
        std::tie(request.Number, request.Nth) = Count(head, request.Path);
        TSiteReply reply;
        try {
            reply = FSite(request);
        } catch (const std::exception &e) {
            {
                std::lock_guard lock(FMutex);
                FErrors.push_back(request.Target + ": " + e.what());
            }
            reply = {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", true};
        }
        // SendAll stands first in the condition so that the reply goes out whatever the two close
        // tests say.
        if (!SendAll(fd, reply.Bytes) || reply.Close ||
            SameLetters(request.Header("Connection"), "close"))
            return Forget(fd);
    }
}
