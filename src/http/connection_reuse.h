#pragma once
// Whether a connection may carry the next request after an answer.

#include "http/http_types.h"

#include <string_view>

// What the decision is made from, gathered after the answer was read.
struct TIdReuseFacts {
    bool Connected = false;                       // the socket is still open
    TIdHTTPProtocolVersion ClientVersion = pv1_1; // the version the client speaks
    TIdHTTPProtocolVersion AnswerVersion = pv1_1; // the version on the answer's status line
    std::string_view Connection;                  // the answer's "Connection" value
    std::string_view ProxyConnection;             // the answer's "Proxy-Connection" value
    bool FramingLost = false;                     // the body's end could not be found
    bool ChunkedWithLength = false;               // chunked and "Content-Length" both announced
    bool LengthsDisagree = false;       // "Content-Length" values that differ or are no number
    bool SwitchedProtocols = false;     // the answer was 101 Switching Protocols
    bool InputPending = false;          // bytes beyond the answer wait unread
    bool NoStatusCode = false;          // the status line gave no code
    bool LinesBeforeFirstField = false; // whitespace-led lines came before any field
    bool TransferEncoded = false;       // "Transfer-Encoding" was present
    bool ChunkedLast = false;           // chunked is the final transfer coding
};

// The one place that decides reuse.
bool ConnectionReusable(const TIdReuseFacts &facts);

// Whether a comma-separated list of tokens ("keep-alive, close") holds the
// token, compared without regard to case (RFC 9110 5.6.1, 7.6.1).
bool HasToken(std::string_view list, std::string_view token);
