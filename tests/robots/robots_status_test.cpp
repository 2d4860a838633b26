/*
 * Maps the way a robots.txt fetch ended to one of three policies: parse the body, allow everything
 * or forbid everything. The outcome pairs the kind of ending with a status code, and both are
 * needed: 302 as an answer and 301 after too many redirects both allow everything, while a failed
 * fetch forbids it.
 */
#include "robots/robots_status.h"

#include <gtest/gtest.h>

// RFC 9309 2.3.1.
TEST(RobotsStatus, PolicyForEachEndOfTheFetch) {
    // 429 is the exception among the 4xx rows. Codes outside the usual classes, such as 0, 100 and
    // 600, forbid everything.
    struct Case {
        const char *name;
        TRobotsFetchOutcome outcome;
        TRobotsPolicy policy;
    } cases[] = {
        {"200", {rfAnswered, 200}, rpParseBody},
        {"204", {rfAnswered, 204}, rpParseBody},
        {"299", {rfAnswered, 299}, rpParseBody},
        {"400", {rfAnswered, 400}, rpAllowAll},
        {"401", {rfAnswered, 401}, rpAllowAll},
        {"403", {rfAnswered, 403}, rpAllowAll},
        {"404", {rfAnswered, 404}, rpAllowAll},
        {"410", {rfAnswered, 410}, rpAllowAll},
        {"499", {rfAnswered, 499}, rpAllowAll},
        {"429 asks to come back later", {rfAnswered, 429}, rpDisallowAll},
        {"500", {rfAnswered, 500}, rpDisallowAll},
        {"503", {rfAnswered, 503}, rpDisallowAll},
        {"599", {rfAnswered, 599}, rpDisallowAll},
        {"a redirect that led nowhere", {rfAnswered, 302}, rpAllowAll},
        {"304", {rfAnswered, 304}, rpAllowAll},
        {"an interim code as the answer", {rfAnswered, 100}, rpDisallowAll},
        {"no code", {rfAnswered, 0}, rpDisallowAll},
        {"600", {rfAnswered, 600}, rpDisallowAll},
        {"failed or timed out", {rfFailed, 0}, rpDisallowAll},
        {"more than five redirects", {rfTooManyRedirects, 301}, rpAllowAll},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RobotsPolicyFor(c.outcome), c.policy);
    }
}
