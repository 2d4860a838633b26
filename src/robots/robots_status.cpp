#include "robots/robots_status.h"

namespace {
// RFC 6585 4: "Too Many Requests" asks the client to come back later, so the
// file exists but cannot be had now.
constexpr int32_t kTooManyRequests = 429;
} // namespace

TRobotsPolicy RobotsPolicyFor(const TRobotsFetchOutcome &outcome) {
    switch (outcome.End) {
    case rfFailed:
        return rpDisallowAll;
    case rfTooManyRedirects:
        return rpAllowAll;
    case rfAnswered:
        break;
    }
    const int32_t code = outcome.StatusCode;
    if (code >= 200 && code <= 299)
        return rpParseBody;
    if (code == kTooManyRequests)
        return rpDisallowAll;
    if (code >= 300 && code <= 499)
        return rpAllowAll;
    return rpDisallowAll;
}
