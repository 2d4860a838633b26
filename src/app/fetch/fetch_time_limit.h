#pragma once
// --max-time: the longest a whole fetch may take (connect, request, answer
// and body), the same for a fetch on the main thread, a worker's or an
// agent's of a comparison. One thread of this class watches the clocks of
// every running fetch and cancels one whose time is up: its sockets are shut
// down (see TFetchCancel), so it unwinds on its own thread with the closed
// connection's failure, which the front end then reports as
// SOperationTimedOut. A fetch joins through a TFetchGuard.

#include "app/fetch/fetch_cancel.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// What a fetch that ran out of time shows instead of its failure.
extern const char *const SOperationTimedOut;

class TFetchTimeLimit {
public:
    using TClock = std::chrono::steady_clock;

    explicit TFetchTimeLimit(std::chrono::milliseconds limit);
    ~TFetchTimeLimit(); // ends the watching thread
    TFetchTimeLimit(const TFetchTimeLimit &) = delete;
    TFetchTimeLimit &operator=(const TFetchTimeLimit &) = delete;

    std::chrono::milliseconds Limit() const { return FLimit; }

    // Cancels cancel once the limit has passed from now, unless it is
    // forgotten first; returns that moment. cancel is not owned and must
    // stay until Forget.
    TClock::time_point Watch(TFetchCancel &cancel);
    // Once this returns, the watching thread no longer touches cancel.
    void Forget(TFetchCancel &cancel);

private:
    void Run();

    const std::chrono::milliseconds FLimit;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::map<TFetchCancel *, TClock::time_point> FWatched;
    bool FEnding = false;
    std::thread FThread;
};
