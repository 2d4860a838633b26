#pragma once
// Whether a request that went out on a kept connection is sent once more on
// a new one after the connection ended without an answer.
//
// A server may close an idle kept connection at any moment (RFC 9112 9.3.1,
// 9.5), and its close can cross the next request on the wire. Nothing of an
// answer arrived then, so the request may be sent again when its method is
// idempotent (RFC 9110 9.2.2), as browsers do. A connection opened for the
// request is not given that benefit of the doubt: its failure is the
// server's answer to this request.

#include "http/http_types.h"

#include <exception>

// What the decision is made from, gathered when a pass of the cycle failed
// before its answer's head was read.
struct TIdResendFacts {
    TIdHTTPMethod Verb = hmGet;  // the request's method
    bool KeptConnection = false; // it went out on a connection an earlier request used
    bool AnswerStarted = false;  // a byte arrived after it was sent
    bool PeerEnded = false;      // the failure was the peer's close or reset
    bool Resent = false;         // this cycle already sent a request once more
};

// The one place that decides a resend.
bool MayResend(const TIdResendFacts &facts);

// RFC 9110 9.2.2: the methods whose effect is the same however often they
// are sent.
bool IsIdempotent(TIdHTTPMethod verb);

// Whether a failure is the peer ending the connection: an orderly close, a
// reset, or a send into a connection the peer has shut.
bool PeerEndedConnection(const std::exception &failure);
