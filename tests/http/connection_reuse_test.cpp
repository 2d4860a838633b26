#include "http/connection_reuse.h"

#include <gtest/gtest.h>

TEST(ConnectionReuse, DecidesFromVersionConnectionOptionsAndLeftovers) {
    constexpr bool T = true, F = false;
    struct Case {
        const char *name;
        TIdReuseFacts facts; // connected, version, Connection, Proxy-Connection,
                             // framing lost, chunked with length, input pending,
                             // lengths disagree, switched protocols
        bool reusable;
    } cases[] = {
        {"1.1 without options", {T, pv1_1, "", "", F, F, F}, true},
        {"1.1 told close", {T, pv1_1, "close", "", F, F, F}, false},
        {"1.1 told CLOSE with blanks", {T, pv1_1, " CLOSE ", "", F, F, F}, false},
        {"1.1 proxy told close", {T, pv1_1, "", "Close", F, F, F}, false},
        {"1.1 told keep-alive", {T, pv1_1, "keep-alive", "", F, F, F}, true},
        // The whole value is compared, so a list does not say "close".
        {"1.1 close among other options", {T, pv1_1, "close, upgrade", "", F, F, F}, true},
        {"closed by the server", {F, pv1_1, "", "", F, F, F}, false},
        {"1.0 without options", {T, pv1_0, "", "", F, F, F}, false},
        {"1.0 told keep-alive", {T, pv1_0, "Keep-Alive", "", F, F, F}, true},
        {"1.0 proxy told keep-alive", {T, pv1_0, "", "keep-alive", F, F, F}, true},
        {"bytes left after the answer", {T, pv1_1, "", "", F, F, T}, false},
        {"chunk size unreadable", {T, pv1_1, "", "", T, F, F}, false},
        {"chunked and Content-Length", {T, pv1_1, "", "", F, T, F}, false},
        {"1.0 keep-alive with bytes left", {T, pv1_0, "keep-alive", "", F, F, T}, false},
        {"Content-Length lines disagree", {T, pv1_1, "", "", F, F, F, T, F}, false},
        {"101 Switching Protocols", {T, pv1_1, "", "", F, F, F, F, T}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionReusable(c.facts), c.reusable);
    }
}
