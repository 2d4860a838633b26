#include "app/fetch/fetch_deadline.h"

#include <csignal>

#include <pthread.h>

TFetchDeadlines::TFetchDeadlines() : FThread([this] { Run(); }) {}

TFetchDeadlines::~TFetchDeadlines() {
    {
        std::lock_guard lock(FMutex);
        FEnding = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TFetchDeadlines::Watch(TFetchCancel &cancel, TClock::time_point at) {
    {
        std::lock_guard lock(FMutex);
        FWatched[&cancel] = at;
    }
    FChanged.notify_all();
}

void TFetchDeadlines::Forget(TFetchCancel &cancel) {
    // Under the lock: once this returns, the thread will not touch cancel.
    std::lock_guard lock(FMutex);
    FWatched.erase(&cancel);
}

void TFetchDeadlines::Run() {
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
