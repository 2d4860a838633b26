#include "app/batch/retry_wait.h"

#include "core/date_time.h"
#include "text/internet_date.h"

#include <algorithm>
#include <cmath>

namespace {

// TDateTime counts days from 30 December 1899; the Unix epoch is day 25569.
constexpr double kUnixEpochDay = 25569.0;

} // namespace

std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view value,
                                                        std::chrono::system_clock::time_point now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty())
        return std::nullopt;
    if (value.find_first_not_of("0123456789") == std::string_view::npos) {
        // A count of seconds far past any cap is still a wait as long as the cap.
        int64_t seconds = 0;
        for (const char c : value) {
            seconds = seconds * 10 + (c - '0');
            if (seconds > int64_t{1} << 40)
                break;
        }
        return std::chrono::seconds(seconds);
    }
    double day = 0;
    try {
        day = InternetTextToUTC(value);
    } catch (...) {
        // No zone information: the date cannot be placed in time.
        return std::nullopt;
    }
    // A text that holds no date reads as day 0 (less the zone's offset).
    if (day < 1)
        return std::nullopt;
    const double at = (day - kUnixEpochDay) * kSecondsPerDay * 1000.0;
    const double from = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
    return std::chrono::milliseconds(std::llround(std::max(0.0, at - from)));
}

std::chrono::milliseconds RetryWait(std::optional<std::chrono::milliseconds> asked, int32_t retry,
                                    std::chrono::milliseconds cap) {
    std::chrono::milliseconds wait = cap;
    if (asked)
        wait = *asked;
    else if (retry < 30)
        wait = std::chrono::milliseconds(1000) * (int64_t{1} << retry);
    return std::min(wait, cap);
}

bool RetryableStatus(int32_t status) {
    return status == 429 || status == 503;
}
