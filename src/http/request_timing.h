#pragma once
// When the steps of a request cycle happened, as typed points on the steady
// clock: the connection's steps as its transport reports them, the request
// on the wire, and the first byte of the answer. The status texts say the
// same in words for display; code that times a fetch reads these.

#include "sockets/connect_timing.h"

#include <optional>

// Filled by the client as a cycle runs (TIdCustomHTTP::Timing) and emptied
// when the next cycle starts. A step that did not happen in the cycle is
// unset. The points come in the order written here, the connection's in
// TIdConnectTiming's order.
struct TIdRequestTiming {
    // ExecuteRequest began.
    TIdTimePoint Start;
    // The steps of the last connection the cycle opened; all unset when
    // connections kept from earlier cycles carried every request. The TLS
    // steps are also those of a tunnel the cycle set up through a proxy.
    TIdConnectTiming Connect;
    // The last request of the cycle (after redirects, credentials or a
    // resend) was on the wire, head and body.
    std::optional<TIdTimePoint> RequestSent;
    // The first byte of the answer to that request arrived.
    std::optional<TIdTimePoint> FirstByte;
};
