#pragma once
// Whether a connection may carry the next request after an answer.

#include "http/http_types.h"

#include <string_view>

// What the decision is made from, gathered after the answer was read.
struct TIdReuseFacts {
    bool Connected = false;                       // the socket is still open
    TIdHTTPProtocolVersion ClientVersion = pv1_1; // the version the client speaks
    std::string_view Connection;                  // the answer's "Connection" value
    std::string_view ProxyConnection;             // the answer's "Proxy-Connection" value
    bool FramingLost = false;                     // the body's end could not be found
    bool ChunkedWithLength = false;               // chunked and "Content-Length" both announced
    bool LengthsDisagree = false;                 // "Content-Length" lines with different values
    bool SwitchedProtocols = false;               // the answer was 101 Switching Protocols
    bool InputPending = false;                    // bytes beyond the answer wait unread
};

// The one place that decides reuse.
bool ConnectionReusable(const TIdReuseFacts &facts);
