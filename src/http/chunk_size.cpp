#include "http/chunk_size.h"

#include <limits>

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<int32_t> ParseChunkSize(std::string_view line) {
    size_t begin = 0;
    while (begin < line.size() && IsBlank(line[begin]))
        ++begin;
    size_t end = begin;
    while (end < line.size() && HexDigitValue(line[end]) >= 0)
        ++end;
    if (end == begin)
        return std::nullopt;
    // After the digits only a blank, the start of an extension or the end of
    // the line may follow.
    if (end < line.size() && !IsBlank(line[end]) && line[end] != ';')
        return std::nullopt;

    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t size = 0;
    for (size_t i = begin; i < end; ++i) {
        // Guard before the shift, so no digit count can overflow.
        if (size > (kMax >> 4))
            return std::nullopt;
        size = (size << 4) | HexDigitValue(line[i]);
    }
    if (size > kMax)
        return std::nullopt;
    return static_cast<int32_t>(size);
}
