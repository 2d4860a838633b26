// The bounds on what a server can make the client keep: the size of a header
// block, the number of interim answers, and the cookies taken from one answer.

#include "cookies/cookie_manager.h"
#include "http_test_support.h"

#include <string>

namespace {
const std::string kOkTail = "Content-Length: 2\r\n\r\nok";

// Header lines "X-N: xxx...\r\n" whose kept text (without CR LF) adds up to
// exactly `bytes`, none longer than `longest`.
std::string FillerLines(int64_t bytes, int64_t longest) {
    std::string lines;
    for (int n = 0; bytes > 0; ++n) {
        const std::string name = "X-" + std::to_string(n) + ": ";
        const int64_t size = std::min(bytes, longest);
        lines += name + std::string(static_cast<size_t>(size) - name.size(), 'x') + "\r\n";
        bytes -= size;
    }
    return lines;
}

std::string ManyLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "X: y\r\n";
    return lines;
}

// The outcome of one GET of an answer.
std::string Fetch(const std::string &answer, int32_t maxLineLength = 16384) {
    TLoopbackServer server;
    server.Serve({answer}, true);
    TIdHTTP http;
    http.MaxLineLength = maxLineLength;
    http.ReadTimeout = 5000;
    return Outcome([&] { return http.GetDocument(server.Url("/")); });
}
} // namespace

TEST(HeadLimits, HeaderBlockHoldsAtMostOneMebibyteAndTenThousandLines) {
    constexpr int64_t kMiB = 1024 * 1024;
    // A line of 16384 bytes before CR LF is over the default line limit.
    constexpr int64_t kLongest = 16383;
    const std::string ok = "body ok";
    const std::string tooLarge = "EIdHeaderBlockTooLarge: Header block too large.";
    struct Case {
        const char *name;
        std::string head; // the lines after the status line, before the length
        int32_t maxLineLength;
        std::string expected;
    } cases[] = {
        {"1 MiB in lines", FillerLines(kMiB - 17, kLongest), 16384, ok},
        {"1 MiB and one byte", FillerLines(kMiB - 16, kLongest), 16384, tooLarge},
        {"10000 lines", ManyLines(9999), 16384, ok},
        {"10001 lines", ManyLines(10000), 16384, tooLarge},
        // Without a line limit one line may take the whole block, no more.
        {"one line of 1 MiB", FillerLines(kMiB - 17, kMiB), 0, ok},
        {"one line of 1 MiB and one byte", FillerLines(kMiB - 16, kMiB), 0, tooLarge},
        // The line limit, when tighter, keeps its own failure.
        {"over the line limit", FillerLines(20000, kMiB), 16384,
         "EIdReadLnMaxLineLengthExceeded: Max line length exceeded."},
    };
    // "Content-Length: 2" is the block's last line: 17 bytes, one line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fetch("HTTP/1.1 200 OK\r\n" + c.head + kOkTail, c.maxLineLength), c.expected);
    }
}

TEST(HeadLimits, StatusLineWithoutALineLimitStopsAtOneMebibyte) {
    const std::string huge = "HTTP/1.1 200 " + std::string(1024 * 1024, 'x') + "\r\n" + kOkTail;
    EXPECT_EQ(Fetch(huge, 0), "EIdHeaderBlockTooLarge: Header block too large.");
    const std::string fits =
        "HTTP/1.1 200 " + std::string(1024 * 1024 - 13, 'x') + "\r\n" + kOkTail;
    EXPECT_EQ(Fetch(fits, 0), "body ok");
}

TEST(HeadLimits, AtMostOneHundredInterimAnswers) {
    std::string interim;
    for (int i = 0; i < 100; ++i)
        interim += "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(Fetch(interim + "HTTP/1.1 200 OK\r\n" + kOkTail), "body ok");

    TLoopbackServer server;
    server.Serve({interim + "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + kOkTail}, true);
    TIdHTTP http;
    // Not the HTTP refusal of an answer: no status line is to blame.
    EXPECT_EQ(Outcome([&] { return http.GetDocument(server.Url("/")); }),
              "EIdProtocolReplyError 100: Too many interim answers.");
    // The rest of the answer is never read as the answer to another request.
    EXPECT_FALSE(http.IsConnected());
}

TEST(HeadLimits, AtMostFiftyCookiesFromOneAnswer) {
    struct Case {
        const char *name;
        int setCookie, setCookie2;
        int kept;
        const char *lastKept, *firstIgnored;
    } cases[] = {
        {"fifty", 50, 0, 50, "c49=", nullptr},
        {"sixty", 60, 0, 50, "c49=", "c50="},
        {"both kinds counted together", 40, 20, 50, "d9=", "d10="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string lines;
        for (int i = 0; i < c.setCookie; ++i)
            lines += "Set-Cookie: c" + std::to_string(i) + "=v; path=/\r\n";
        for (int i = 0; i < c.setCookie2; ++i)
            lines += "Set-Cookie2: d" + std::to_string(i) + "=v; path=/\r\n";
        TLoopbackServer server;
        server.Serve({"HTTP/1.1 200 OK\r\n" + lines + kOkTail}, true);
        TIdHTTP http;
        EXPECT_EQ(http.GetDocument(server.Url("/")), "ok");
        ASSERT_NE(http.CookieManager(), nullptr);
        EXPECT_EQ(http.CookieManager()->CookieStore().FiledCount(), c.kept);
        const std::string header = http.CookieManager()->CookieHeaderFor(http.CurrentUri(), false);
        EXPECT_NE(header.find(c.lastKept), std::string::npos);
        if (c.firstIgnored) {
            EXPECT_EQ(header.find(c.firstIgnored), std::string::npos);
        }
    }
}
