#pragma once
// One fetch of a client, on the thread that runs it, under what may end it
// from another thread: an outside cancel (the compare window's Cancel) and
// the time limit's clock. A client is never touched from two threads: the
// fetch's own thread hands the client's open socket in (Watch, at the start
// and at every status of the connection), and the cancels shut that socket
// down.

#include "app/fetch/fetch_cancel.h"
#include "app/fetch/fetch_time_limit.h"

#include <optional>

class TIdHTTP;

class TFetchGuard {
public:
    // cancel and limit are not owned, may be null, and outlive the guard.
    // The limit's clock starts now.
    TFetchGuard(TFetchCancel *cancel, TFetchTimeLimit *limit);
    ~TFetchGuard();
    TFetchGuard(const TFetchGuard &) = delete;
    TFetchGuard &operator=(const TFetchGuard &) = delete;

    // Hands the client's open socket, if any, to the cancels. Call it once
    // at the start (a connection kept from the fetch before reports no new
    // status) and from the client's status handler: every status comes at
    // a step of the connection, on the fetch's own thread.
    void Watch(TIdHTTP &http);

    // The time limit ended the fetch: its clock cancelled it, or the fetch
    // ended past its time (a connect bounded by the same limit fails on its
    // own just before the clock would cancel it).
    bool TimedOut() const;

private:
    TFetchTimeLimit *FLimit;
    TFetchCancel FClock; // cancelled by FLimit's thread when time is up
    TFetchTimeLimit::TClock::time_point FDeadline;
    std::optional<TFetchCancel::TWatch> FOuterWatch;
    std::optional<TFetchCancel::TWatch> FClockWatch;
};
