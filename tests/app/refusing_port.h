#pragma once
// A port of 127.0.0.1 that refuses connections for as long as the object
// lives: bound, so nothing else can take it, and not listening.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class TRefusingPort {
public:
    TRefusingPort() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(FFd, reinterpret_cast<sockaddr *>(&addr), len) == 0 &&
            ::getsockname(FFd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            FPort = ntohs(addr.sin_port);
    }
    ~TRefusingPort() { ::close(FFd); }
    TRefusingPort(const TRefusingPort &) = delete;
    TRefusingPort &operator=(const TRefusingPort &) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

private:
    int FFd = -1;
    int FPort = 0;
};
