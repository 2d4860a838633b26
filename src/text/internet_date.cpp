#include "text/internet_date.h"

#include "core/id_exceptions.h"
#include "core/text.h"
#include "text/string_helpers.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

const char *const SFailedTimeZoneInfo = "Failed attempting to retrieve time zone information.";

namespace {

constexpr std::array<std::string_view, 7> kInDays = {"SUN", "MON", "TUE", "WED",
                                                     "THU", "FRI", "SAT"};
constexpr std::array<std::string_view, 12> kInMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<const char *, 7> kOutDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char *, 12> kOutMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr double kMinutesPerDay = 1440.0;
// A year written with two digits (RFC 850 dates and old cookies): below this
// it is taken as 20xx, from it on as 19xx.
constexpr int kTwoDigitYearPivot = 80;
// The year read when none is found; then the year may follow the time (asctime).
constexpr int kNoYear = 1900;

int FindName(std::string_view text, std::span<const std::string_view> names) {
    const int i = FindInList(UpperCase(text), names, true);
    return i + 1;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int DayNumber(std::string_view text) {
    return FindName(text, kInDays);
}

int MonthNumber(std::string_view text) {
    return FindName(text, kInMonths);
}

// Reads, after an optional day name:
//   RFC 1123  "06 Nov 1994 08:49:37 GMT"
//   RFC 850   "06-Nov-94 08:49:37 GMT"
//   asctime   "Nov  6 08:49:37 1994"
// and the same with the month first. Any date or time out of range gives 0.
TDateTime ParseDatePrefix(std::string &text) {
    text = Trim(text);
    if (text.empty())
        return 0;

    if (DayNumber(std::string_view(text).substr(0, 3)) != 0) {
        TakeToken(text, " ");
        text = TrimLeft(text);
    }

    const int dash = FindSub("-", text);
    const int space = FindSub(" ", text);
    const std::string_view sep = (dash > 1 && dash < space) ? "-" : " ";

    int month = 0;
    int day = 1;
    auto readMonth = [&] {
        month = MonthNumber(TakeToken(text, sep));
        text = TrimLeft(text);
    };
    auto readDay = [&] {
        day = StrToIntDef(TakeToken(text, sep), 1);
        text = TrimLeft(text);
    };
    std::string ahead = text;
    if (MonthNumber(TakeToken(ahead, sep)) > 0) {
        readMonth();
        readDay();
    } else {
        readDay();
        readMonth();
    }

    // The year is told from "no year here" by whether it reads as a number,
    // not by its value: 1900 is a year a date may carry.
    std::string yearText = TakeToken(text, " ");
    int year = kNoYear;
    if (const auto written = TryStrToInt(yearText)) {
        year = *written;
    } else {
        // asctime puts the time before the year.
        year = TryStrToInt(text).value_or(kNoYear);
        text = std::move(yearText);
    }
    if (year >= 0 && year < kTwoDigitYearPivot)
        year += 2000;
    else if (year >= kTwoDigitYearPivot && year < 100)
        year += 1900;

    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        return 0;

    if (FindSub(":", text) > 0) {
        std::string clock = TakeToken(text, " ");
        const int hour = StrToIntDef(TakeToken(clock, ":"), 0);
        const int minute = StrToIntDef(TakeToken(clock, ":"), 0);
        const int second = StrToIntDef(TakeToken(clock, " "), 0);
        TDateTime time = 0;
        if (!TryEncodeTime(hour, minute, second, 0, time))
            return 0;
        result += time;
    }
    text = TrimLeft(text);
    return result;
}

// "+hhmm" or "-hhmm" (RFC 5322 3.3 zone); anything else is no offset.
TDateTime ZoneOffsetValue(std::string_view text) {
    const std::string t = Trim(text).substr(0, 5);
    if (t.size() < 5 || (t[0] != '+' && t[0] != '-'))
        return 0;
    for (size_t i = 1; i < 5; ++i) {
        if (!IsDigit(t[i]))
            return 0;
    }
    const int hours = StrToInt(std::string_view(t).substr(1, 2));
    const int minutes = StrToInt(std::string_view(t).substr(3, 2));
    if (hours > 23 || minutes > 59)
        return 0;
    const TDateTime offset = hours / 24.0 + minutes / kMinutesPerDay;
    return t[0] == '-' ? -offset : offset;
}

TDateTime LocalZoneOffset() {
    // tzset picks up a TZ changed since the last call, so the offset is the
    // one in force now. It also looks at the zone file on every call, which
    // costs system calls for each date of each response and each cookie, so
    // it runs only when TZ is not what it was last time here. Under one TZ
    // the offset changes only with the second, so within a second it is
    // worked out once.
    thread_local bool zoneRead = false;
    thread_local std::string zoneText; // TZ as last seen, "=" first when set
    thread_local time_t offsetSecond = static_cast<time_t>(-1);
    thread_local TDateTime offset = 0;
    const char *tz = std::getenv("TZ");
    const bool sameZone =
        zoneRead && (tz != nullptr ? !zoneText.empty() && std::string_view(zoneText).substr(1) == tz
                                   : zoneText.empty());
    if (!sameZone) {
        tzset();
        zoneText = tz != nullptr ? std::string("=") + tz : std::string();
        zoneRead = true;
        offsetSecond = static_cast<time_t>(-1);
    }
    const time_t now = time(nullptr);
    if (now != static_cast<time_t>(-1) && now == offsetSecond)
        return offset;
    std::tm local{};
    if (now == static_cast<time_t>(-1) || !localtime_r(&now, &local))
        throw EIdFailedToRetreiveTimeZoneInfo(SFailedTimeZoneInfo);
    const long minutes = local.tm_gmtoff / 60;
    offset = static_cast<double>(minutes) / kMinutesPerDay;
    offsetSecond = now;
    return offset;
}

std::optional<TDateTime> FixdateValue(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    //  0    5  8   12   17 20 23 26
    constexpr size_t kLength = 29;
    text = TrimView(text);
    if (text.size() != kLength || text.substr(26) != "GMT")
        return std::nullopt;
    for (const size_t at : {3, 4, 7, 11, 16, 19, 22, 25})
        if (text[at] != (at == 3 ? ',' : at == 19 || at == 22 ? ':' : ' '))
            return std::nullopt;
    auto number = [&](size_t at, size_t digits) {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (!IsDigit(text[i]))
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int day = number(5, 2);
    const int year = number(12, 4);
    const int hour = number(17, 2);
    const int minute = number(20, 2);
    const int second = number(23, 2);
    const int month = MonthNumber(text.substr(8, 3));
    // A year below 100 is read with the two-digit pivot; the general reader
    // does that.
    if (DayNumber(text.substr(0, 3)) == 0 || month == 0 || day < 0 || year < 100 || hour < 0 ||
        minute < 0 || second < 0)
        return std::nullopt;
    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
        return std::nullopt;
    return date + time;
}

TDateTime InternetTextToUTC(std::string_view text) {
    // Nearly every date a server sends has the fixed form; its value is the
    // one the general reader below gives it, without the copies.
    if (const auto fixdate = FixdateValue(text))
        return *fixdate;
    std::string rest(text);
    const TDateTime moment = ParseDatePrefix(rest);
    // A zone name ("GMT", "EST") is not read: it counts as UTC.
    const TDateTime offset = rest.size() >= 5 ? ZoneOffsetValue(rest) : 0;
    return moment - offset;
}

TDateTime InternetTextToLocal(std::string_view text) {
    return InternetTextToUTC(text) + LocalZoneOffset();
}

std::string ZoneOffsetText(TDateTime offset, bool isGMT) {
    if (offset == 0 && isGMT)
        return "GMT";
    const long long minutes = std::llround(std::fabs(offset) * kMinutesPerDay);
    std::string text =
        Format(" %02d%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    text[0] = offset < 0 ? '-' : '+';
    return text;
}

std::string InternetDateText(TDateTime value, bool isGMT) {
    int year, month, day, hour, minute, second, ms;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, ms);
    const std::string clock = Format("%02d:%02d:%02d", hour, minute, second);
    const std::string zone = ZoneOffsetText(LocalZoneOffset(), isGMT);
    const char *monthName = month >= 1 && month <= 12 ? kOutMonths[month - 1] : "";
    return Format("%s, %d %s %d %s %s", kOutDays[DayOfWeek(value) - 1], day, monthName, year,
                  clock.c_str(), zone.c_str());
}
