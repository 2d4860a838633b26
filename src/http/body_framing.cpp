#include "http/body_framing.h"

#include "core/text.h"
#include "http/http_status.h"
#include "message/header_list.h"

namespace {
// The coding names of a list, without parameters and blanks, empty items
// left out (RFC 9110 5.6.1: a recipient ignores empty list elements).
template <class F> void ForEachCoding(std::string_view list, F &&take) {
    while (true) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        item = item.substr(0, item.find(';'));
        const std::string name = Trim(item);
        if (!name.empty())
            take(name);
        if (comma == std::string_view::npos)
            return;
        list.remove_prefix(comma + 1);
    }
}
} // namespace

bool AnswerCanHaveBody(TIdHTTPMethod verb, int32_t statusCode) {
    // RFC 9112 6.3 (1): answers to HEAD, every 1xx, 204 and 304 end with
    // their header block, whatever length fields they carry.
    if (verb == hmHead)
        return false;
    if (StatusClass(statusCode) == 1)
        return false;
    return statusCode != kStatusNoContent && statusCode != kStatusNotModified;
}

// RFC 9112 6.1: Transfer-Encoding = #transfer-coding, and RFC 9110 10.1.4:
// transfer-coding names are case-insensitive tokens, each possibly followed
// by ";" parameters.
bool HasChunkedCoding(std::string_view transferEncoding) {
    bool chunked = false;
    ForEachCoding(transferEncoding,
                  [&](const std::string &name) { chunked = chunked || SameText(name, "chunked"); });
    return chunked;
}

bool NamesAnyCoding(std::string_view transferEncoding) {
    bool any = false;
    ForEachCoding(transferEncoding, [&](const std::string &) { any = true; });
    return any;
}

bool FinalCodingIsChunked(std::string_view transferEncoding) {
    bool last = false;
    ForEachCoding(transferEncoding,
                  [&](const std::string &name) { last = SameText(name, "chunked"); });
    return last;
}

std::string TransferCodingList(const TIdHeaderList &block) {
    const std::vector<std::string> values = block.FieldValues("Transfer-Encoding");
    std::string list;
    for (size_t i = 0; i < values.size(); ++i)
        list.append(i == 0 ? "" : ", ").append(values[i]);
    return list;
}

// RFC 9110 8.6: Content-Length = 1*DIGIT. A list is not that, but when all
// its members are the same decimal value it may be taken as that value.
std::optional<int32_t> RepeatedListedLength(std::string_view value) {
    if (value.find(',') == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> first;
    bool uniform = true;
    while (uniform) {
        const size_t comma = value.find(',');
        const std::string item = Trim(value.substr(0, comma));
        const bool decimal =
            !item.empty() && item.find_first_not_of("0123456789") == std::string::npos;
        if (!decimal || (first && *first != item))
            uniform = false;
        first = item;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    if (!uniform)
        return std::nullopt;
    return TryStrToInt(*first);
}

namespace {
// The length a "Content-Length" value gives, as its digits without leading
// zeros; none for a value that gives no length.
std::optional<std::string> LengthDigits(std::string_view value) {
    if (const auto repeated = RepeatedListedLength(value))
        return IntToStr(*repeated);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const size_t first = value.find_first_not_of('0');
    return std::string(first == std::string_view::npos ? "0" : value.substr(first));
}
} // namespace

bool ContentLengthsAgree(const std::vector<std::string_view> &values) {
    std::optional<std::string> length;
    for (const std::string_view value : values) {
        std::optional<std::string> digits = LengthDigits(value);
        if (!digits || (length && *length != *digits))
            return false;
        length = std::move(digits);
    }
    return true;
}

TIdBodyFraming DecideFraming(const TIdFramingFacts &facts) {
    if (!AnswerCanHaveBody(facts.Verb, facts.StatusCode))
        return bfNone;
    // RFC 9112 6.3 (3): Transfer-Encoding overrides Content-Length; 6.3 (4):
    // chunked frames the body only as the final coding, otherwise the body
    // runs until the server closes.
    if (NamesAnyCoding(facts.TransferEncoding))
        return FinalCodingIsChunked(facts.TransferEncoding) ? bfChunked : bfUntilClose;
    // RFC 9112 6.3 (5): an invalid Content-Length leaves the end of the body
    // unknown (reading to the close could take the next answer's bytes for
    // this one's); a user agent closes the connection and discards the
    // answer. A valid one gives the length; 0 is no body.
    if (facts.ContentLengthInvalid)
        return bfInvalidLength;
    if (facts.ContentLength > 0)
        return bfLength;
    if (facts.ContentLengthKnown)
        return bfNone;
    // RFC 9112 6.3 (8): otherwise the body runs until the server closes.
    return bfUntilClose;
}
