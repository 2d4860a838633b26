/*
 * Checks how long a batch run waits before it tries a URL again. RetryAfterWait turns a
 * Retry-After value into a wait or into nothing; RetryWait takes that result, falls back to a
 * doubling wait when there is none, and holds either to a cap. RetryableStatus says which answers
 * are worth another try.
 */
#include "app/batch/retry_wait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// 2026-12-15 12:00:00 UTC.
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1797336000)};

} // namespace

TEST(RetryWait, RetryAfterSecondsOrDate) {
    // A date is measured from kNow, so 12:00:30 gives 30 s and a date already passed gives 0, not
    // a negative wait. Unreadable values give nullopt, which differs from 0: it leaves the choice
    // to the back-off.
    struct Case {
        const char *name;
        const char *value;
        std::optional<std::chrono::milliseconds> wait;
    } cases[] = {
        {"seconds", "120", 120s},
        {"blanks around", " 5\t", 5s},
        {"zero", "0", 0ms},
        {"IMF date ahead", "Tue, 15 Dec 2026 12:00:30 GMT", 30s},
        {"RFC 850 date ahead", "Tuesday, 15-Dec-26 12:01:00 GMT", 60s},
        {"asctime date ahead", "Tue Dec 15 12:00:02 2026", 2s},
        {"date passed", "Tue, 15 Dec 2026 11:00:00 GMT", 0ms},
        {"negative", "-5", std::nullopt},
        {"fraction", "1.5", std::nullopt},
        {"empty", "", std::nullopt},
        {"words", "soon", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RetryAfterWait(c.value, kNow), c.wait);
    }
}

TEST(RetryWait, BackOffDoublesAndTheCapBinds) {
    // The back-off is 1 s doubled once per earlier retry: retry 3 gives 8 s, and retry 10 would
    // give 1024 s but stops at the 30 s cap. Retry 100 must reach the cap too, without overflowing
    // on the way.
    struct Case {
        const char *name;
        std::optional<std::chrono::milliseconds> asked;
        int32_t retry;
        std::chrono::milliseconds cap, wait;
    } cases[] = {
        {"first", std::nullopt, 0, 30s, 1s},        {"second", std::nullopt, 1, 30s, 2s},
        {"fourth", std::nullopt, 3, 30s, 8s},       {"capped back-off", std::nullopt, 10, 30s, 30s},
        {"far out", std::nullopt, 100, 30s, 30s},   {"asked", 7s, 3, 30s, 7s},
        {"asked past the cap", 3600s, 0, 30s, 30s}, {"no wait at all", std::nullopt, 0, 0ms, 0ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RetryWait(c.asked, c.retry, c.cap), c.wait);
    }
    for (int32_t status : {429, 503})
        EXPECT_TRUE(RetryableStatus(status));
    for (int32_t status : {200, 404, 500, 502, 504})
        EXPECT_FALSE(RetryableStatus(status));
}
