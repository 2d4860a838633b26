#pragma once
// The progress line of a run of many URLs, drawn on standard error when it
// is a terminal: how many are done (of how many, when the lists could be
// counted), the rate, the failures and the time left.

#include <cstdint>
#include <optional>
#include <string>

struct TBatchCounts {
    uint64_t Done = 0;             // URLs finished (retries not counted)
    std::optional<uint64_t> Total; // URLs in the run, when known
    uint64_t Failed = 0;           // of those done, the ones that failed
    double ElapsedSeconds = 0;     // since the run started
};

// "120/5000 done, 40.0/s, 2 failed, 2:02 left"; without a total the part
// after the rate is only the failures; no time left before a rate is known.
std::string ProgressLine(const TBatchCounts &counts);
// What draws the line over the previous one on a terminal, and what
// clears it at the end.
std::string ProgressDraw(const std::string &line);
std::string ProgressClear();
