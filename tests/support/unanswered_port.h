#pragma once
// Ports on 127.0.0.1 for connect failures: one where nothing listens (a
// connect is refused at once) and one whose listen queue is full (a connect
// gets no answer at all, so only a time-out ends it).

class TClosedPort {
public:
    TClosedPort(); // picks a free port and leaves it unbound
    int Port() const { return FPort; }

private:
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
