#include "support/silent_listener.h"

#include "support/loopback_listen.h"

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
    const TLoopbackListen listen = ListenOnLoopback(kQueueLength, "silent listener");
    FFd = listen.Fd;
    FPort = listen.Port;
}

TSilentListener::~TSilentListener() {
    ::close(FFd);
}

std::string TSilentListener::Url() const {
    return "http://127.0.0.1:" + std::to_string(FPort) + "/";
}
