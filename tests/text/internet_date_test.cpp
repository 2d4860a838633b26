/*
 * Checks the conversion between internet date texts and TDateTime values, in which a day is 1.0.
 * Reading takes the date and time off the front, subtracts the zone offset to reach UTC and, for
 * local results, adds the offset of the local zone. Writing goes the other way and appends the
 * local offset. The local zone is state outside the calls, so tests that depend on it create a
 * TZoneScope before converting. The last test holds the fast path for one fixed form against the
 * general reader.
 */
#include "text/internet_date.h"

#include "core/id_exceptions.h"

#include "support/zone_scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr const char *kZoneUtc = "UTC0";

// Date and time add up because the time is a fraction of a day: 12:00 adds 0.5. No zone is
// involved, so the same value can stand for a UTC or a local moment.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

// One second is about 1.2e-5 days; results must be within a millisecond.
constexpr double kMillisecond = 1.0 / 86400000.0;

} // namespace

TEST(InternetDate, NamesOfDaysAndMonths) {
    // Only the three-letter names count, in either letter case, numbered from 1 with Sunday first.
    // 0 means unknown, which is also the answer for full names.
    EXPECT_EQ(DayNumber("sun"), 1);
    EXPECT_EQ(DayNumber("SAT"), 7);
    EXPECT_EQ(DayNumber("Sunday"), 0);
    EXPECT_EQ(DayNumber(""), 0);
    EXPECT_EQ(MonthNumber("dec"), 12);
    EXPECT_EQ(MonthNumber("Jan"), 1);
    EXPECT_EQ(MonthNumber("November"), 0);
}

TEST(InternetDate, ReadsHeaderDatesIntoLocalTime) {
    struct Case {
        const char *text;
        TDateTime plusOne;       // local result at UTC+01:00
        TDateTime minusFiveHalf; // local result at UTC-05:30
    };
    const double hour = 1.0 / 24;
    const double fiveHalf = 5.5 / 24;
    const TDateTime moment = At(1994, 11, 6, 8, 49, 37); // the UTC moment of most rows
    // An offset in the text is subtracted first: 08:49:37 +0100 is 07:49:37 UTC, which reads
    // 08:49:37 at UTC+01:00 and 02:19:37 at UTC-05:30. A missing zone, EST and GMT+0100 all count
    // as offset zero here. Two-digit years below 80 land in the 2000s and 80 in 1980. A date
    // without a time means midnight UTC.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", moment + hour, moment - fiveHalf},
        {"Sunday, 06-Nov-94 08:49:37 GMT", moment + hour, moment - fiveHalf},
        {"Sun Nov  6 08:49:37 1994", moment + hour, moment - fiveHalf},
        {"06 Nov 1994 08:49:37 GMT", moment + hour, moment - fiveHalf},
        {"Nov 06 1994 08:49:37", moment + hour, moment - fiveHalf},
        {"Sun, 06 Nov 1994 08:49:37 +0100", moment, moment - hour - fiveHalf},
        {"Sun, 06 Nov 1994 08:49:37 -0530", At(1994, 11, 6, 15, 19, 37), moment},
        {"Sun, 06 Nov 1994 08:49:37 EST", moment + hour, moment - fiveHalf},
        {"Sun, 06 Nov 1994 08:49:37 GMT+0100", moment + hour, moment - fiveHalf},
        {"Wed, 09-Jun-2021 10:18:14 GMT", At(2021, 6, 9, 11, 18, 14), At(2021, 6, 9, 4, 48, 14)},
        {"Sun, 06 Nov 1994", At(1994, 11, 6, 1), At(1994, 11, 5, 18, 30)},
        {"Sun, 6 Nov 1994 8:9:7 GMT", At(1994, 11, 6, 9, 9, 7), At(1994, 11, 6, 2, 39, 7)},
        {"Sun, 06 Nov 00 08:49:37 GMT", At(2000, 11, 6, 9, 49, 37), At(2000, 11, 6, 3, 19, 37)},
        {"Sun, 06 Nov 79 08:49:37 GMT", At(2079, 11, 6, 9, 49, 37), At(2079, 11, 6, 3, 19, 37)},
        {"Sun, 06 Nov 80 08:49:37 GMT", At(1980, 11, 6, 9, 49, 37), At(1980, 11, 6, 3, 19, 37)},
        {"Sun, 06 Nov 1900 18:49:37 GMT", At(1900, 11, 6, 19, 49, 37), At(1900, 11, 6, 13, 19, 37)},
        {"Tue Nov  6 18:49:37 1900", At(1900, 11, 6, 19, 49, 37), At(1900, 11, 6, 13, 19, 37)},
        // Unreadable texts give the zero date shifted by the local offset.
        {"Sun, 06 November 1994 08:49:37 GMT", hour, -fiveHalf},
        {"Sun, 31 Feb 1994 08:49:37 GMT", hour, -fiveHalf},
        {"Sun, 06 Nov 1994 25:49:37 GMT", hour, -fiveHalf},
        {"06-Nov-1994", hour, -fiveHalf},
        {"", hour, -fiveHalf},
    };
    {
        // The table runs once east and once west of UTC, so an offset applied with the wrong sign
        // shows up. The half hour in the second zone also catches minutes being dropped.
        TZoneScope zone(kUtcPlusOne);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            // Compared with a tolerance because fractions such as 1/24 have no exact binary form,
            // and different orders of adding them may differ in the last bits.
            EXPECT_NEAR(InternetTextToLocal(c.text), c.plusOne, kMillisecond);
        }
    }
    {
        TZoneScope zone(kUtcMinusFiveHalf);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_NEAR(InternetTextToLocal(c.text), c.minusFiveHalf, kMillisecond);
        }
    }
}

TEST(InternetDate, ParseLeavesTheZonePart) {
    std::string text = "  Sun, 06 Nov 1994 08:49:37   GMT  ";
    // The string is passed by reference and loses what was read, along with the blanks around the
    // rest. The returned value is the time as written, with the zone not yet applied.
    EXPECT_NEAR(ParseDatePrefix(text), At(1994, 11, 6, 8, 49, 37), kMillisecond);
    EXPECT_EQ(text, "GMT");
    text = "Sun Nov  6 08:49:37 1994";
    EXPECT_NEAR(ParseDatePrefix(text), At(1994, 11, 6, 8, 49, 37), kMillisecond);
    // This form ends with the year, so nothing is left over for a zone.
    EXPECT_EQ(text, "");
    text = "   ";
    EXPECT_EQ(ParseDatePrefix(text), 0);
}

TEST(InternetDate, ZoneOffsets) {
    // An offset needs a sign and four digits, with hours up to 23 and minutes up to 59; anything
    // else is zero. "-0530" gives -(5 + 30/60) / 24. The "+-100" and "+ 100" rows matter because a
    // lenient number conversion could accept a sign or blank among the digits.
    struct Case {
        const char *text;
        double hours;
    } cases[] = {
        {"+0100", 1}, {"-0530", -5.5}, {"  +2359 GMT", 23 + 59.0 / 60},
        {"+0000", 0}, {"+05", 0},      {"+05:30", 0},
        {"+2400", 0}, {"+0160", 0},    {"GMT", 0},
        {"0100", 0},  {"+-100", 0},    {"+ 100", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(ZoneOffsetValue(c.text), c.hours / 24, kMillisecond);
    }
    // The flag only changes how a zero offset is written: with true, 1/24 still comes out as
    // "+0100".
    EXPECT_EQ(ZoneOffsetText(0, true), "GMT");
    EXPECT_EQ(ZoneOffsetText(0, false), "+0000");
    EXPECT_EQ(ZoneOffsetText(1.0 / 24, true), "+0100");
    EXPECT_EQ(ZoneOffsetText(-5.5 / 24, false), "-0530");
}

TEST(InternetDate, LocalOffsetFollowsTheZoneInForce) {
    {
        TZoneScope zone(kUtcPlusOne);
        EXPECT_NEAR(LocalZoneOffset(), 1.0 / 24, kMillisecond);
    }
    {
        TZoneScope zone(kUtcMinusFiveHalf);
        EXPECT_NEAR(LocalZoneOffset(), -5.5 / 24, kMillisecond);
    }
    {
        // Daylight saving all year round: the offset in force is the summer one.
        TZoneScope zone("<+01>-1<+02>,0/0,J365/25");
        // POSIX zone strings count west as positive, so -1 means UTC+01:00. The summer name
        // carries no offset of its own and is therefore one hour ahead, giving 2/24. With summer
        // time all year, the result does not depend on the day the test runs.
        EXPECT_NEAR(LocalZoneOffset(), 2.0 / 24, kMillisecond);
    }
}

TEST(InternetDate, WritesTheLocalValueWithTheLocalOffset) {
    const TDateTime value = At(1994, 11, 6, 8, 49, 37);
    struct Case {
        const char *zone;
        const char *text;
    } cases[] = {
        {kUtcPlusOne, "Sun, 6 Nov 1994 08:49:37 +0100"},
        {kUtcMinusFiveHalf, "Sun, 6 Nov 1994 08:49:37 -0530"},
        {kZoneUtc, "Sun, 6 Nov 1994 08:49:37 +0000"},
    };
    // The value is taken as local time already, so the date and clock digits are the same in every
    // row and only the offset at the end changes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        TZoneScope zone(c.zone);
        EXPECT_EQ(InternetDateText(value), c.text);
    }
    // Stays in force to the end of the test, so the text written below is also read back under
    // UTC.
    TZoneScope zone(kZoneUtc);
    EXPECT_EQ(InternetDateText(value, true), "Sun, 6 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(InternetDateText(At(2021, 6, 9, 0, 0, 0)), "Wed, 9 Jun 2021 00:00:00 +0000");
    // What is written reads back as the same moment.
    EXPECT_NEAR(InternetTextToLocal(InternetDateText(value)), value, kMillisecond);
}

// Dates of the fixed form skip the general reader; what they read as must be
// what the general reader makes of them, and any other text goes to it.
TEST(InternetDate, FixedFormReadsAsTheGeneralReaderReadsIt) {
    // Rebuilds the general route from its two parts. A rest shorter than five characters cannot
    // hold a sign and four digits, so "GMT" shifts nothing, while "+0100" takes one hour off.
    auto general = [](std::string_view text) {
        // A copy is needed because ParseDatePrefix cuts the string it is given.
        std::string rest(text);
        const TDateTime moment = ParseDatePrefix(rest);
        return moment - (rest.size() >= 5 ? ZoneOffsetValue(rest) : 0);
    };
    // A false flag does not mean the text is unreadable, only that the general reader has to
    // handle it, as with "+0100" or a one-digit day. Blanks around the text and the letter case of
    // day and month names are accepted, but "gmt" is not. The row ending in "GM" has the same 29
    // characters as the fixed form, so a length check alone would let it through.
    const struct Case {
        const char *text;
        bool fixed; // taken by the fast path
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true},
        {"  tue, 15 dec 2026 23:59:59 GMT\t", true},
        {"Sat, 29 Feb 2020 00:00:00 GMT", true},
        {"Wed, 01 Jan 0100 12:00:00 GMT", true},
        {"Thu, 31 Dec 9999 23:59:59 GMT", true},
        {"Mon, 06 Nov 1994 08:49:37 GMT", true}, // the wrong day name is not checked
        // 1900 is a year like any other, also with a time of day.
        {"Sun, 06 Nov 1900 18:49:37 GMT", true},
        {"Wed, 28 Feb 1900 12:00:00 GMT", true},
        {"Mon, 31 Dec 1900 23:00:00 GMT", true},
        {"Mon, 01 Jan 1900 00:00:00 GMT", true},
        {"Sun, 30 Feb 1994 08:49:37 GMT", false},
        {"Sun, 06 Nov 1994 24:00:00 GMT", false},
        {"Sun, 06 Nov 1994 08:60:37 GMT", false},
        {"Sun, 00 Nov 1994 08:49:37 GMT", false},
        {"Sun, 06 Nov 0079 08:49:37 GMT", false},
        {"Sun, 06 Nov 1994 08:49:37 UTC", false},
        {"Sun, 06 Nov 1994 08:49:37 gmt", false},
        {"Sun, 06 Nov 1994 08:49:37 +0100", false},
        {"Sun, 6 Nov 1994 08:49:37 GMT", false},
        {"Sun, 06 Nov 1994 8:49:37 GMT", false},
        {"Sun,  06 Nov 1994 08:49:37 GM", false},
        {"Xyz, 06 Nov 1994 08:49:37 GMT", false},
        {"Sun, 06 Foo 1994 08:49:37 GMT", false},
        {"Sun, 06 Nov 19x4 08:49:37 GMT", false},
        {"Sun; 06 Nov 1994 08:49:37 GMT", false},
        {"Sunday, 06-Nov-94 08:49:37 GMT", false},
        {"Sun Nov  6 08:49:37 1994", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TDateTime> fast = FixdateValue(c.text);
        EXPECT_EQ(fast.has_value(), c.fixed);
        if (fast) {
            // Exact equality on purpose: both routes must give the same double, not merely a close
            // one.
            EXPECT_EQ(*fast, general(c.text));
        }
        // Runs for every row, so it also covers the handover to the general reader when
        // FixdateValue returns nothing.
        EXPECT_EQ(InternetTextToUTC(c.text), general(c.text));
    }
}
