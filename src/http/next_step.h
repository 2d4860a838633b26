#pragma once
// What the request cycle does after an answer's head: follow it, send the
// request again with credentials, take the body, or refuse the answer.

#include "http/http_types.h"

#include <cstdint>

// What an answer asks of the cycle.
enum TIdAnswerKind {
    akSuccess,         // 2xx: the body is the result
    akRedirect,        // 3xx other than 304, or any answer with a Location
    akServerChallenge, // 401: the server asks for credentials
    akProxyChallenge,  // 407: the proxy asks for credentials
    akRefused          // anything else: an answer the client does not accept
};

// Any answer with a Location is taken as a redirect, whatever its code.
TIdAnswerKind ClassifyAnswer(int32_t statusCode, bool hasLocation);

// What the decision is made from, gathered once the client has asked the
// program about the answer (its redirect handler, or the authorization
// handshake for a challenge).
struct TIdNextStepFacts {
    TIdAnswerKind Kind = akRefused;
    bool FollowRedirects = false; // the client follows redirects and is below its limit
    bool Accepted = false;        // the redirect was handled, or the challenge found credentials
    bool InProcessAuth = false;   // credentials go again within the same cycle
    bool Connected = false;       // the connection the answer came over is still open
};

// What becomes of the answer's body.
enum TIdBodyStep {
    bsNone,    // nothing is read: the connection is gone
    bsRead,    // read into the caller's destination
    bsDiscard, // read and dropped: the next request comes within this cycle
    bsRefuse   // the start kept as the error body, and the answer refused
};

struct TIdNextStepDecision {
    TIdHTTPNextStep Step = nsUndecided;
    TIdBodyStep Body = bsNone;
};

// The one place that decides the next step.
TIdNextStepDecision DecideNextStep(const TIdNextStepFacts &facts);
