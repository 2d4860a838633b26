/*
 * Turns a Content-Encoding value into the list of codings to undo, and a coding back into its
 * name. The parser cuts the value at commas and looks up each element in one table, stopping at
 * the first it cannot match.
 */
#include "coding/content_coding.h"

#include "core/text.h"

namespace {

struct TCodingName {
    std::string_view Name;
    TIdContentCoding Coding;
};

constexpr TCodingName kCodingNames[] = {
    {"gzip", ccGzip}, {"x-gzip", ccGzip}, {"deflate", ccDeflate},
    {"br", ccBrotli}, {"zstd", ccZstd},
};

} // namespace

std::string_view ContentCodingName(TIdContentCoding coding) {
    switch (coding) {
    case ccGzip:
        return "gzip";
    case ccDeflate:
        return "deflate";
    case ccBrotli:
        return "br";
    case ccZstd:
        return "zstd";
    }
    return {};
}

TIdContentCodings ParseContentEncoding(std::string_view value) {
    TIdContentCodings result;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        const std::string_view element = TrimView(value.substr(0, comma));
        // With no comma left the rest becomes empty and the loop ends.
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (element.empty() || SameText(element, "identity"))
            continue;
        bool known = false;
        for (const TCodingName &n : kCodingNames)
            if (SameText(element, n.Name)) {
                result.Codings.push_back(n.Coding);
                known = true;
                break;
            }
        if (!known) {
            // Codings already found are dropped: "gzip, foo" gives no codings and Unknown "foo".
            result.Codings.clear();
            result.Unknown = std::string(element);
            break;
        }
    }
    return result;
}
