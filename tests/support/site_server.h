#pragma once
// A web site on 127.0.0.1 for tests that ask as many clients at once: every
// connection is served on a thread of its own, each request (keep-alive
// too) answered by the site's function of that request, as a real server
// whose answer depends on the path, the request lines, how often the path
// was asked and chance. Every wait is bounded, and the server's threads end
// with the object.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// How long a connection waits for the next request before the server
// closes it, and for the rest of a request it started.
inline constexpr std::chrono::milliseconds kSiteIdleWait{10000};

struct TSiteRequest {
    std::string Method;
    std::string Target; // as on the request line: path and query
    std::string Path;   // Target without the query
    std::vector<std::pair<std::string, std::string>> Headers; // in order, values trimmed
    int Number = 0; // the requests the server read before this one
    int Nth = 0;    // the requests for the same Path before this one
    // Chance, seeded from std::random_device for every request as a
    // server's own would be: answers that differ by chance really differ.
    mutable std::mt19937 Random{std::random_device{}()};

    // The first value of the line named name (any case); "" when none.
    std::string Header(std::string_view name) const;
    // Whether the User-Agent line holds word, in any case: the way servers
    // tell agents apart (a substring, or a regular expression's match).
    bool AgentHas(std::string_view word) const;
    // A number from 0 to n - 1, by chance.
    uint32_t Roll(uint32_t n) const;
};

struct TSiteReply {
    std::string Bytes;  // the whole answer, head and body
    bool Close = false; // the server closes the connection once they are sent
};

class TSiteServer {
public:
    // Called from the connection's thread, several at once: it must be safe
    // to call from many threads.
    using TSite = std::function<TSiteReply(const TSiteRequest &request)>;

    explicit TSiteServer(TSite site); // listens on a port the system picks
    ~TSiteServer();                   // closes every connection, ends every thread
    TSiteServer(const TSiteServer &) = delete;
    TSiteServer &operator=(const TSiteServer &) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:PORT" + target
    std::string Url(std::string_view target = "/") const;
    // Every request head read, in the order read.
    std::vector<std::string> Requests() const;
    // What went wrong inside the site's function (it never throws into the
    // connection's thread).
    std::vector<std::string> Errors() const;

private:
    void Accept();
    void Serve(int fd);
    // The request's number and its path's, counted under the lock.
    std::pair<int, int> Count(const std::string &head, const std::string &path);
    void Forget(int fd);

    TSite FSite;
    int FListenFd = -1;
    int FPort = 0;
    int FStopPipe[2] = {-1, -1}; // written to end the accepting thread
    std::thread FAcceptor;
    mutable std::mutex FMutex;
    std::vector<std::thread> FConnections;
    std::vector<int> FOpen; // connections not yet closed
    bool FStopping = false;
    std::vector<std::string> FRequests;
    std::vector<std::string> FPaths; // the path of each request, as FRequests
    std::vector<std::string> FErrors;
};
