/*
 * Reads code and version independently, so a line may yield only one of them.
 */
#include "http/status_line.h"

#include "core/text.h"

#include <string>

int32_t ParseStatusCode(std::string_view statusLine) {
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos)
        return kNoStatusCode;
    const std::string_view rest = TrimView(statusLine.substr(space + 1));
    // Without a reason phrase, find gives npos and the word is all of rest: "HTTP/1.1 204" gives
    // 204.
    const std::string_view word = rest.substr(0, rest.find(' '));
    return TryStrToInt(word).value_or(kNoStatusCode);
}

std::optional<TIdHTTPProtocolVersion> StatusLineVersion(std::string_view statusLine) {
    // "HTTP/" is five bytes; the version follows it.
    constexpr size_t kVersionAt = 5;
    constexpr size_t kVersionLength = 3;
    // substr throws on a start past the end; exactly five bytes give an empty version, which
    // matches nothing.
    if (statusLine.size() < kVersionAt)
        return std::nullopt;
    const std::string_view version = statusLine.substr(kVersionAt, kVersionLength);
    for (TIdHTTPProtocolVersion v : {pv1_0, pv1_1})
        if (SameText(version, ProtocolVersionText[v]))
            return v;
    return std::nullopt;
}
