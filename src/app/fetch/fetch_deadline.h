#pragma once
// The --max-time of fetches that run on threads of their own. The serial
// limit watches the clock from inside the connection's waits on the main
// thread; a worker's fetch is instead watched from a thread of this class,
// which cancels it (its sockets are shut down, see TFetchCancel) once its
// time is up, so it unwinds on its own thread.

#include "app/fetch/fetch_cancel.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

class TFetchDeadlines {
public:
    using TClock = std::chrono::steady_clock;

    TFetchDeadlines();
    ~TFetchDeadlines(); // ends the watching thread
    TFetchDeadlines(const TFetchDeadlines &) = delete;
    TFetchDeadlines &operator=(const TFetchDeadlines &) = delete;

    // Cancels cancel at `at` unless it is forgotten first. cancel is not
    // owned and must stay until Forget.
    void Watch(TFetchCancel &cancel, TClock::time_point at);
    void Forget(TFetchCancel &cancel);

private:
    void Run();

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::map<TFetchCancel *, TClock::time_point> FWatched;
    bool FEnding = false;
    std::thread FThread;
};
