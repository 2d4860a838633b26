#include "http/body_framing.h"

#include "core/text.h"
#include "http/http_status.h"

bool AnswerCanHaveBody(TIdHTTPMethod verb, int32_t statusCode) {
    // RFC 9112 6.3 (1): answers to HEAD, every 1xx, 204 and 304 end with
    // their header block, whatever length fields they carry.
    if (verb == hmHead)
        return false;
    if (StatusClass(statusCode) == 1)
        return false;
    return statusCode != kStatusNoContent && statusCode != kStatusNotModified;
}

bool HasChunkedCoding(std::string_view transferEncoding) {
    // RFC 9112 6.1: Transfer-Encoding = #transfer-coding, and RFC 9110 10.1.4:
    // transfer-coding names are case-insensitive tokens, each possibly
    // followed by ";" parameters.
    while (!transferEncoding.empty()) {
        const size_t comma = transferEncoding.find(',');
        std::string_view item = transferEncoding.substr(0, comma);
        item = item.substr(0, item.find(';'));
        if (SameText(Trim(item), "chunked"))
            return true;
        if (comma == std::string_view::npos)
            break;
        transferEncoding.remove_prefix(comma + 1);
    }
    return false;
}

TIdBodyFraming DecideFraming(const TIdFramingFacts &facts) {
    if (!AnswerCanHaveBody(facts.Verb, facts.StatusCode))
        return bfNone;
    // RFC 9112 6.3 (3): Transfer-Encoding overrides Content-Length.
    if (HasChunkedCoding(facts.TransferEncoding))
        return bfChunked;
    // RFC 9112 6.3 (5): a valid Content-Length gives the length; 0 is no body.
    if (facts.ContentLength > 0)
        return bfLength;
    if (facts.ContentLengthKnown)
        return bfNone;
    // RFC 9112 6.3 (8): otherwise the body runs until the server closes.
    return bfUntilClose;
}
