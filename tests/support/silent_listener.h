#pragma once
// A port on 127.0.0.1 that takes connections into its queue and never
// accepts them: the connect succeeds and a request sent there waits for its
// answer for ever, until the client gives up or is cancelled. Held for as
// long as the object lives.

#include <string>

class TSilentListener {
public:
    // Raises std::runtime_error when the port cannot be had.
    TSilentListener();
    ~TSilentListener();
    TSilentListener(const TSilentListener &) = delete;
    TSilentListener &operator=(const TSilentListener &) = delete;
    int Port() const { return FPort; }
    // "http://127.0.0.1:PORT/"
    std::string Url() const;

private:
    int FFd = -1;
    int FPort = 0;
};
