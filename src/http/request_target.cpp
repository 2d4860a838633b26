/*
 * Appends a target to a growing request text, whole when a first scan finds nothing to encode,
 * otherwise byte by byte.
 */
#include "http/request_target.h"

#include <algorithm>

namespace {

bool MustBeEncoded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>';
}

} // namespace

void AppendRequestTarget(std::string &text, std::string_view target) {
    // Nearly every target needs nothing: one scan, one append.
    if (std::none_of(target.begin(), target.end(), MustBeEncoded)) {
        text += target;
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : target) {
        if (!MustBeEncoded(c)) {
            text += c;
            continue;
        }
        // Where char is signed, 0xC3 would shift to a negative index; as unsigned it gives 12 and
        // 3, hence %C3.
        const auto byte = static_cast<unsigned char>(c);
        text += '%';
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
}

std::string RequestTargetText(std::string_view target) {
    std::string text;
    AppendRequestTarget(text, target);
    return text;
}
