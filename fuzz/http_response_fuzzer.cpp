// The whole response path: a TIdHTTP fetches from a peer on 127.0.0.1 whose
// bytes are the fuzz input. Every outcome must be a normal return or an
// exception of the system's tree; a crash, leak, hang or undefined behaviour
// is a finding.
//
// Input: three setting bytes, then what the peer sends. The peer's bytes are
// split at "\n#next\n": the k-th connection of the run gets the k-th piece
// (later ones get nothing and see an immediate close).
//   byte 0, bits: 0 follow redirects; 1 authorize in process with
//     credentials; 2-3 the verb (GET, HEAD, POST, GET); 4 HTTP/1.0; 5 through
//     a proxy; 6 an https URL (a CONNECT tunnel through the proxy); 7 split
//     over-long lines instead of failing
//   byte 1: bytes one receive asks for (0 = the default 32768), so lines and
//     chunks arrive split at every place the input chooses
//   byte 2: line length limit (0 = the default, 1 = none, n = 64 * n)
//
// The peer runs on this thread: when the client reports a connection, the
// listener accepts it, queues the whole piece in the socket and shuts its
// sending side. The client then finds every byte and the end of the stream
// already there, so no read waits on a time-out and nothing needs a thread.
#include "core/exception.h"
#include "core/id_exceptions.h"
#include "core/stream.h"
#include "http/http_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr std::string_view kSeparator = "\n#next\n";
constexpr const char *kLoopback = "127.0.0.1";
// Only the lines of an answer and timing-free reads are exercised: every
// read finds the end of the stream, so this only guards against a hang.
constexpr int32_t kReadTimeout = 50;

// The one listener of the process, reused by every run.
int ListenerPort(int &listenFd) {
    static int fd = -1;
    static int port = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, 64) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
    }
    listenFd = fd;
    return port;
}

// The peer's side of one run: the pieces to send and the connections taken.
struct TPeer {
    int ListenFd = -1;
    std::vector<std::string_view> Pieces;
    std::vector<int> Accepted;

    // Accepts the connection the client has just made and sends the next
    // piece, then ends the stream.
    void Serve() {
        const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        Accepted.push_back(fd);
        const size_t index = Accepted.size() - 1;
        if (index < Pieces.size()) {
            std::string_view piece = Pieces[index];
            while (!piece.empty()) {
                const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break; // the socket buffer is full: the rest is cut off
                piece.remove_prefix(static_cast<size_t>(n));
            }
        }
        ::shutdown(fd, SHUT_WR);
    }

    ~TPeer() {
        for (const int fd : Accepted)
            ::close(fd);
        // A connection the client made but never reported stays queued.
        while (true) {
            const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            ::close(fd);
        }
    }
};

// The client, held to the loopback peer whatever a Location says.
class TFuzzHTTP : public TIdHTTP {
public:
    TFuzzHTTP(TPeer &peer, int port) : FPeer(peer), FPort(port) {}

    void OpenConnection(int32_t /*timeout*/) override {
        if (Host() != kLoopback || Port() != FPort)
            throw EIdConnectException("off limits for the fuzzer");
        // A loopback connect is immediate; a time-out would only add a thread.
        TIdHTTP::OpenConnection(-1);
    }
    void FireConnected() override {
        TIdHTTP::FireConnected();
        FPeer.Serve();
    }

private:
    TPeer &FPeer;
    int FPort;
};

std::vector<std::string_view> SplitPieces(std::string_view bytes) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const size_t at = bytes.find(kSeparator);
        pieces.push_back(bytes.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        bytes.remove_prefix(at + kSeparator.size());
    }
}

void Fetch(TFuzzHTTP &http, TIdHTTPMethod verb, const std::string &url) {
    TMemoryStream destination;
    TStringStream source("name=value");
    try {
        http.ExecuteRequest(verb, url, verb == hmPost ? &source : nullptr, &destination);
    } catch (const Exception &) {
        // Every failure of the system is one of its exceptions.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t flags = data[0];
    const uint8_t receiveSize = data[1];
    const uint8_t lineLimit = data[2];

    TPeer peer;
    const int port = ListenerPort(peer.ListenFd);
    peer.Pieces = SplitPieces(std::string_view(reinterpret_cast<const char *>(data) + 3, size - 3));

    TFuzzHTTP http(peer, port);
    http.ReadTimeout = kReadTimeout;
    http.HandleRedirects = (flags & 0x01) != 0;
    if (flags & 0x02) {
        http.HTTPOptions.Include(hoInProcessAuth);
        http.Request().Username = "user";
        http.Request().Password = "secret";
        http.OnAuthorization = [](TObject *, TIdAuthentication *, bool &handled) {
            handled = true;
        };
        http.OnProxyAuthorization = [](TObject *, TIdAuthentication *, bool &handled) {
            handled = true;
        };
    }
    static constexpr TIdHTTPMethod kVerbs[] = {hmGet, hmHead, hmPost, hmGet};
    const TIdHTTPMethod verb = kVerbs[(flags >> 2) & 0x03];
    if (flags & 0x10)
        http.ProtocolVersion = pv1_0;
    const bool proxy = (flags & 0x20) != 0;
    if (proxy) {
        http.ProxyParams().SetProxyServer(kLoopback);
        http.ProxyParams().SetProxyPort(port);
        http.ProxyParams().ProxyUsername = "proxy";
        http.ProxyParams().ProxyPassword = "secret";
    }
    if (flags & 0x80)
        http.MaxLineAction = maSplit;
    if (receiveSize != 0)
        http.RecvBufferSize = receiveSize;
    if (lineLimit == 1)
        http.MaxLineLength = 0;
    else if (lineLimit > 1)
        http.MaxLineLength = 64 * lineLimit;

    // Through a proxy the origin is never connected to, so its name need
    // not resolve.
    const std::string origin =
        proxy ? "origin.invalid" : std::string(kLoopback) + ":" + std::to_string(port);
    const std::string scheme = proxy && (flags & 0x40) ? "https://" : "http://";
    Fetch(http, verb, scheme + origin + "/first?q=1");
    // A second request on the same client: a kept connection, the cookies
    // and the current URI of the first one.
    Fetch(http, hmGet, "/second");
    return 0;
}
