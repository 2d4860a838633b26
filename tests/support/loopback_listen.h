#pragma once
// A listening socket on 127.0.0.1 at a port the kernel picks: what every
// in-test server starts from.

#include <string>

struct TLoopbackListen {
    int Fd = -1; // owned by the caller, which closes it
    int Port = 0;
};

// Raises std::runtime_error starting with who when no socket can listen.
TLoopbackListen ListenOnLoopback(int queueLength, const std::string &who);
