#include "http/next_step.h"

#include "http/http_status.h"

TIdAnswerKind ClassifyAnswer(int32_t statusCode, bool hasLocation) {
    const int32_t statusClass = StatusClass(statusCode);
    if ((statusClass == 3 && statusCode != kStatusNotModified) || hasLocation)
        return akRedirect;
    if (statusClass == 2)
        return akSuccess;
    if (statusCode == kStatusUnauthorized)
        return akServerChallenge;
    if (statusCode == kStatusProxyAuthenticationRequired)
        return akProxyChallenge;
    return akRefused;
}

TIdNextStepDecision DecideNextStep(const TIdNextStepFacts &f) {
    const TIdBodyStep dropBody = f.Connected ? bsDiscard : bsNone;
    switch (f.Kind) {
    case akRedirect:
        if (!f.Accepted)
            return {nsUndecided, bsRefuse};
        // The redirect's own body never reaches the caller; one that is not
        // followed is the answer, with its Location as the handler left it.
        return {f.FollowRedirects ? nsFollow : nsDone, dropBody};
    case akServerChallenge:
    case akProxyChallenge:
        if (!f.Accepted)
            return {nsUndecided, bsRefuse};
        if (!f.Connected)
            return {nsFollow, bsNone};
        if (f.InProcessAuth)
            return {nsRetryAuth, bsDiscard};
        // Credentials are sent with the next request the program makes; this
        // answer is the result.
        return {nsDone, bsRead};
    case akSuccess:
        // An answer whose connection ended with its head has no body to
        // frame: the cycle cannot tell what it got.
        if (!f.Connected)
            return {nsUndecided, bsNone};
        return {nsDone, bsRead};
    case akRefused:
        break;
    }
    return {nsUndecided, bsRefuse};
}
