// What one GET on a kept connection costs the client: time and heap
// allocations per request, against an in-process server on 127.0.0.1 that
// answers every request with the head nginx sends for a static file of
// 1 KiB (or 64 KiB). The allocation counter counts every operator new of the
// process between the first and the last request of a run, so whatever the
// server thread allocates would count too: it allocates nothing while it
// serves.

#include "app/fetch/fetch_command.h"
#include "core/stream.h"
#include "http/http_client.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {
std::atomic<int64_t> gAllocations{0};
} // namespace

// The replacements pair malloc with free; the compiler cannot see that the
// new it is told about is this one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Takes the bytes and keeps none.
class TDropStream : public TStream {
public:
    int64_t Read(void *, int64_t) override { return 0; }
    int64_t Write(const void *, int64_t count) override {
        FPosition += count;
        FSize = std::max(FSize, FPosition);
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        FPosition = origin == soBeginning ? offset
                    : origin == soCurrent ? FPosition + offset
                                          : FSize + offset;
        return FPosition;
    }
    int64_t Size() override { return FSize; }
    void SetSize(int64_t size) override { FSize = size; }

private:
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// Accepts one connection and answers each request head on it with the same
// answer until the client closes.
class TAnsweringServer {
public:
    explicit TAnsweringServer(size_t bodySize) {
        FAnswer = "HTTP/1.1 200 OK\r\n"
                  "Server: nginx/1.22.1\r\n"
                  "Date: Tue, 15 Dec 2026 13:24:14 GMT\r\n"
                  "Content-Type: application/octet-stream\r\n"
                  "Content-Length: " +
                  std::to_string(bodySize) +
                  "\r\n"
                  "Last-Modified: Tue, 15 Dec 2026 13:24:10 GMT\r\n"
                  "Connection: keep-alive\r\n"
                  "ETag: \"6758d0da-400\"\r\n"
                  "Accept-Ranges: bytes\r\n"
                  "\r\n" +
                  std::string(bodySize, 'x');
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FListener < 0 ||
            ::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(FListener, 1) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::abort();
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TAnsweringServer() {
        ::shutdown(FListener, SHUT_RDWR);
        FThread.join();
        ::close(FListener);
    }
    int Port() const { return FPort; }

private:
    void Serve() {
        const int fd = ::accept(FListener, nullptr, nullptr);
        if (fd < 0)
            return;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buffer[16384];
        size_t held = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer + held, sizeof buffer - held, 0);
            if (n <= 0)
                break;
            held += static_cast<size_t>(n);
            // Every whole request head gets the answer.
            for (;;) {
                void *end = ::memmem(buffer, held, "\r\n\r\n", 4);
                if (end == nullptr)
                    break;
                const size_t used = static_cast<size_t>(static_cast<char *>(end) - buffer) + 4;
                for (size_t sent = 0; sent < FAnswer.size();) {
                    const ssize_t k =
                        ::send(fd, FAnswer.data() + sent, FAnswer.size() - sent, MSG_NOSIGNAL);
                    if (k <= 0) {
                        ::close(fd);
                        return;
                    }
                    sent += static_cast<size_t>(k);
                }
                std::memmove(buffer, buffer + used, held - used);
                held -= used;
            }
            if (held == sizeof buffer)
                break;
        }
        ::close(fd);
    }

    std::string FAnswer;
    int FListener = -1;
    int FPort = 0;
    std::thread FThread;
};

// GETs on one kept connection, as zentrovel-cli --urls makes them.
void KeptConnectionGets(benchmark::State &state, size_t bodySize) {
    TAnsweringServer server(bodySize);
    TIdHTTP http;
    ApplyWindowSettings(http);
    http.Request().UserAgent = TIdRequestHeaderInfo::kDefaultUserAgent;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/small.bin";
    TDropStream body;
    // The first request connects and fills the buffers that later ones reuse.
    http.GetToStream(url, body);
    int64_t requests = 0;
    const int64_t before = gAllocations.load();
    for (auto _ : state) {
        body.SetSize(0);
        body.SetPosition(0);
        http.GetToStream(url, body);
        ++requests;
    }
    const int64_t allocations = gAllocations.load() - before;
    state.counters["allocs/request"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(requests));
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    if (body.Size() != static_cast<int64_t>(bodySize))
        state.SkipWithError("the body did not arrive whole");
}

void BM_KeptConnectionGet1KiB(benchmark::State &state) {
    KeptConnectionGets(state, 1024);
}
BENCHMARK(BM_KeptConnectionGet1KiB)->UseRealTime();

void BM_KeptConnectionGet64KiB(benchmark::State &state) {
    KeptConnectionGets(state, 65536);
}
BENCHMARK(BM_KeptConnectionGet64KiB)->UseRealTime();

} // namespace
