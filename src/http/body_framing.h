#pragma once
// How the end of a response body is found.

#include "http/http_types.h"

#include <cstdint>
#include <string_view>

enum TIdBodyFraming {
    bfNone,      // the answer has no body
    bfChunked,   // chunked transfer coding
    bfLength,    // exactly Content-Length bytes
    bfUntilClose // every byte until the server closes
};

// What the framing is decided from: the request's method and the answer's
// status code and header fields.
struct TIdFramingFacts {
    TIdHTTPMethod Verb = hmGet;
    int32_t StatusCode = 0;
    std::string_view TransferEncoding; // value of "Transfer-Encoding", "" when absent
    int32_t ContentLength = -1;        // -1 when absent or not a number
    bool ContentLengthKnown = false;   // "Content-Length" read as 0 or more
};

TIdBodyFraming DecideFraming(const TIdFramingFacts &facts);

// Whether an answer with this status code to this method can carry a body.
bool AnswerCanHaveBody(TIdHTTPMethod verb, int32_t statusCode);

// Whether a "Transfer-Encoding" value names the chunked coding.
bool HasChunkedCoding(std::string_view transferEncoding);
