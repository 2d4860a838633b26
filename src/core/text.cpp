/*
 * Formats messages with printf rules, reads integers from text, and trims, folds and compares byte
 * strings. TryStrToInt holds the whole integer rule; StrToIntDef and StrToInt only decide what a
 * failed reading turns into. Trimming and case folding go through small byte tests instead of the
 * C library's character functions, so the locale has no influence on them.
 */
#include "core/text.h"

#include "core/exception.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

const char *const SInvalidInteger = "'%s' is not a valid integer value";

std::string Format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up a va_list, so the first pass runs on a copy and args stays fresh for the
    // pass that writes.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A negative count is a formatting error; like a count of zero it gives an empty string.
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        // The extra byte is for the terminating zero, which lands where std::string keeps its own
        // terminator.
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::optional<int32_t> TryStrToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    // The sign is already consumed here, so "-$10" reads as -16, while "$-10" fails at the minus.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digit after it, such as "-", "$" or "0x", is refused here, as is
    // empty text.
    if (i == text.size())
        return std::nullopt;
    // Accumulate in 64 bits and stop as soon as the value leaves the 32-bit
    // range, so a long run of digits cannot overflow the accumulator.
    const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    // "-2147483648" reaches 2147483648, the limit for negatives, and is negated while still 64
    // bits wide; without the sign the same digits were refused above.
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
    const auto v = TryStrToInt(text);
    return v ? *v : def;
}

int32_t StrToInt(std::string_view text) {
    const auto v = TryStrToInt(text);
    if (!v)
        throw EConvertError(Format(SInvalidInteger, std::string(text).c_str()));
    return *v;
}

namespace {
bool IsBlank(char c) {
    // Where char is signed, bytes from 0x80 up would be negative and pass as blanks without the
    // cast.
    return static_cast<unsigned char>(c) <= 0x20;
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
} // namespace

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

// The result points into the caller's bytes, so it must not outlive them.
std::string_view TrimView(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string_view TrimRightView(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && IsBlank(text[e - 1]))
        --e;
    return text.substr(0, e);
}

std::string TrimLeft(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && IsBlank(text[b]))
        ++b;
    return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && IsBlank(text[e - 1]))
        --e;
    return std::string(text.substr(0, e));
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = Upper(c);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = Lower(c);
    return out;
}

int CompareText(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Both sides are folded to upper case and compared as unsigned bytes, so "a" sorts before
        // "_" (0x41 against 0x5F).
        const auto x = static_cast<unsigned char>(Upper(a[i]));
        const auto y = static_cast<unsigned char>(Upper(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With an equal common part the shorter text sorts first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}
