// What a hostile or broken server can send, and what the client makes of it:
// a clear failure of the system's tree or a sound result, in bounded time
// and memory, and a connection that is never reused when it still holds the
// rest of a broken answer.

#include "cookies/cookie_manager.h"
#include "core/stream.h"
#include "http_test_support.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {
// The status line alone, so a row still has to add its header lines and the empty line that ends
// the head.
const std::string kStatus = "HTTP/1.1 200 OK\r\n";
// A complete head including its empty line; what a row appends starts with the first chunk-size
// line.
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// Read time-out of the client in these tests; a wait for bytes that never
// come ends after it.
constexpr int32_t kReadTimeout = 300;
// An endless stream stops here if the client never gives up (a failure).
constexpr size_t kEndlessLimit = 64u << 20;

// What the server does once its bytes are sent.
enum TAfter {
    // Rows without a length need this close as the end of their body; in the others it cuts the
    // answer short.
    afClose, // closes normally
    // The client sees this as error 10054 (kReset) and not as a graceful close.
    afReset, // resets the connection
    // With the connection left open, a client that waits for more bytes gets out only by its own
    // read time-out, and one that keeps the connection can send its next request on it.
    afHold   // keeps it open, answering any further request with kOk
};

// The count must not be negative, because the cast to size_t would turn it into a huge
// reservation; zero gives an empty string.
std::string Repeat(const std::string &text, int times) {
    std::string all;
    all.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// Rows are written both by position and by field name, and both forms depend on the order of the
// fields. A new field belongs at the end with a default, so that the short rows keep their
// meaning.
struct Case {
    const char *name;
    std::string bytes;     // what the server sends after reading the request
    TAfter after;          // and then
    // Written as Outcome reports it: "body " and the received text on success, otherwise the
    // exception's class, its code where it has one, and the message.
    std::string expected;  // the outcome of the GET
    size_t piece = 0;      // send in pieces of this size (and read so); 0 = at once
    std::string endless{}; // sent again and again after bytes, until the client leaves
    // The mark for "not checked" is -1 because 0 would be a real expectation, an empty store.
    int cookiesKept = -1;  // cookies the store must hold afterwards; -1 = not checked
    int kept = -1; // 1: the connection is kept for the next request, 0: closed; -1 = not checked
    // An empty string is a check too: it expects a header block without any line. Only nullptr
    // skips the check.
    const char *firstLine = nullptr; // the first header line kept, when checked
};

// These texts hold the class name as well as the message, so an exception of another class with
// the same message fails the row.
const std::string kClosed = "EIdConnClosedGracefully: Connection Closed Gracefully.";
const std::string kTimeout = "EIdReadTimeout: Read Timeout";
const std::string kTooLarge = "EIdHeaderBlockTooLarge: Header block too large.";
const std::string kLineTooLong = "EIdReadLnMaxLineLengthExceeded: Max line length exceeded.";
// Each row appends the value as the client reports it, for example "5, 10" for two differing
// lines; for an empty Content-Length nothing follows the blank.
const std::string kInvalidLength = "EIdException: Invalid Content-Length in the answer: ";
const std::string kReset =
    "EIdSocketError 10054: Socket Error # 10054\r\nConnection reset by peer.";

// Each cookie gets its own name, c0, c1 and so on, so none replaces another and the number kept
// shows the limit itself.
std::string SetCookieLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "Set-Cookie: c" + std::to_string(i) + "=v; path=/\r\n";
    return lines;
}

// The table is built from the string constants above it. Objects in one source file are
// initialized in the order of their definitions, so those constants have to stay ahead of the
// table. To read a row: in "missing CR LF after chunk data" the client takes the 3 bytes "abc",
// finds "2" where the line end should be, and ends the body there, so the outcome is "body abc".
const Case kCases[] = {
    // --- lengths. RFC 9112 6.3 (5): without Transfer-Encoding, a length that
    // is not 1*DIGIT (RFC 9110 8.6), or lines that give differing ones,
    // leave the end of the answer unknown; it is refused and the connection
    // closed, without waiting for the server.
    {.name = "conflicting Content-Length lines: refused",
     .bytes = kStatus + "Content-Length: 5\r\nContent-Length: 10\r\n\r\nhelloworld",
     .after = afHold,
     .expected = kInvalidLength + "5, 10",
     .kept = 0},
    {"repeated equal Content-Length lines",
     kStatus + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", afHold, "body hello"},
    {.name = "Content-Length with a plus sign: refused",
     .bytes = kStatus + "Content-Length: +5\r\n\r\nhello",
     .after = afHold,
     .expected = kInvalidLength + "+5",
     .kept = 0},
    {.name = "negative Content-Length: refused",
     .bytes = kStatus + "Content-Length: -1\r\n\r\nhello",
     .after = afHold,
     .expected = kInvalidLength + "-1",
     .kept = 0},
    {.name = "Content-Length with junk: refused",
     .bytes = kStatus + "Content-Length: 5 abc\r\n\r\nhello",
     .after = afHold,
     .expected = kInvalidLength + "5 abc",
     .kept = 0},
    {.name = "empty Content-Length: refused",
     .bytes = kStatus + "Content-Length: \r\n\r\nhello",
     .after = afHold,
     .expected = kInvalidLength,
     .kept = 0},
    {.name = "a control byte after the digits: refused",
     .bytes = kStatus + "Content-Length: 5\x01\r\n\r\nhello",
     .after = afHold,
     .expected = kInvalidLength + "5\x01",
     .kept = 0},
    {.name = "lines of one length written differently",
     .bytes = kStatus + "Content-Length: 005\r\nContent-Length: 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .kept = 1},
    {.name = "Transfer-Encoding overrides an invalid Content-Length",
     .bytes = kStatus + "Content-Length: abc\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "5\r\nhello\r\n0\r\n\r\n",
     .after = afHold,
     .expected = "body hello",
     .kept = 0},
    {.name = "an answer without a body: its invalid Content-Length frames nothing",
     .bytes = "HTTP/1.1 204 No Content\r\nContent-Length: -1\r\n\r\n",
     .after = afHold,
     .expected = "body ",
     .kept = 0},
    {"Content-Length beyond 32 bits: read until close",
     kStatus + "Content-Length: 4294967301\r\n\r\nhello", afClose, "body hello"},
    {"Content-Length of 2 GiB cut short", kStatus + "Content-Length: 2147483647\r\n\r\nhello",
     afClose, kClosed},
    // --- chunks
    {"chunk size beyond 32 bits ends the body", kChunked + "2\r\nhi\r\n100000000\r\nxx\r\n", afHold,
     "body hi"},
    {"negative chunk size ends the body", kChunked + "2\r\nhi\r\n-5\r\nhello\r\n0\r\n\r\n", afHold,
     "body hi"},
    {"0x prefixed chunk size ends the body", kChunked + "0x5\r\nhello\r\n0\r\n\r\n", afHold,
     "body "},
    {"huge chunk extension", kChunked + "5;" + std::string(20000, 'e') + "\r\nhello\r\n0\r\n\r\n",
     afHold, kLineTooLong},
    {"chunk of 2 GiB cut short", kChunked + "7fffffff\r\nhello", afClose, kClosed},
    {"missing CR LF after chunk data", kChunked + "3\r\nabc2\r\nde\r\n0\r\n\r\n", afHold,
     "body abc"},
    {"endless trailers", kChunked + "2\r\nhi\r\n0\r\n", afHold, kTooLarge, 0, "X-Trailer: 1\r\n"},
    {"chunked, read in pieces of one byte", kChunked + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
     afHold, "body hello world", 1},
    // --- a close at every stage
    {"close before any byte", "", afClose, kClosed},
    {"close inside the status line", "HTTP/1.1 20", afClose, kClosed},
    {"close after the status line", kStatus, afClose, kClosed},
    {"close inside the header block: the lines so far are the answer", kStatus + "Content-Le",
     afClose, "EIdException: Undefined situation"},
    {"close inside a chunk-size line", kChunked + "5\r\nhello\r\n3", afClose, kClosed},
    {"close inside a chunk-size line, in pieces", kChunked + "5\r\nhello\r\n3", afClose, kClosed,
     3},
    {"close inside chunk data", kChunked + "5\r\nhel", afClose, kClosed},
    {"close inside a sized body", kStatus + "Content-Length: 10\r\n\r\nhello", afClose, kClosed},
    // --- odd header lines
    {"NUL inside a header line",
     kStatus + "X-A: a" + std::string(1, '\0') + "b\r\nContent-Length: 5\r\n\r\nhello", afHold,
     "body hello"},
    {.name = "bare CR inside the length line: read as a space, refused",
     .bytes = kStatus + "Content-Length: 5\rX-Evil: 1\r\n\r\nhello",
     .after = afHold,
     .expected = kInvalidLength + "5 X-Evil: 1",
     .kept = 0},
    {"header line without a colon", kStatus + "no colon here\r\nContent-Length: 5\r\n\r\nhello",
     afHold, "body hello"},
    {"continuation line before any header", kStatus + " folded\r\nContent-Length: 5\r\n\r\nhello",
     afHold, "body hello"},
    {"endless header lines", kStatus, afHold, kTooLarge, 0, "X-More: 1\r\n"},
    {"endless interim answers", "", afHold, "EIdProtocolReplyError 100: Too many interim answers.",
     0, "HTTP/1.1 100 Continue\r\n\r\n"},
    {"interim answers in pieces", Repeat("HTTP/1.1 100 Continue\r\n\r\n", 3) + kOk, afHold,
     "body ok", 7},
    {"Set-Cookie flood: fifty are kept",
     kStatus + SetCookieLines(5000) + "Content-Length: 5\r\n\r\nhello", afHold, "body hello", 0, "",
     50},
    // --- status lines
    {"status code with too few digits", "HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n", afHold,
     "EIdHTTPProtocolException 20: HTTP/1.1 20 OK"},
    {"status code beyond 32 bits", "HTTP/1.1 99999999999 OK\r\nContent-Length: 0\r\n\r\n", afHold,
     "EIdHTTPProtocolException -1: HTTP/1.1 99999999999 OK"},
    {"huge status code", "HTTP/1.1 2000000000 OK\r\nContent-Length: 0\r\n\r\n", afHold,
     "EIdHTTPProtocolException 2000000000: HTTP/1.1 2000000000 OK"},
    {"status line over the line limit", "HTTP/1.1 200 " + std::string(20000, 'x') + "\r\n", afHold,
     kLineTooLong},
    {"bytes that are no HTTP", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00", 8), afClose,
     kClosed},
    {"101 with the other protocol's bytes after it",
     "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nraw bytes", afHold,
     "EIdHTTPProtocolException 101: HTTP/1.1 101 Switching Protocols"},
    // --- keeping the connection: only when HTTP/1.1 says it may be kept
    {.name = "close among the Connection tokens",
     .bytes = kStatus + "Connection: keep-alive, close\r\nContent-Length: 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .kept = 0},
    {.name = "close before another Connection token",
     .bytes = kStatus + "Connection: close, upgrade\r\nContent-Length: 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .kept = 0},
    {.name = "1.1 answer without options is kept",
     .bytes = kStatus + "Content-Length: 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .kept = 1},
    {.name = "1.0 answer without keep-alive",
     .bytes = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .kept = 0},
    {.name = "1.0 answer told keep-alive",
     .bytes = "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .kept = 1},
    {.name = "1.0 204 with bytes after it",
     .bytes = "HTTP/1.0 204 No Content\r\n\r\n" + Answer("HTTP/1.1 200 OK", "late"),
     .after = afHold,
     .expected = "body ",
     .kept = 0},
    {.name = "status line without a code",
     .bytes = "HTTP /1.1 300 Multiple Choices\r\nContent-Length: 0\r\n\r\n",
     .after = afHold,
     .expected = "EIdHTTPProtocolException -1: HTTP /1.1 300 Multiple Choices",
     .kept = 0},
    {.name = "a list of one repeated Content-Length value",
     .bytes = kStatus + "Content-Length: 5, 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .kept = 1},
    {.name = "repeated value in a list and a line",
     .bytes = kStatus + "Content-Length: 5,5\r\nContent-Length: 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .kept = 1},
    {.name = "a list of differing Content-Length values: refused",
     .bytes = kStatus + "Content-Length: 2,5\r\n\r\nhello",
     .after = afHold,
     .expected = kInvalidLength + "2,5",
     .kept = 0},
    {.name = "whitespace-led line before the first field is not a field",
     .bytes = kStatus + " Content-Length: 3\r\n\r\nabcdef",
     .after = afClose,
     .expected = "body abcdef",
     .kept = 0,
     .firstLine = ""},
    // --- transfer-codings: chunked frames only as the final coding
    {.name = "a coding after chunked: read until close",
     .bytes = kStatus + "Transfer-Encoding: chunked, gzip\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
     .after = afClose,
     .expected = "body 2\r\nhi\r\n0\r\n\r\n",
     .kept = 0},
    {.name = "lines chunked and identity: read until close",
     .bytes =
         kStatus +
         "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
     .after = afClose,
     .expected = "body 2\r\nhi\r\n0\r\n\r\n",
     .kept = 0},
    {.name = "lines gzip and chunked stay chunked",
     .bytes = kStatus +
              "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
     .after = afHold,
     .expected = "body hi",
     .kept = 1},
    {.name = "Transfer-Encoding in a 1.0 answer: framed, never kept",
     .bytes = "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: "
              "chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
     .after = afHold,
     .expected = "body hi",
     .kept = 0},
    // --- bare CR: a space, never a line break
    {.name = "bare CR in the status line",
     .bytes = "HTTP/1.1 404 Not Found\r200\r\nContent-Length: 0\r\n\r\n",
     .after = afHold,
     .expected = "EIdHTTPProtocolException 404: HTTP/1.1 404 Not Found 200"},
    {.name = "bare CR in a header line",
     .bytes = kStatus + "Foo: 1\rBar: 2\r\nContent-Length: 5\r\n\r\nhello",
     .after = afHold,
     .expected = "body hello",
     .firstLine = "Foo: 1 Bar: 2"},
    {.name = "bare CR in a trailer line",
     .bytes = kChunked + "2\r\nhi\r\n0\r\nX-T: 1\rX-U: 2\r\n\r\n",
     .after = afHold,
     .expected = "body hi",
     .kept = 1},
    // --- interim answers: every 1xx but 101
    {.name = "103 Early Hints before the answer",
     .bytes = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" +
              Answer("HTTP/1.1 200 OK", "final"),
     .after = afHold,
     .expected = "body final",
     .kept = 1},
    {.name = "102, 100 and 199 before the answer",
     .bytes = "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 199 "
              "X\r\n\r\n" +
              Answer("HTTP/1.1 200 OK", "final"),
     .after = afHold,
     .expected = "body final",
     .piece = 5},
    {.name = "endless 103 answers",
     .bytes = "",
     .after = afHold,
     .expected = "EIdProtocolReplyError 100: Too many interim answers.",
     .endless = "HTTP/1.1 103 Early Hints\r\n\r\n"},
    // --- stalls: bounded by the read time-out
    {"body that never ends", kStatus + "\r\npartial", afHold, kTimeout},
    {"sized body that stalls", kStatus + "Content-Length: 10\r\n\r\nhello", afHold, kTimeout},
    {"header block that stalls", kStatus + "X-A: 1\r\n", afHold, kTimeout},
    {"chunked body that stalls", kChunked + "5\r\nhello\r\n", afHold, kTimeout},
    // --- resets
    {"reset before any byte", "", afReset, kReset},
    {"reset inside the header block", kStatus + "Content-Length: 10\r\n", afReset, kReset},
    {"reset inside a sized body", kStatus + "Content-Length: 10\r\n\r\nhello", afReset, kReset},
    {"reset inside a chunked body", kChunked + "5\r\nhello\r\n", afReset, kReset},
};

// The first connection gets the case's bytes; a later one (a reconnect for
// the follow-up request) gets kOk.
void Script(TLoopbackServer &server, const Case &c) {
    // The handler runs after Script has returned and holds references to the server and the row.
    // Both must outlive it: the row is in the static table, and the server belongs to the calling
    // test.
    server.Then([&server, &c](TServerConnection &connection) {
        std::string request = connection.ReadRequest();
        // The client left without sending a request, so there is nothing to answer.
        if (request.empty())
            return;
        server.Record(std::move(request));
        // A piece size of 0 sends the bytes at once. Rows with no bytes of their own go straight
        // on to the endless part or to the ending.
        connection.SendInPieces(c.bytes, c.piece);
        // The loop ends when Send fails because the client has gone, or at the cap of 64 MiB. The
        // client should give up far earlier: "X-More: 1" keeps 9 bytes a line, so 10000 lines are
        // only 90000 bytes and the limit on lines is reached before the one on size.
        if (!c.endless.empty())
            for (size_t sent = 0; sent < kEndlessLimit && connection.Send(c.endless);
                 sent += c.endless.size()) {
            }
        switch (c.after) {
        case afClose:
            connection.Close();
            return;
        case afReset:
            // For the rows that expect kReset; an ordinary close here would give them the
            // graceful-close error instead.
            connection.Reset();
            return;
        case afHold:
            // Answers with kOk as long as the client keeps using this connection. An empty request
            // shows that the client has closed it, and the handler can end.
            for (std::string next; !(next = connection.ReadRequest()).empty();) {
                server.Record(std::move(next));
                connection.Send(kOk);
            }
            return;
        }
    });
    // Has to come after the scripted handler, since connections are served in the order in which
    // they are set up. A client that kept its first connection never gets here.
    server.Serve({kOk}, true);
}
} // namespace

// Runs each row as one GET, checks the outcome and the state the client is left in, and then sends
// a second GET with the same client. The state has to be checked first, because the second GET may
// reconnect and brings its own header block.
TEST(HostileServer, EveryAnswerEndsCleanly) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        Script(server, c);
        TIdHTTP http;
        // The rows that stall wait this time out in full, so a short value keeps the whole table
        // quick.
        http.ReadTimeout = kReadTimeout;
        // TCP may join small sends into one receive, so small pieces from the server alone prove
        // little. Limiting the client's buffer as well makes each receive return at most that many
        // bytes; with 1, even a CR and its LF arrive apart.
        if (c.piece != 0)
            http.RecvBufferSize = static_cast<int32_t>(c.piece);
        // This stream shows its capacity, which the check for reserved memory needs: two rows
        // announce 2147483647 bytes and send just five.
        TMemoryStream destination;
        // A steady clock does not jump when the system time is changed, so the elapsed time can be
        // relied on.
        const auto started = std::chrono::steady_clock::now();
        // The text is built only when GetToStream returns. If it throws, the outcome is the
        // exception's text, and bytes already written to the destination are not compared.
        const std::string outcome = Outcome([&] {
            http.GetToStream(server.Url("/"), destination);
            // The explicit size keeps the text right for an empty body and for bytes that are NUL,
            // as the stream's memory need not end in one.
            return std::string(destination.Memory(), static_cast<size_t>(destination.Size()));
        });
        EXPECT_EQ(outcome, c.expected);
        // Far more than the read time-out of 300 ms, so a slow machine passes, while a client that
        // waits for the server without limit does not.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        if (c.kept >= 0) {
            // Compares the client's own view right after the answer. A refused length must have
            // closed the connection although the server still holds it open.
            EXPECT_EQ(http.IsConnected(), c.kept == 1);
        }
        if (c.firstLine != nullptr) {
            const TIdHeaderList &block = http.Response().HeaderBlock();
            // An empty block is read as an empty string, which is what the row with the
            // whitespace-led line expects: that line is dropped, not kept as a field. A bare CR
            // shows as a space, "Foo: 1 Bar: 2".
            EXPECT_EQ(block.Count() > 0 ? block.Strings(0) : std::string(), c.firstLine);
        }
        // No announced size is reserved ahead of the bytes.
        EXPECT_LE(destination.Capacity(), 1 << 20);
        if (c.cookiesKept >= 0) {
            ASSERT_NE(http.CookieManager(), nullptr);
            // In the flood row 5000 cookies arrive and 50 are filed, while the body is still read
            // in full.
            EXPECT_EQ(http.CookieManager()->CookieStore().FiledCount(), c.cookiesKept);
        }
        // Nothing of the broken answer is left to be read as the next one.
        http.RecvBufferSize = TIdTCPConnection::kDefaultBufferSize;
        EXPECT_EQ(Outcome([&] { return http.GetDocument(server.Url("/")); }), "body ok");
    }
}

// A Location that tries to add header lines to the redirected request.
TEST(HostileServer, LocationCannotAddHeaderLinesToTheNextRequest) {
    // Begins with a CR LF because the Location texts in the rows carry no line end of their own.
    const std::string tail = "\r\nContent-Length: 0\r\n\r\n";
    struct LocationCase {
        const char *name;
        // The NUL row passes its length explicitly, since a string made from a plain literal would
        // stop at the first NUL and lose the part that matters.
        std::string location;
    } cases[] = {
        {"bare CR", "Location: /next\rX-Injected: 1"},
        {"continuation line", "Location: /next\r\n X-Injected: 1"},
        {"NUL", std::string("Location: /next\0X-Injected: 1", 30)},
    };
    for (const LocationCase &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({"HTTP/1.1 302 Found\r\n" + c.location + tail, kOk}, true);
        TIdHTTP http;
        http.ReadTimeout = kReadTimeout;
        http.HandleRedirects = true;
        EXPECT_EQ(Outcome([&] { return http.GetDocument(server.Url("/")); }), "body ok");
        // Closing first means that the server is not left waiting for a further request when
        // WaitIdle is called; the recorded requests are read after that.
        http.CloseConnection();
        ASSERT_TRUE(server.WaitIdle());
        // Stops the test unless the redirect was followed, because the next line reads the second
        // request by index.
        ASSERT_EQ(server.Requests().size(), 2u);
        const std::string followed = server.Requests()[1];
        // The text X-Injected may remain as part of the request target; what must not happen is
        // that it starts a line. The search therefore includes the LF before it.
        EXPECT_EQ(followed.find("\nX-Injected"), std::string::npos) << followed;
        EXPECT_EQ(followed.find('\0'), std::string::npos);
        // Only the start of the target is fixed, which leaves open how the client writes the odd
        // characters after /next.
        EXPECT_TRUE(followed.starts_with("GET /next")) << followed;
    }
}

// A refused answer's body is read to its end, so the connection serves the
// next request, but only its first 64 KiB are kept as the error body; a
// caller that asked for the whole of it gets every byte in its own stream.
TEST(HostileServer, RefusedBodyKeepsOnlyItsFirst64KiB) {
    constexpr size_t kKept = 64 * 1024;
    // 3 MiB is 48 times the part that is kept, so a client that stopped reading at 64 KiB would
    // leave most of the body on the connection.
    std::string body(3u << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 23);
    std::string chunks;
    // Cuts the 3145728 bytes into 31 chunks of 100000 and a last one of 45728, for which substr
    // stops at the end of the body.
    for (size_t at = 0; at < body.size(); at += 100000) {
        const std::string piece = body.substr(at, 100000);
        char size[16];
        // Chunk sizes are hexadecimal: 100000 is written as 186a0 and the last 45728 as b2a0.
        std::snprintf(size, sizeof size, "%zx", piece.size());
        chunks += std::string(size) + "\r\n" + piece + "\r\n";
    }
    struct BodyCase {
        const char *name;
        std::string answer;
        int32_t code;
    } cases[] = {
        {"sized 404", Answer("HTTP/1.1 404 Not Found", body), 404},
        {"chunked 500",
         "HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n", 500},
        {"redirect not followed", Answer("HTTP/1.1 302 Found", body, "Location: /b\r\n"), 302},
    };
    for (const BodyCase &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({c.answer, kOk}, true);
        TIdHTTP http;
        http.ReadTimeout = 5000;
        TStringStream whole;
        // The stream is borrowed and stays set for both requests below, so it is declared where it
        // outlives them.
        http.RefusedBodyStream = &whole;
        const TRefusal r = CatchRefusal([&] { http.GetDocument(server.Url("/")); });
        EXPECT_TRUE(r.Raised);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_EQ(r.ErrorBody.size(), kKept);
        // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 64 KiB.
        EXPECT_TRUE(r.ErrorBody == body.substr(0, kKept));
        EXPECT_EQ(http.GetDocument(server.Url("/")), "ok");
        // A single connection proves that the refused body was read to its last byte: the "ok"
        // above could not have followed it otherwise.
        EXPECT_EQ(server.ConnectionCount(), 1);
        // The accepted answer's body went to the document, not here.
        EXPECT_EQ(whole.DataString().size(), body.size());
        EXPECT_TRUE(whole.DataString() == body);
    }
}
