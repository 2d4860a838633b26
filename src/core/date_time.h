#pragma once
// Date-time values: day counts since 30 December 1899 as a double; the
// fraction is the time of day. 0 is the zero date.

#include <cstdint>

using TDateTime = double;

// A second as a fraction of a TDateTime day is 1 / kSecondsPerDay.
inline constexpr double kSecondsPerDay = 86400.0;

// Valid years 1..9999, months 1..12, days within the month; otherwise
// EConvertError with "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999; otherwise
// EConvertError with "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeDate(int year, int month, int day, TDateTime &out);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime &out);

void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &millisecond);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The current local date-time.
TDateTime Now();
