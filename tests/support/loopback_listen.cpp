/*
 * Opens the IPv4 loopback socket that test servers accept on and reports which port it got. A
 * failure at any step raises an exception that names the caller.
 */
#include "support/loopback_listen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TLoopbackListen ListenOnLoopback(int queueLength, const std::string &who) {
    TLoopbackListen listen;
    listen.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen.Fd < 0)
        throw std::runtime_error(who + ": socket failed");
    const int one = 1;
    ::setsockopt(listen.Fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in address is still 0, which asks the kernel for a free one; getsockname then
    // writes the chosen port back into address.
    if (::bind(listen.Fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::listen(listen.Fd, queueLength) != 0 ||
        ::getsockname(listen.Fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        ::close(listen.Fd);
        throw std::runtime_error(who + ": cannot listen on 127.0.0.1");
    }
    listen.Port = ntohs(address.sin_port);
    return listen;
}
