#pragma once
// How the end of a response body is found.

#include "http/http_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIdHeaderList;

enum TIdBodyFraming {
    bfNone,         // the answer has no body
    bfChunked,      // chunked transfer coding
    bfLength,       // exactly Content-Length bytes
    bfUntilClose,   // every byte until the server closes
    bfInvalidLength // no length can be trusted: the answer is discarded
};

// What the framing is decided from: the request's method and the answer's
// status code and header fields.
struct TIdFramingFacts {
    TIdHTTPMethod Verb = hmGet;
    int32_t StatusCode = 0;
    std::string_view TransferEncoding; // every "Transfer-Encoding" line as one list, "" when absent
    int32_t ContentLength = -1;        // -1 when absent or not a number
    bool ContentLengthKnown = false;   // "Content-Length" read as 0 or more
    bool ContentLengthInvalid = false; // "Content-Length" lines that give no one length
};

TIdBodyFraming DecideFraming(const TIdFramingFacts &facts);

// Whether an answer with this status code to this method can carry a body.
bool AnswerCanHaveBody(TIdHTTPMethod verb, int32_t statusCode);

// Whether a "Transfer-Encoding" value names the chunked coding anywhere.
bool HasChunkedCoding(std::string_view transferEncoding);
// Whether the list names any coding at all.
bool NamesAnyCoding(std::string_view transferEncoding);
// Whether chunked is the last coding of the list.
bool FinalCodingIsChunked(std::string_view transferEncoding);
// Every "Transfer-Encoding" line of a block as one list (RFC 9110 5.3: lines
// of one name combine, in order, as if joined by commas), each value with its
// folds unfolded (FieldValues).
std::string TransferCodingList(const TIdHeaderList &block);

// Whether the "Content-Length" values of an answer (one per line, as
// received, without the spaces and TABs around them) give one length
// (RFC 9110 8.6: Content-Length = 1*DIGIT): each is digits only or a list of
// one repeated value, and all say the same. A sign, blanks inside, other
// bytes, an empty value, a list of differing values or lines that differ
// give none (RFC 9112 6.3 (5)).
bool ContentLengthsAgree(const std::vector<std::string_view> &values);

// A "Content-Length" value that is a list of one repeated decimal value
// ("2, 2", as some proxies send): that value (RFC 9110 8.6). None for
// anything else, a single value included.
std::optional<int32_t> RepeatedListedLength(std::string_view value);
