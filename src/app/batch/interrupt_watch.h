#pragma once
// Ctrl-C during a run of many URLs: the first stops handing out URLs and
// lets the running fetches finish and print; a second ends the program at
// once. SIGINT is blocked in every thread and taken by a thread of its own
// with sigwait, so what it does runs as ordinary code (locks, wake-ups),
// not in a signal handler.

#include <atomic>
#include <functional>
#include <thread>

#include <csignal>

class TInterruptWatch {
public:
    // Exit status of a run stopped by Ctrl-C (128 + SIGINT, as a shell reports).
    static constexpr int kExitInterrupted = 130;

    // onFirst runs on the watching thread at the first Ctrl-C. Create the
    // watch before any other thread, so they all inherit the blocked signal.
    explicit TInterruptWatch(std::function<void()> onFirst);
    // Stops watching; the signal's old mask comes back.
    ~TInterruptWatch();
    TInterruptWatch(const TInterruptWatch &) = delete;
    TInterruptWatch &operator=(const TInterruptWatch &) = delete;

    bool Interrupted() const { return FInterrupted.load(); }
    // Readable after the first Ctrl-C: ends a wait for input.
    int WakeFd() const { return FPipe[0]; }

private:
    void Watch();

    std::function<void()> FOnFirst;
    std::atomic<bool> FInterrupted{false};
    std::atomic<bool> FEnding{false};
    sigset_t FOldMask{};
    int FPipe[2] = {-1, -1};
    std::thread FThread;
};
