// Body framing over a real connection: sized, chunked, until close, none;
// and whether the connection is fit for the next request afterwards.

#include "core/stream.h"
#include "http_test_support.h"

#include <atomic>
#include <memory>

namespace {

// A server whose first request gets `first` (in pieces) and every later
// request gets kOk, on however many connections the client opens.
void ServeFirstThenOk(TLoopbackServer &server, const std::string &first, size_t piece,
                      bool closeAfterFirst) {
    // The handlers run after this function has returned, so the count lives on the heap and both
    // of them share it. It counts requests over both connections together: a client that
    // reconnects meets a count of 1, not 0, and gets kOk instead of the first answer again.
    auto served = std::make_shared<std::atomic<int>>(0);
    // Two handlers are enough: one for the first connection and one for a client that has to
    // reconnect for its second request.
    for (int connection = 0; connection < 2; ++connection)
        server.Then([&server, first, piece, closeAfterFirst, served](TServerConnection &c) {
            for (;;) {
                std::string request = c.ReadRequest();
                // An empty request means that the client sends nothing more, which ends the
                // handler.
                if (request.empty())
                    return;
                server.Record(std::move(request));
                // The comparison uses the count from before the increment, so just one request,
                // the first, sees 0.
                if ((*served)++ == 0) {
                    c.SendInPieces(first, piece);
                    // Returning here ends the exchange right after the answer; the tests of
                    // until-close and cut-short bodies depend on that close.
                    if (closeAfterFirst)
                        return;
                } else {
                    c.Send(kOk);
                }
            }
        });
}
} // namespace

TEST(BodyReader, FramingsGiveTheBodyAndTellWhetherTheConnectionIsKept) {
    struct Case {
        const char *name;
        std::string answer;
        TIdHTTPMethod verb;
        const char *body;
        // 1 means that the following GET reused the connection, 2 that the client had to open a
        // new one.
        int connections; // for this request and a following GET
    } cases[] = {
        {"sized", Answer("HTTP/1.1 200 OK", "hello"), hmGet, "hello", 1},
        {"length zero", Answer("HTTP/1.1 200 OK", ""), hmGet, "", 1},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n"
         "0\r\n\r\n",
         hmGet, "hello world", 1},
        {"chunked with extensions and blanks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n"
         " 6 \r\n world\r\n0;last\r\n\r\n",
         hmGet, "hello world", 1},
        {"Chunked written with a capital",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n"
         "0\r\n\r\n",
         hmGet, "abcdefghijklmnopqrstuvwxyz", 1},
        {"chunked with trailer fields",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\nX-Sum: 1\r\n"
         "X-More: 2\r\n\r\n",
         hmGet, "hi", 1},
        {"chunked wins over a length, and the connection is not trusted",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n",
         hmGet, "hello", 2},
        {"unreadable chunk size ends the body and the connection",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nmore\r\n", hmGet,
         "hello", 2},
        {"chunk size beyond 31 bits ends the body and the connection",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\nffffffff\r\nxx\r\n",
         hmGet, "hi", 2},
        {"bytes beyond the length are not read as the next answer",
         Answer("HTTP/1.1 200 OK", "hello") + "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfake",
         hmGet, "hello", 2},
        // A HEAD answer announces the length of the body a GET would get.
        {"HEAD answer with a length has no body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
         hmHead, "", 1},
    };
    // The large size sends each answer in one piece. Pieces of 3 bytes can split head lines,
    // chunk-size lines and CR LF pairs, so the reader has to carry a half-read line over to its
    // next receive.
    for (size_t piece : {size_t{1000000}, size_t{3}}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            TLoopbackServer server;
            ServeFirstThenOk(server, c.answer, piece, false);
            TIdHTTP http;
            TStringStream destination;
            // The verb comes from the row because one row sends HEAD, whose answer announces 100
            // bytes that never follow.
            http.ExecuteRequest(c.verb, server.Url("/"), nullptr, &destination);
            EXPECT_EQ(destination.DataString(), c.body);
            // Bytes of the first answer left unread on a kept connection would be taken for the
            // answer to this GET. In the row with bytes beyond the length, the result would then
            // be "fake" instead of "ok".
            EXPECT_EQ(http.GetDocument(server.Url("/next")), "ok");
            EXPECT_EQ(server.ConnectionCount(), c.connections);
        }
    }
}

TEST(BodyReader, BodyWithoutLengthRunsUntilTheServerCloses) {
    TLoopbackServer server;
    // No header gives a length, so the CR LF inside the text belongs to the body and the close is
    // its end mark.
    ServeFirstThenOk(server, "HTTP/1.1 200 OK\r\n\r\nall of it\r\nuntil the end", 5, true);
    TIdHTTP http;
    EXPECT_EQ(http.GetDocument(server.Url("/")), "all of it\r\nuntil the end");
    EXPECT_FALSE(http.IsConnected());
    // This request needs a new connection, which the second handler serves.
    EXPECT_EQ(http.GetDocument(server.Url("/next")), "ok");
}

TEST(BodyReader, AcceptedBodyCutShortFailsAndKeepsWhatArrived) {
    struct Case {
        const char *name;
        std::string answer;
        const char *received;
    } cases[] = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", "only this"},
        {"sized, cut inside the head's last receive",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "abc"},
        // Closed where the next chunk-size line should come.
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        ServeFirstThenOk(server, c.answer, 1000000, true);
        TIdHTTP http;
        TStringStream destination;
        // Both the exception type and its text are checked: an early close must not pass for the
        // end of a sized or chunked body.
        EXPECT_EQ(MessageOf<EIdConnClosedGracefully>(
                      [&] { http.GetToStream(server.Url("/"), destination); }),
                  "Connection Closed Gracefully.");
        // What came before the close is already in the stream although the call failed: 9 of 100
        // bytes in the first row, 3 of 10 in the second.
        EXPECT_EQ(destination.DataString(), c.received);
    }
}

TEST(BodyReader, RefusedAnswerWithItsBodyCutShortStillFailsWithItsCode) {
    TLoopbackServer server;
    ServeFirstThenOk(server, "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nnot here",
                     1000000, true);
    TIdHTTP http;
    // The status decides which failure is raised: the body stops after 8 of its 100 bytes, yet the
    // caller gets the 404 and those 8 bytes, not the closed-connection error.
    const TRefusal r = CatchRefusal([&] { http.GetDocument(server.Url("/")); });
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, 404);
    EXPECT_EQ(r.ErrorBody, "not here");
}

TEST(BodyReader, ChunkedBodyIsAnnouncedOnceThroughOnStatus) {
    TLoopbackServer server;
    ServeFirstThenOk(server,
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n1\r\nb\r\n"
                     "0\r\n\r\n",
                     1000000, false);
    TIdHTTP http;
    int announced = 0;
    http.OnStatus = [&](TObject *, TIdStatus status, const std::string &text) {
        // Other status events may pass through the same callback and are not counted.
        if (status == hsStatusText) {
            EXPECT_EQ(text, "Chunk Started");
            ++announced;
        }
    };
    EXPECT_EQ(http.GetDocument(server.Url("/")), "ab");
    // The body came in two chunks, so a count of 1 shows that the announcement belongs to the body
    // and not to each chunk.
    EXPECT_EQ(announced, 1);
}
