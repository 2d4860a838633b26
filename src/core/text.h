#pragma once
// Text helpers the whole system shares: printf-style message formatting,
// the one integer reading rule, trimming and ASCII case handling.
// Text is 8-bit bytes held in std::string.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// printf-style formatting of a message ("%s", "%d", "%0.2d" and the rest of
// printf). Arguments must be what printf expects (const char* for %s).
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Decimal text of an integer.
std::string IntToStr(int64_t value);

// The integer reading rule: leading blanks skipped, an optional sign, a
// leading "$", "x", "X", "0x" or "0X" makes the rest hexadecimal, otherwise
// decimal; every remaining byte must be a digit of that base; the value must
// fit in 32 signed bits. Nothing else is accepted.
std::optional<int32_t> TryStrToInt(std::string_view text);
// As above; a text that is no integer gives the default.
int32_t StrToIntDef(std::string_view text, int32_t def);
// As above; a text that is no integer raises EConvertError with
// SInvalidInteger.
int32_t StrToInt(std::string_view text);

extern const char *const SInvalidInteger;

// Trimming removes every byte of value 0x20 or less.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// The same bytes as Trim and TrimRight keep, as views into text.
std::string_view TrimView(std::string_view text);
std::string_view TrimRightView(std::string_view text);

// Upper- and lower-casing touch ASCII letters only.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Case-insensitive comparison (ASCII rules; the system's header, scheme and
// host names are ASCII). CompareText gives <0, 0, >0.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
