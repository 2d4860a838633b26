#include "support/silent_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Room in the queue for every agent of a comparison connecting at once.
constexpr int kQueueLength = 32;

} // namespace

TSilentListener::TSilentListener() {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FFd < 0)
        throw std::runtime_error("silent listener: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(FFd, kQueueLength) != 0 ||
        ::getsockname(FFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(FFd);
        throw std::runtime_error("silent listener: cannot listen on 127.0.0.1");
    }
    FPort = ntohs(address.sin_port);
}

TSilentListener::~TSilentListener() {
    ::close(FFd);
}

std::string TSilentListener::Url() const {
    return "http://127.0.0.1:" + std::to_string(FPort) + "/";
}
