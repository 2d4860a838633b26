/*
 * Converts between calendar fields and day-count doubles using whole-number arithmetic. Encoding
 * checks the fields, counts days from year 1 and shifts the count by kDateDelta; decoding first
 * passes through Split, which rounds to whole milliseconds. The throwing encoders wrap the Try
 * versions, which leave out untouched on failure.
 */
#include "core/date_time.h"

#include "core/exception.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace {
const char *const SDateEncodeError = "Invalid argument to date encode";
const char *const STimeEncodeError = "Invalid argument to time encode";
constexpr int64_t kDateDelta = 693594; // days from 0001-01-01 (day 1) to 1899-12-30
constexpr int64_t kMsPerDay = 86400000;

// The value as whole milliseconds since the epoch day, rounded the way the
// decoders expect (negative values count the time of day backwards).
void Split(TDateTime value, int64_t &days, int64_t &ms) {
    // Rounding to milliseconds before splitting lets a time just under midnight carry into the
    // next day. Division truncates toward zero, so -1.25 gives day -1 and 21600000 ms, which is
    // 06:00.
    int64_t total = static_cast<int64_t>(std::llround(value * kMsPerDay));
    days = total / kMsPerDay;
    ms = total % kMsPerDay;
    if (ms < 0)
        ms = -ms;
}
} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime &out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    int64_t days = 0;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    const int64_t y = year - 1;
    // Adds a leap day for each earlier leap year. For 1899-12-30, y is 1898: 364 + 692770 + 474 -
    // 18 + 4 = 693594, which becomes 0 after the shift.
    days += day + y * 365 + y / 4 - y / 100 + y / 400;
    out = static_cast<double>(days - kDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime &out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime out;
    if (!TryEncodeDate(year, month, day, out))
        throw EConvertError(SDateEncodeError);
    return out;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime out;
    if (!TryEncodeTime(hour, minute, second, millisecond, out))
        throw EConvertError(STimeEncodeError);
    return out;
}

void DecodeDate(TDateTime value, int &year, int &month, int &day) {
    int64_t days, ms;
    Split(value, days, ms);
    int64_t n = days + kDateDelta; // 1 = 0001-01-01
    // Dates before 0001-01-01 decode as all zeros.
    if (n <= 0) {
        year = month = day = 0;
        return;
    }
    --n;
    int64_t y = 1;
    const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
    y += 400 * (n / d400);
    n %= d400;
    int64_t c = n / d100;
    // The last day of a 400-year cycle divides to 4 because the fourth century is one day longer.
    // For 2000-12-31, n is 146096 and 146096 / 36524 = 4; without the cap the year would come out
    // as 2001.
    if (c == 4)
        c = 3;
    y += 100 * c;
    n -= c * d100;
    y += 4 * (n / d4);
    n %= d4;
    int64_t k = n / 365;
    // The same cap for day 366 of a leap year, where 1460 / 365 = 4.
    if (k == 4)
        k = 3;
    y += k;
    n -= k * 365;
    year = static_cast<int>(y);
    month = 1;
    // n is a zero-based day of the year here, so the loop stops by December.
    while (n >= DaysInMonth(year, month)) {
        n -= DaysInMonth(year, month);
        ++month;
    }
    day = static_cast<int>(n) + 1;
}

void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &millisecond) {
    int64_t days, ms;
    Split(value, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    millisecond = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
    int64_t days, ms;
    Split(value, days, ms);
    // Day 0 (1899-12-30) was a Saturday.
    int64_t w = (days + 6) % 7;
    // The remainder keeps the dividend's sign: day -7 gives -1, then 6, and returns 7, Saturday.
    if (w < 0)
        w += 7;
    return static_cast<int>(w) + 1;
}

TDateTime Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    const time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    // The date is a whole number and the time a fraction below 1, so their sum holds both.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(tv.tv_usec / 1000));
}
