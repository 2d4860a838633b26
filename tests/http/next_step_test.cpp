// The next step after an answer's head, from the facts the client gathered:
// one row per kind of answer and what the program said about it.

#include "http/next_step.h"

#include <gtest/gtest.h>

// The rows name only the facts they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

TEST(NextStep, KindOfAnswerComesFromTheCodeAndALocation) {
    // A Location makes a redirect even of 200 and 404, while 301 and 307 are redirects without
    // one. 304 is refused although it is a 3xx code, and so is -1, which is no HTTP code at all.
    struct Case {
        int32_t code;
        bool location;
        TIdAnswerKind kind;
    } cases[] = {
        {200, false, akSuccess},  {204, false, akSuccess},         {301, false, akRedirect},
        {307, false, akRedirect}, {200, true, akRedirect},         {404, true, akRedirect},
        {304, false, akRefused},  {401, false, akServerChallenge}, {407, false, akProxyChallenge},
        {404, false, akRefused},  {500, false, akRefused},         {-1, false, akRefused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.location ? " with a Location" : ""));
        EXPECT_EQ(ClassifyAnswer(c.code, c.location), c.kind);
    }
}

TEST(NextStep, DecidesFromTheKindAndWhatTheProgramSaid) {
    struct Case {
        const char *name;
        // A fact that a row leaves out keeps its default, and rows depend on that: {.Kind =
        // akSuccess} alone stands for a closed connection. InProcessAuth separates the two
        // accepted 401 rows: with it the request is retried and the body discarded, without it the
        // 401 is the final answer and its body is read.
        TIdNextStepFacts facts;
        TIdHTTPNextStep step; // not looked at when the answer is refused
        // The rows over a closed connection expect bsNone, whatever their kind, since nothing more
        // can be read there.
        TIdBodyStep body;
    } cases[] = {
        {"success", {.Kind = akSuccess, .Connected = true}, nsDone, bsRead},
        {"success whose connection ended with its head", {.Kind = akSuccess}, nsUndecided, bsNone},
        {"redirect followed",
         {.Kind = akRedirect, .FollowRedirects = true, .Accepted = true, .Connected = true},
         nsFollow,
         bsDiscard},
        {"redirect handled but not followed: it is the answer",
         {.Kind = akRedirect, .Accepted = true, .Connected = true},
         nsDone,
         bsDiscard},
        {"redirect the handler refused",
         {.Kind = akRedirect, .FollowRedirects = true, .Connected = true},
         nsUndecided,
         bsRefuse},
        {"redirect over a closed connection",
         {.Kind = akRedirect, .Accepted = true},
         nsDone,
         bsNone},
        {"401 with credentials, sent again in this cycle",
         {.Kind = akServerChallenge, .Accepted = true, .InProcessAuth = true, .Connected = true},
         nsRetryAuth,
         bsDiscard},
        {"401 with credentials for the next request",
         {.Kind = akServerChallenge, .Accepted = true, .Connected = true},
         nsDone,
         bsRead},
        {"401 without credentials",
         {.Kind = akServerChallenge, .Connected = true},
         nsUndecided,
         bsRefuse},
        {"407 with credentials over a closed connection",
         {.Kind = akProxyChallenge, .Accepted = true, .InProcessAuth = true},
         nsFollow,
         bsNone},
        {"other codes are refused",
         {.Kind = akRefused, .Accepted = true, .Connected = true},
         nsUndecided,
         bsRefuse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The decision depends on the facts alone, so the rows need neither a client nor a server.
        const TIdNextStepDecision d = DecideNextStep(c.facts);
        EXPECT_EQ(d.Body, c.body);
        // For a refused answer the nsUndecided in the row only fills the field. It does count for
        // the success whose connection ended with its head: that row has bsNone, so its step is
        // compared.
        if (c.body != bsRefuse) {
            EXPECT_EQ(d.Step, c.step);
        }
    }
}
