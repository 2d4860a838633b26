#pragma once
// Which URL of a run of many starts next: the lowest-numbered one whose host
// has a free connection and whose wait is over. Hosts get at most PerHost
// connections at once and Delay between two starts; a URL waiting for a
// retry keeps its place. A worker whose client keeps its connection to a
// host open after a fetch keeps that host's slot until it closes it, so
// idle kept connections count too. The schedule holds no lock and reads no clock: the run
// that drives it does both, so it is tested as plain code.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

using TBatchClock = std::chrono::steady_clock;

struct TBatchJob {
    uint64_t Index = 0;                  // position in the list, from 0
    std::string Given;                   // as written in the list
    std::string Url;                     // the address to fetch
    std::string HostKey;                 // "host:port": the unit of politeness
    int32_t Retries = 0;                 // tries made after the first
    TBatchClock::time_point NotBefore{}; // a retry waits until then
};

struct TPoliteness {
    int32_t PerHost = 4;                // fetches at once to one host and port
    std::chrono::milliseconds Delay{0}; // between two starts to one host
};

class TBatchSchedule {
public:
    // window: the most URLs taken in and not yet done with (waiting,
    // running, or finished and waiting to be printed).
    TBatchSchedule(TPoliteness politeness, size_t window);

    // Whether another URL may be taken in now.
    bool HasRoom() const { return FAdmitted - FPrinted < FWindow; }
    // Takes in the next URL of the list; its Index is the count so far.
    void Admit(TBatchJob job);
    // The job to start at now, its host's slot taken; none when no waiting
    // job may start yet. Then wake is the moment one may (max() when only a
    // finishing fetch can free one). held: the host whose slot the asking
    // worker holds already (or empty); a job of that host needs no other,
    // and goes first, so the kept connection serves it.
    std::optional<TBatchJob> Take(TBatchClock::time_point now, TBatchClock::time_point &wake,
                                  const std::string &held = {});
    // A started job ended. With keep, the worker keeps the host's slot (its
    // connection stays open); else the slot is free again.
    void Finished(const TBatchJob &job, bool keep = false);
    // A started job is to be tried again at `at`; it waits in its place.
    void Retry(TBatchJob job, TBatchClock::time_point at, bool keep = false);
    // A worker closed its connection to host: the slot it kept is free.
    void Release(const std::string &host);
    // A result left the run (printed): room for one more URL.
    void Printed() { ++FPrinted; }
    // Drops every job not started (after an interrupt); returns how many.
    size_t DropWaiting();

    size_t Waiting() const { return FWaiting.size(); }
    size_t Running() const { return FRunning; }
    uint64_t Admitted() const { return FAdmitted; }

private:
    struct THost {
        int32_t Running = 0;
        TBatchClock::time_point NextStart{};
    };
    void Forget();

    TPoliteness FPoliteness;
    size_t FWindow;
    std::deque<TBatchJob> FWaiting; // in index order
    std::unordered_map<std::string, THost> FHosts;
    size_t FRunning = 0;
    uint64_t FAdmitted = 0;
    uint64_t FPrinted = 0;
    TBatchClock::time_point FNow{}; // the latest moment Take was given
};
