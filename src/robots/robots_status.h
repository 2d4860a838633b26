#pragma once
// What a crawler may do when robots.txt could not simply be read: the status
// rules of RFC 9309 2.3.1.

#include <cstdint>

// RFC 9309 2.3.1.2: crawlers follow at least five consecutive redirects for
// robots.txt, also to another host.
constexpr int kRobotsMaxRedirects = 5;

// How the fetch of robots.txt ended.
enum TRobotsFetchEnd {
    rfAnswered,        // an answer, after following redirects; see StatusCode
    rfFailed,          // no answer: refused, reset, unknown host, timed out
    rfTooManyRedirects // still redirected after kRobotsMaxRedirects
};

struct TRobotsFetchOutcome {
    TRobotsFetchEnd End = rfFailed;
    int32_t StatusCode = 0; // the final answer's status code (rfAnswered only)
};

enum TRobotsPolicy {
    rpParseBody,  // the body is the file: ParseRobotsFile, then MatchRobots
    rpAllowAll,   // no file: everything is allowed
    rpDisallowAll // the file's state is unknown: nothing is allowed
};

// RFC 9309 2.3.1:
//   2xx                              the body is the file
//   4xx (401, 403 and 404 too)       unavailable: everything allowed
//   429, 5xx                         unreachable: everything disallowed
//   a failed or timed-out fetch      unreachable: everything disallowed
//   more than 5 redirects            unavailable: everything allowed
// What the RFC leaves open: a final 3xx (a redirect with no usable Location,
// or 304) leads to no file, as too many redirects do, and allows everything;
// any other code (1xx as the final answer, or outside 100-599) is no usable
// answer and disallows everything, as a failed fetch does.
TRobotsPolicy RobotsPolicyFor(const TRobotsFetchOutcome &outcome);
