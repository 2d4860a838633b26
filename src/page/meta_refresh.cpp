#include "page/meta_refresh.h"

#include "page/ascii_chars.h"

namespace {

void SkipRefreshWhitespace(std::string_view value, size_t &pos) {
    while (pos < value.size() && IsAsciiWhitespace(value[pos]))
        ++pos;
}

// Whether the character at pos is letter (given in lower case), ASCII case
// ignored; pos moves past it when it is.
bool TakeLetter(std::string_view value, size_t &pos, char letter) {
    if (pos >= value.size() || LowerAscii(value[pos]) != letter)
        return false;
    ++pos;
    return true;
}

} // namespace

std::optional<TRefreshValue> ParseRefresh(std::string_view value) {
    TRefreshValue refresh;
    size_t pos = 0;
    const size_t n = value.size();
    SkipRefreshWhitespace(value, pos);
    const size_t digits = pos;
    for (; pos < n && IsAsciiDigit(value[pos]); ++pos) {
        const uint64_t digit = static_cast<uint64_t>(value[pos] - '0');
        refresh.Delay =
            refresh.Delay > (UINT64_MAX - digit) / 10 ? UINT64_MAX : refresh.Delay * 10 + digit;
    }
    // ".5" is a time of 0; a value that starts with neither is no refresh.
    if (pos == digits && (pos >= n || value[pos] != '.'))
        return std::nullopt;
    while (pos < n && (IsAsciiDigit(value[pos]) || value[pos] == '.'))
        ++pos;
    if (pos < n) {
        const char c = value[pos];
        if (c != ';' && c != ',' && !IsAsciiWhitespace(c))
            return std::nullopt;
        SkipRefreshWhitespace(value, pos);
        if (pos < n && (value[pos] == ';' || value[pos] == ','))
            ++pos;
        SkipRefreshWhitespace(value, pos);
    }
    if (pos >= n)
        return refresh;

    refresh.HasUrl = true;
    refresh.Url = value.substr(pos);
    if (TakeLetter(value, pos, 'u')) {
        // Anything but a whole "url" ws* "=" leaves the address as it was.
        if (!TakeLetter(value, pos, 'r') || !TakeLetter(value, pos, 'l'))
            return refresh;
        SkipRefreshWhitespace(value, pos);
        if (!TakeLetter(value, pos, '='))
            return refresh;
        SkipRefreshWhitespace(value, pos);
    }
    char quote = 0;
    if (pos < n && (value[pos] == '\'' || value[pos] == '"'))
        quote = value[pos++];
    refresh.Url = value.substr(pos);
    if (quote != 0)
        refresh.Url = refresh.Url.substr(0, refresh.Url.find(quote));
    return refresh;
}
