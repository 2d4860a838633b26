// A small HTTP/1.1 server for the benchmark: every GET is answered with a
// chunked body of 16 KiB chunks, and the connection is kept for the next
// request. nginx sends chunked bodies only for generated content, whose cost
// would swamp the client's; this server sends from one prebuilt block, so
// nearly all the time measured is the client's.
//
//   zentrovel-chunked-server [--port N] [--chunk BYTES]
//
// It listens on 127.0.0.1 only (port 0 picks a free one) and prints the
// port on the first line of standard output once it accepts. The body size
// is the request path read as a decimal count ("GET /1073741824"); any other
// path gets kDefaultBodySize bytes. It runs until it is sent SIGTERM.

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int64_t kDefaultChunkSize = 16384;
constexpr int64_t kMaxChunkSize = 1 << 24;
constexpr int64_t kDefaultBodySize = 1024;
// Chunks per prebuilt block: one send hands the kernel about 1 MiB.
constexpr int kChunksPerBlock = 64;
// A request head larger than this is refused and the connection closed.
constexpr size_t kMaxRequestHead = 64 * 1024;
constexpr size_t kReceiveSize = 16 * 1024;

bool SendAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

std::string ChunkHeader(int64_t size) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx\r\n", static_cast<unsigned long long>(size));
    return text;
}

// What a connection sends: the whole chunks come from `block`, kChunksPerBlock
// at a time; the last partial chunk is built per answer.
struct TBodyPlan {
    int64_t ChunkSize = kDefaultChunkSize;
    std::string Block; // kChunksPerBlock chunks of ChunkSize, each framed
    std::string Chunk; // one framed chunk of ChunkSize
};

TBodyPlan MakePlan(int64_t chunkSize) {
    TBodyPlan plan;
    plan.ChunkSize = chunkSize;
    std::string data(static_cast<size_t>(chunkSize), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    plan.Chunk = ChunkHeader(chunkSize) + data + "\r\n";
    plan.Block.reserve(plan.Chunk.size() * kChunksPerBlock);
    for (int i = 0; i < kChunksPerBlock; ++i)
        plan.Block += plan.Chunk;
    return plan;
}

bool SendBody(int fd, const TBodyPlan &plan, int64_t size) {
    const int64_t blockBytes = plan.ChunkSize * kChunksPerBlock;
    while (size >= blockBytes) {
        if (!SendAll(fd, plan.Block.data(), plan.Block.size()))
            return false;
        size -= blockBytes;
    }
    while (size >= plan.ChunkSize) {
        if (!SendAll(fd, plan.Chunk.data(), plan.Chunk.size()))
            return false;
        size -= plan.ChunkSize;
    }
    std::string tail;
    if (size > 0) {
        tail = ChunkHeader(size);
        tail.append(plan.Chunk, plan.Chunk.find('\n') + 1, static_cast<size_t>(size));
        tail += "\r\n";
    }
    tail += "0\r\n\r\n";
    return SendAll(fd, tail.data(), tail.size());
}

int64_t BodySizeFor(std::string_view head) {
    // "GET /123 HTTP/1.1": the digits right after the first "/".
    const size_t slash = head.find('/');
    if (slash == std::string_view::npos)
        return kDefaultBodySize;
    int64_t size = 0;
    size_t i = slash + 1;
    const size_t start = i;
    for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i) {
        if (size > (INT64_MAX - 9) / 10)
            return kDefaultBodySize;
        size = size * 10 + (head[i] - '0');
    }
    return i == start ? kDefaultBodySize : size;
}

bool WantsClose(std::string_view head) {
    // Header names and the token are case-insensitive; this server only
    // needs to see a plain "Connection: close".
    std::string lower(head);
    for (char &c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.find("\r\nconnection: close") != std::string::npos ||
           lower.find(" http/1.0\r\n") != std::string::npos;
}

void Serve(int fd, const TBodyPlan &plan) {
    std::string pending;
    char receive[kReceiveSize];
    for (;;) {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (pending.size() > kMaxRequestHead)
                return;
            const ssize_t got = ::recv(fd, receive, sizeof receive, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            pending.append(receive, static_cast<size_t>(got));
        }
        const std::string head = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        const bool close = WantsClose(head);
        std::string answer = "HTTP/1.1 200 OK\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Transfer-Encoding: chunked\r\n";
        answer += close ? "Connection: close\r\n\r\n" : "\r\n";
        if (!SendAll(fd, answer.data(), answer.size()) || !SendBody(fd, plan, BodySizeFor(head)) ||
            close)
            return;
    }
}

[[noreturn]] void Usage(const char *why) {
    std::fprintf(stderr,
                 "zentrovel-chunked-server: %s\nusage: zentrovel-chunked-server "
                 "[--port N] [--chunk BYTES]\n",
                 why);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
    int port = 0;
    int64_t chunkSize = kDefaultChunkSize;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc)
            Usage("missing value");
        char *end = nullptr;
        const long long value = std::strtoll(argv[++i], &end, 10);
        if (*end != '\0')
            Usage("not a number");
        if (arg == "--port" && value >= 0 && value <= 65535)
            port = static_cast<int>(value);
        else if (arg == "--chunk" && value > 0 && value <= kMaxChunkSize)
            chunkSize = value;
        else
            Usage("unknown option or value out of range");
    }
    // Goes down with the script that started it, whatever ends the script.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 1;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        std::perror("zentrovel-chunked-server: listen");
        return 1;
    }
    std::printf("%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);

    const TBodyPlan plan = MakePlan(chunkSize);
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::perror("zentrovel-chunked-server: accept");
            return 1;
        }
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread([fd, &plan] {
            Serve(fd, plan);
            ::close(fd);
        }).detach();
    }
}
