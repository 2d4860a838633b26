#pragma once
// A scripted HTTP server on several ports of 127.0.0.1 that serves many
// connections at once (a thread each), for runs of many URLs: it answers
// each request as the test's script says, after the script's delay or when
// the test releases it, and counts what a polite client must bound: the
// requests each port works on at once. Every wait is bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TBatchTestServer {
public:
    using TClock = std::chrono::steady_clock;

    struct TSeen {
        int Port = 0;
        std::string Path;    // the request target
        std::string Request; // the whole head
        TClock::time_point At;
    };
    struct TAnswer {
        std::string Bytes;                  // the whole answer
        std::chrono::milliseconds Delay{0}; // before it is sent
        bool Hold = false;                  // sent once the test releases
        bool Never = false;                 // not sent while the server lasts
        bool ReleaseHeld = false;           // releases the held answers, as Release does
        bool Reset = false;                 // no answer: the connection is reset
    };
    using TScript = std::function<TAnswer(const TSeen &request, int nth)>;

    static constexpr std::chrono::seconds kWait{10};

    TBatchTestServer(int ports, TScript script) : FScript(std::move(script)) {
        for (int i = 0; i < ports; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
                ::listen(fd, 128) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
                ADD_FAILURE() << "cannot listen on 127.0.0.1";
            FListen.push_back(fd);
            FPorts.push_back(ntohs(address.sin_port));
        }
        if (::pipe(FStopPipe) != 0)
            ADD_FAILURE() << "no pipe";
        FAcceptor = std::thread([this] { Accept(); });
    }

    ~TBatchTestServer() {
        Release();
        [[maybe_unused]] ssize_t n = ::write(FStopPipe[1], "x", 1);
        FAcceptor.join();
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
            for (int fd : FOpen)
                ::shutdown(fd, SHUT_RDWR);
        }
        FChanged.notify_all();
        for (std::thread &t : FConnections)
            t.join();
        for (int fd : FListen)
            ::close(fd);
        ::close(FStopPipe[0]);
        ::close(FStopPipe[1]);
    }

    int Port(int i) const { return FPorts.at(i); }
    std::string Url(int i, const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(Port(i)) + path;
    }

    // Every request seen, in the order the server read them.
    std::vector<TSeen> Seen() const {
        std::lock_guard lock(FMutex);
        return FSeen;
    }
    // The most requests one port worked on at once.
    int MostAtOnce(int i) const {
        std::lock_guard lock(FMutex);
        const auto at = FMost.find(Port(i));
        return at == FMost.end() ? 0 : at->second;
    }
    // Waits until count requests have been read (bounded).
    bool WaitForRequests(size_t count) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, kWait, [&] { return FSeen.size() >= count; });
    }
    // Waits until clients have closed count connections (bounded).
    bool WaitForClosed(int count) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, kWait, [&] { return FPeerClosed >= count; });
    }
    // Sends every held answer, and any held later.
    void Release() {
        std::lock_guard lock(FMutex);
        FReleased = true;
        FChanged.notify_all();
    }

    // A plain answer naming the path, with no field that changes between runs.
    static std::string Ok(const std::string &path, int status = 200) {
        const std::string body = "body of " + path;
        return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
               "\r\nX-Path: " + path + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }

private:
    void Accept() {
        std::vector<pollfd> fds;
        for (int fd : FListen)
            fds.push_back({fd, POLLIN, 0});
        fds.push_back({FStopPipe[0], POLLIN, 0});
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds.back().revents != 0)
                return;
            for (size_t i = 0; i + 1 < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                std::lock_guard lock(FMutex);
                FOpen.push_back(fd);
                FConnections.emplace_back([this, fd, port = FPorts[i]] { Serve(fd, port); });
            }
        }
    }

    void Serve(int fd, int port) {
        std::string pending;
        for (;;) {
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                char buffer[4096];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    {
                        std::lock_guard lock(FMutex);
                        ++FPeerClosed;
                    }
                    FChanged.notify_all();
                    Close(fd);
                    return;
                }
                pending.append(buffer, static_cast<size_t>(n));
            }
            TSeen seen;
            seen.Port = port;
            seen.Request = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            const size_t space = seen.Request.find(' ');
            seen.Path =
                seen.Request.substr(space + 1, seen.Request.find(' ', space + 1) - space - 1);
            seen.At = TClock::now();
            int nth = 0;
            {
                std::lock_guard lock(FMutex);
                for (const TSeen &earlier : FSeen)
                    nth += earlier.Port == port && earlier.Path == seen.Path;
                FSeen.push_back(seen);
                int &now = FAtOnce[port];
                FMost[port] = std::max(FMost[port], ++now);
            }
            FChanged.notify_all();
            const TAnswer answer = FScript(seen, nth);
            if (answer.ReleaseHeld)
                Release();
            {
                std::unique_lock lock(FMutex);
                if (answer.Never)
                    FChanged.wait_for(lock, 6 * kWait, [&] { return FStopping; });
                else if (answer.Hold)
                    FChanged.wait_for(lock, kWait, [&] { return FReleased || FStopping; });
                else if (answer.Delay.count() > 0)
                    // The server's own pace: the answer takes this long.
                    FChanged.wait_for(lock, answer.Delay, [&] { return FStopping; });
                --FAtOnce[port];
            }
            if (answer.Reset) {
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                Close(fd);
                return;
            }
            if (::send(fd, answer.Bytes.data(), answer.Bytes.size(), MSG_NOSIGNAL) < 0) {
                Close(fd);
                return;
            }
        }
    }

    void Close(int fd) {
        std::lock_guard lock(FMutex);
        FOpen.erase(std::remove(FOpen.begin(), FOpen.end(), fd), FOpen.end());
        ::close(fd);
    }

    TScript FScript;
    std::vector<int> FListen;
    std::vector<int> FPorts;
    int FStopPipe[2] = {-1, -1};
    std::thread FAcceptor;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::thread> FConnections;
    std::vector<int> FOpen;
    std::vector<TSeen> FSeen;
    std::map<int, int> FAtOnce;
    std::map<int, int> FMost;
    bool FReleased = false;
    bool FStopping = false;
    int FPeerClosed = 0; // connections the client closed
};
