#include "http/connection_reuse.h"

#include <gtest/gtest.h>

// The rows name only the facts they set; the two header values left out are
// empty views, which is what an answer without those lines gives.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

TEST(ConnectionReuse, DecidesFromVersionConnectionOptionsAndLeftovers) {
    struct Case {
        const char *name;
        TIdReuseFacts facts;
        bool reusable;
    } cases[] = {
        {"1.1 without options", {.Connected = true, .ClientVersion = pv1_1}, true},
        {"1.1 told close",
         {.Connected = true, .ClientVersion = pv1_1, .Connection = "close"},
         false},
        {"1.1 told CLOSE with blanks",
         {.Connected = true, .ClientVersion = pv1_1, .Connection = " CLOSE "},
         false},
        {"1.1 proxy told close",
         {.Connected = true, .ClientVersion = pv1_1, .ProxyConnection = "Close"},
         false},
        {"1.1 told keep-alive",
         {.Connected = true, .ClientVersion = pv1_1, .Connection = "keep-alive"},
         true},
        // The whole value is compared, so a list does not say "close".
        {"1.1 close among other options",
         {.Connected = true, .ClientVersion = pv1_1, .Connection = "close, upgrade"},
         true},
        {"closed by the server", {.Connected = false, .ClientVersion = pv1_1}, false},
        {"1.0 without options", {.Connected = true, .ClientVersion = pv1_0}, false},
        {"1.0 told keep-alive",
         {.Connected = true, .ClientVersion = pv1_0, .Connection = "Keep-Alive"},
         true},
        {"1.0 proxy told keep-alive",
         {.Connected = true, .ClientVersion = pv1_0, .ProxyConnection = "keep-alive"},
         true},
        // Each of these leaves the next answer's start unknown, whatever the
        // version and the options say.
        {"bytes left after the answer",
         {.Connected = true, .ClientVersion = pv1_1, .InputPending = true},
         false},
        {"chunk size unreadable",
         {.Connected = true, .ClientVersion = pv1_1, .FramingLost = true},
         false},
        {"chunked and Content-Length",
         {.Connected = true, .ClientVersion = pv1_1, .ChunkedWithLength = true},
         false},
        {"1.0 keep-alive with bytes left",
         {.Connected = true,
          .ClientVersion = pv1_0,
          .Connection = "keep-alive",
          .InputPending = true},
         false},
        {"Content-Length lines disagree",
         {.Connected = true, .ClientVersion = pv1_1, .LengthsDisagree = true},
         false},
        {"101 Switching Protocols",
         {.Connected = true, .ClientVersion = pv1_1, .SwitchedProtocols = true},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionReusable(c.facts), c.reusable);
    }
}
