/*
 * Runs one thread that sleeps until the earliest registered deadline and cancels what has expired.
 * Watch adds an entry and wakes the thread, Forget removes one, and the destructor stops and joins
 * it. The map and the ending flag are shared under one mutex.
 */
#include "app/fetch/fetch_time_limit.h"

#include <csignal>

#include <pthread.h>

const char *const SOperationTimedOut = "Operation timed out.";

TFetchTimeLimit::TFetchTimeLimit(std::chrono::milliseconds limit)
    : FLimit(limit), FThread([this] { Run(); }) {}

TFetchTimeLimit::~TFetchTimeLimit() {
    {
        std::lock_guard lock(FMutex);
        FEnding = true;
    }
    FChanged.notify_all();
    FThread.join();
}

TFetchTimeLimit::TClock::time_point TFetchTimeLimit::Watch(TFetchCancel &cancel) {
    const TClock::time_point at = TClock::now() + FLimit;
    {
        std::lock_guard lock(FMutex);
        FWatched[&cancel] = at;
    }
    // The thread may be asleep with no deadline or a later one, so it must wake and work out its
    // sleep again.
    FChanged.notify_all();
    return at;
}

void TFetchTimeLimit::Forget(TFetchCancel &cancel) {
    std::lock_guard lock(FMutex);
    FWatched.erase(&cancel);
}

void TFetchTimeLimit::Run() {
    // Signals are for the threads that expect them (Ctrl-C has its own):
    // one delivered here would take its default action.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(FMutex);
    while (!FEnding) {
        TClock::time_point next = TClock::time_point::max();
        const TClock::time_point now = TClock::now();
        for (auto at = FWatched.begin(); at != FWatched.end();) {
            if (at->second <= now) {
                // Called with FMutex held, so a Forget on another thread waits until this cancel
                // is finished.
                at->first->Cancel();
                at = FWatched.erase(at);
            } else {
                next = std::min(next, at->second);
                ++at;
            }
        }
        if (next == TClock::time_point::max())
            FChanged.wait(lock);
        else
            FChanged.wait_until(lock, next);
    }
}
