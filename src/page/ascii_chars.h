#pragma once
// The HTML standard's ASCII character classes, which every reader of a page
// (the charset labels, the encoding prescan, the tree, links and URLs) uses
// in the same sense.

#include "core/text.h"

#include <string_view>

// "ASCII whitespace": TAB, LF, FF, CR and SPACE.
inline bool IsAsciiWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Whether text starts with prefix, ASCII case ignored.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}
