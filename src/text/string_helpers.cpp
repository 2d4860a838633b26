#include "text/string_helpers.h"

#include "core/text.h"

#include <cstring>
#include <string.h>

namespace {

// Position (1-based) of sub in the size bytes at data, 0 when absent.
int SearchBytes(std::string_view sub, const char *data, size_t size) {
    if (sub.empty() || sub.size() > size)
        return 0;
    // One byte (a line's LF) is found fastest by memchr.
    const void *hit = sub.size() == 1 ? std::memchr(data, sub.front(), size)
                                      : memmem(data, size, sub.data(), sub.size());
    return hit ? static_cast<int>(static_cast<const char *>(hit) - data) + 1 : 0;
}

bool SameBytesNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameText(a, b);
}

// The token before a delimiter found at p (0: not found) of length len.
std::string CutToken(std::string &input, int p, size_t len, bool remove) {
    if (p == 0) {
        if (!remove)
            return input;
        std::string token = std::move(input);
        input.clear();
        return token;
    }
    std::string token = input.substr(0, static_cast<size_t>(p - 1));
    if (remove)
        input.erase(0, static_cast<size_t>(p - 1) + len);
    return token;
}

} // namespace

int FindSub(std::string_view sub, std::string_view text) {
    return SearchBytes(sub, text.data(), text.size());
}

std::string TakeToken(std::string &input, std::string_view delimiter, bool remove,
                      bool caseSensitive) {
    if (!caseSensitive)
        return TakeTokenNoCase(input, delimiter, remove);
    return CutToken(input, FindSub(delimiter, input), delimiter.size(), remove);
}

std::string TakeTokenNoCase(std::string &input, std::string_view delimiter, bool remove) {
    const int p = FindSub(UpperCase(delimiter), UpperCase(input));
    return CutToken(input, p, delimiter.size(), remove);
}

int LastPos(std::string_view sub, std::string_view text, int start) {
    // An empty text is found nowhere, as with FindSub.
    if (sub.empty() || sub.size() > text.size())
        return 0;
    const int n = static_cast<int>(sub.size());
    const int len = static_cast<int>(text.size());
    if (start == -1)
        start = len;
    if (start > len - n + 1)
        start = len - n + 1;
    for (int p = start; p >= 1; --p) {
        if (SameBytesNoCase(text.substr(static_cast<size_t>(p - 1), sub.size()), sub))
            return p;
    }
    return 0;
}

int FindInList(std::string_view text, std::span<const std::string_view> list, bool caseSensitive) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (caseSensitive ? list[i] == text : SameBytesNoCase(list[i], text))
            return static_cast<int>(i);
    }
    return -1;
}

int FindInList(std::string_view text, std::initializer_list<std::string_view> list,
               bool caseSensitive) {
    return FindInList(text, std::span<const std::string_view>(list.begin(), list.size()),
                      caseSensitive);
}

int FindInBuffer(std::string_view sub, const void *block, int size) {
    if (!block || size <= 0)
        return 0;
    return SearchBytes(sub, static_cast<const char *>(block), static_cast<size_t>(size));
}

bool IsDottedAddress(std::string_view text) {
    std::string rest = Trim(text);
    for (int i = 0; i < 4; ++i) {
        const int32_t value = StrToIntDef(TakeToken(rest, "."), -1);
        if (value < 0 || value > 255)
            return false;
    }
    return true;
}

bool LooksLikeHostName(std::string_view text) {
    if (!text.empty() && text.front() == '.')
        return false;
    return !IsDottedAddress(text);
}

std::string DomainSuffix(std::string_view host) {
    const size_t dot = host.find('.');
    return std::string(dot == std::string_view::npos ? host : host.substr(dot));
}

std::string MergePath(std::string_view base, std::string_view path, char delimiter) {
    if (!path.empty() && path.front() == delimiter)
        return std::string(path);
    const bool keepTrail = path.empty() || path.back() == delimiter;

    std::string work(base);
    if (!work.empty() && work.back() != delimiter)
        work += delimiter;
    work += path;

    std::string result;
    result.reserve(work.size());
    const size_t len = work.size();
    for (size_t i = 0; i < len; ++i) {
        const char c = work[i];
        if (c == delimiter) {
            if (i == 0)
                result.assign(1, delimiter);
            else if (result.empty() || result.back() != delimiter)
                result += delimiter;
            continue;
        }
        // Only a whole ".." segment climbs: "..b" and "..." are names.
        const bool parent = c == '.' && !result.empty() && result.back() == delimiter &&
                            i + 1 < len && work[i + 1] == '.' &&
                            (i + 2 == len || work[i + 2] == delimiter);
        if (parent) {
            result.pop_back();
            while (!result.empty() && result.back() != delimiter)
                result.pop_back();
            ++i;
            continue;
        }
        result += c;
    }
    if (result.size() > 1 && result.back() == delimiter && !keepTrail)
        result.pop_back();
    return result;
}
