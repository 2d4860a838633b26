/*
 * Sets up loopback ports on which a connect must fail, either refused at once or left without an
 * answer. Both classes start from BoundSocket and hold their sockets until destruction, which
 * keeps the port reserved.
 */
#include "support/failing_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Binds to port 0, so the kernel picks a free port, and returns the real one through addr.
int BoundSocket(sockaddr_in &addr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("test port: socket failed");
    addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("test port: bind failed");
    }
    return fd;
}
} // namespace

TRefusingPort::TRefusingPort() {
    sockaddr_in addr;
    FFd = BoundSocket(addr);
    FPort = ntohs(addr.sin_port);
}

TRefusingPort::~TRefusingPort() {
    ::close(FFd);
}

std::string TRefusingPort::Url() const {
    return "http://127.0.0.1:" + std::to_string(FPort) + "/";
}

TUnansweredPort::TUnansweredPort() {
    sockaddr_in addr;
    FListenFd = BoundSocket(addr);
    FPort = ntohs(addr.sin_port);
    FFillerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On Linux a queue of 0 still admits one connection, and the filler takes that place.
    if (::listen(FListenFd, 0) != 0 || FFillerFd < 0 ||
        ::connect(FFillerFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        // The destructor does not run when a constructor throws, so the sockets are closed here.
        Close();
        throw std::runtime_error("test port: could not fill the listen queue");
    }
}

TUnansweredPort::~TUnansweredPort() {
    Close();
}

void TUnansweredPort::Close() {
    if (FFillerFd >= 0)
        ::close(FFillerFd);
    if (FListenFd >= 0)
        ::close(FListenFd);
    FFillerFd = FListenFd = -1;
}
