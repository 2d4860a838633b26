/*
 * Checks the text of a batch run's progress line, built from counts of URLs done, total, failed
 * and elapsed seconds, and the control sequences that redraw or erase it in place.
 */
#include "app/batch/batch_progress.h"

#include <gtest/gtest.h>

TEST(BatchProgress, LineShowsDoneRateFailuresAndTimeLeft) {
    // Time left is what remains divided by the rate so far: 120 done in 3 s is 40/s, and 4880 more
    // take 122 s, shown as 2:02. Without a rate or a total it is left out.
    struct Case {
        const char *name;
        TBatchCounts counts;
        const char *line;
    } cases[] = {
        {"at the start", {0, 5000, 0, 0}, "0/5000 done, 0.0/s, 0 failed"},
        {"with a total", {120, 5000, 2, 3}, "120/5000 done, 40.0/s, 2 failed, 2:02 left"},
        {"hours left", {10, 100000, 0, 10}, "10/100000 done, 1.0/s, 0 failed, 27:46:30 left"},
        {"no total", {7, std::nullopt, 1, 2}, "7 done, 3.5/s, 1 failed"},
        {"all done", {50, 50, 0, 5}, "50/50 done, 10.0/s, 0 failed, 0:00 left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgressLine(c.counts), c.line);
    }
    EXPECT_EQ(ProgressDraw("1 done"), "\r1 done\x1b[K");
    EXPECT_EQ(ProgressClear(), "\r\x1b[K");
}
