#pragma once
// Reading the date texts of HTTP headers and cookies (RFC 1123, RFC 850 and
// asctime forms) into local date-times, and writing local date-times as
// header dates. Zone offsets are day fractions, east of UTC positive.

#include "core/date_time.h"

#include <optional>
#include <string>
#include <string_view>

extern const char *const SFailedTimeZoneInfo;

// 1 (Sunday) .. 7 for a three-letter day name in any letter case, else 0.
int DayNumber(std::string_view text);
// 1 .. 12 for a three-letter month name in any letter case, else 0.
int MonthNumber(std::string_view text);

// Reads the date and time at the front of text; 0 when they cannot be read.
// text is left holding what follows (the zone part), left-trimmed.
TDateTime ParseDatePrefix(std::string &text);
// The offset written as a sign and four digits hhmm at the front of text; 0
// for anything else.
TDateTime ZoneOffsetValue(std::string_view text);
// The local zone's offset from UTC now in force (daylight saving included).
// Raises EIdFailedToRetreiveTimeZoneInfo when the C library cannot tell.
TDateTime LocalZoneOffset();
// A date of the fixed form "Sun, 06 Nov 1994 08:49:37 GMT" (blanks around
// it aside) read as a UTC date-time, the value InternetTextToUTC gives it;
// none for any other text, also one the form fits but whose date or time is
// out of range.
std::optional<TDateTime> FixdateValue(std::string_view text);
// The moment a header date names, as a local date-time. Named zones ("GMT",
// "EST") count as UTC; a text with no date gives just the local offset.
TDateTime InternetTextToLocal(std::string_view text);
// The same moment in UTC: InternetTextToLocal less the local offset.
TDateTime InternetTextToUTC(std::string_view text);

// "+hhmm" / "-hhmm", or "GMT" for a zero offset when isGMT.
std::string ZoneOffsetText(TDateTime offset, bool isGMT);
// "Sun, 6 Nov 1994 08:49:37 +0100": the local value labelled with the local
// zone's current offset.
std::string InternetDateText(TDateTime value, bool isGMT = false);
