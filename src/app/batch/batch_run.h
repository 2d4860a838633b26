#pragma once
// A run of many URLs at once: N workers, each with a fetcher of its own,
// take URLs from the schedule as the list is read; results go out whole,
// in list order (or as they complete), while a window of at most a few
// times N URLs is in hand.

#include "app/batch/batch_schedule.h"
#include "app/batch/output_buffer.h"
#include "app/batch/url_source.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What one URL puts out: written whole, standard output first.
struct TBatchOutput {
    std::string Out;
    std::string Err;
    bool Failed = false; // a fetch failed or its answer was refused
    bool Varies = false; // (comparisons) an answer differed between agents
    // (comparisons) the baseline was turned away: nothing could be compared
    bool Inconclusive = false;
};

// One try at a URL.
struct TBatchAttempt {
    TBatchOutput Output;
    // Worth another try later: a 429 or 503 answer, or no answer at all.
    bool Retryable = false;
    std::optional<std::chrono::milliseconds> RetryAfter; // as the server asked
};

// A worker's own means to fetch (its own client and connection), or the
// serial run's. Made and destroyed on the run's thread, used on one
// worker's thread only.
class TBatchFetcher {
public:
    virtual ~TBatchFetcher() = default;
    virtual TBatchAttempt Fetch(const TBatchJob &job) = 0;
    // Whether a fetch may leave a connection open to its host (kept alive
    // for the next request there).
    virtual bool KeepsConnection() const { return false; }
    // Closes a connection left open.
    virtual void CloseConnection() {}
};

struct TBatchSettings {
    int32_t Workers = 1;
    TPoliteness Politeness;
    int32_t Retries = 0;                           // more tries per URL at most
    std::chrono::milliseconds MaxRetryWait{30000}; // longest wait before one
    bool Ordered = true;                           // results in list order
    bool Progress = false;                         // draw the progress line on standard error
    bool OutTerminal = false; // standard output is a terminal: no result waits in a buffer
    std::string Prologue;     // written before the first result
    // Text output: with more than one URL, each result is a group headed
    // "==> URL <==", an empty line between two.
    bool TextGroups = true;
    int OutFd = 1;
    int ErrFd = 2;
};

// The exit-relevant outcome of a run.
struct TBatchSummary {
    bool Failed = false;
    bool Varies = false;
    bool Inconclusive = false;
    bool Interrupted = false; // stopped by Ctrl-C
    std::string WriteError;   // output could not be written (the reason)
    std::string ReadError;    // a list could not be read to its end
};

// Makes a fetcher, told whether its text results are groups (see
// TextGroups): then each starts with GroupHead.
using TMakeFetcher = std::function<std::unique_ptr<TBatchFetcher>(bool Grouped)>;

// The heading of a URL's group of lines: "==> URL <==", the URL as given.
std::string GroupHead(std::string_view given);

// Runs every URL of source. makeFetcher is called once per worker. The
// first Ctrl-C stops taking URLs; a second ends the program.
TBatchSummary RunBatch(TUrlSource &source, const TBatchSettings &settings,
                       const TMakeFetcher &makeFetcher);
