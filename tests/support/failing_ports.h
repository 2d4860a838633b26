#pragma once
// Ports on 127.0.0.1 for connect failures, held for as long as the object
// lives so nothing else can take them: one that refuses a connect at once
// and one that never answers it, so only a time-out ends the connect.

#include <string>

class TRefusingPort {
public:
    // Bound and not listening: the kernel answers every connect with a reset.
    TRefusingPort();
    ~TRefusingPort();
    TRefusingPort(const TRefusingPort &) = delete;
    TRefusingPort &operator=(const TRefusingPort &) = delete;
    int Port() const { return FPort; }
    // "http://127.0.0.1:PORT/"
    std::string Url() const;

private:
    int FFd = -1;
    int FPort = 0;
};

class TUnansweredPort {
public:
    // Listens with a queue of 0 and fills it with one connection that is
    // never accepted; the kernel then drops every further connection attempt.
    TUnansweredPort();
    ~TUnansweredPort();
    TUnansweredPort(const TUnansweredPort &) = delete;
    TUnansweredPort &operator=(const TUnansweredPort &) = delete;
    int Port() const { return FPort; }

private:
    void Close();
    int FListenFd = -1;
    int FFillerFd = -1;
    int FPort = 0;
};
