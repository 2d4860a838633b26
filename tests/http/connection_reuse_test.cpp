/*
 * Checks two functions against tables of rows. ConnectionReusable takes the facts about one
 * exchange and says whether the connection may carry another request; HasToken looks for one item
 * in a comma-separated header value, the form in which close and keep-alive arrive. The rows show
 * how the facts rank: a yes needs a live connection, the versions set the default, an option can
 * change it, and close or any doubt about where the answer ended outweighs keep-alive. The facts
 * are plain values, so no socket is opened.
 */
#include "http/connection_reuse.h"

#include <gtest/gtest.h>

// The rows name only the facts they set; the two header values left out are
// empty views, which is what an answer without those lines gives.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

TEST(ConnectionReuse, DecidesFromVersionConnectionOptionsAndLeftovers) {
    struct Case {
        const char *name;
        // Designated initializers must follow the order in which the members are declared, so a
        // new fact has to be named at its own place in a row. The first row expects true without
        // naming AnswerVersion, while the same facts with pv1_0 there expect false; the default
        // must therefore not count as a 1.0 answer.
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
        // "close" anywhere in the list ends the connection.
        {"1.1 close among other options",
         {.Connected = true, .ClientVersion = pv1_1, .Connection = "close, upgrade"},
         false},
        {"1.1 keep-alive, then close",
         {.Connected = true, .ClientVersion = pv1_1, .Connection = "keep-alive, CLOSE"},
         false},
        {"1.1 proxy close in a list",
         {.Connected = true, .ClientVersion = pv1_1, .ProxyConnection = "foo,close"},
         false},
        {"1.1 a token that only contains close",
         {.Connected = true, .ClientVersion = pv1_1, .Connection = "closed, x-close"},
         true},
        {"closed by the server", {.Connected = false, .ClientVersion = pv1_1}, false},
        {"1.0 without options", {.Connected = true, .ClientVersion = pv1_0}, false},
        {"1.0 told keep-alive",
         {.Connected = true, .ClientVersion = pv1_0, .Connection = "Keep-Alive"},
         true},
        {"1.0 proxy told keep-alive",
         {.Connected = true, .ClientVersion = pv1_0, .ProxyConnection = "keep-alive"},
         true},
        // An HTTP/1.0 answer keeps the connection only when asked to.
        {"1.0 answer without options",
         {.Connected = true, .ClientVersion = pv1_1, .AnswerVersion = pv1_0},
         false},
        {"1.0 answer told keep-alive",
         {.Connected = true,
          .ClientVersion = pv1_1,
          .AnswerVersion = pv1_0,
          .Connection = "Keep-Alive"},
         true},
        {"1.0 answer told keep-alive and close",
         {.Connected = true,
          .ClientVersion = pv1_1,
          .AnswerVersion = pv1_0,
          .Connection = "keep-alive, close"},
         false},
        {"1.0 client told keep-alive and close",
         {.Connected = true, .ClientVersion = pv1_0, .Connection = "keep-alive, close"},
         false},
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
        {"status line without a code",
         {.Connected = true, .ClientVersion = pv1_1, .NoStatusCode = true},
         false},
        {"whitespace-led lines before the first field",
         {.Connected = true, .ClientVersion = pv1_1, .LinesBeforeFirstField = true},
         false},
        {"chunked as the final coding",
         {.Connected = true, .ClientVersion = pv1_1, .TransferEncoded = true, .ChunkedLast = true},
         true},
        {"a coding after chunked",
         {.Connected = true, .ClientVersion = pv1_1, .TransferEncoded = true},
         false},
        {"Transfer-Encoding in a 1.0 answer told keep-alive",
         {.Connected = true,
          .ClientVersion = pv1_1,
          .AnswerVersion = pv1_0,
          .Connection = "keep-alive",
          .TransferEncoded = true,
          .ChunkedLast = true},
         false},
        {"101 Switching Protocols",
         {.Connected = true, .ClientVersion = pv1_1, .SwitchedProtocols = true},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Most refusing rows add a single fact to the reusable 1.1 exchange of the first row, so a
        // failure points to the rule that broke. The rows with both keep-alive and close check
        // precedence instead: close wins for a 1.0 client and for a 1.0 answer alike.
        EXPECT_EQ(ConnectionReusable(c.facts), c.reusable);
    }
}

TEST(ConnectionReuse, TokensAreItemsOfACommaList) {
    struct Case {
        // The list is cut at commas and an item has to match as a whole once its outer blanks are
        // gone. " Close " matches because case is ignored, ",,close," because empty items do no
        // harm, while "x-close" and "clo se" do not match.
        const char *list;
        bool hasClose;
    } cases[] = {
        {"close", true},         {" Close ", true},  {"keep-alive, close", true},
        {"close,upgrade", true}, {",,close,", true}, {"", false},
        {"closed", false},       {"x-close", false}, {"keep-alive", false},
        {"clo se", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        // The name looked for is the same in each row, so the list alone decides the result; an
        // empty list holds no token.
        EXPECT_EQ(HasToken(c.list, "close"), c.hasClose);
    }
}
