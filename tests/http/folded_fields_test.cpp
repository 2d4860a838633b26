// Answers whose framing and connection fields are folded (RFC 9112 5.2
// obs-fold): the client unfolds each fold to one space before it reads a
// length, a coding or a connection option, and keeps the lines as received
// for whoever shows them.

#include "http_test_support.h"

#include <string>
#include <vector>

namespace {

struct FoldCase {
    const char *name;
    std::string statusLine;
    std::string head;               // the header lines, each with its line end
    std::string body;               // what follows the empty line
    std::string outcome;            // of the first GET
    std::vector<std::string> lines; // the header block as the client keeps it
    bool kept;                      // the next GET goes over the same connection
};

const std::string kRefusedLength = "EIdException: Invalid Content-Length in the answer: ";

const FoldCase kFoldCases[] = {
    {"folded Content-Length frames the body",
     "HTTP/1.1 200 OK",
     "Content-Length:\r\n 2\r\n",
     "ok",
     "body ok",
     {"Content-Length:", " 2"},
     true},
    {"LF fold and a TAB, blanks on both sides",
     "HTTP/1.1 200 OK",
     "Content-Length: \n\t 2\r\nX-After: 1\r\n",
     "ok",
     "body ok",
     {"Content-Length: ", "\t 2", "X-After: 1"},
     true},
    {"folded Transfer-Encoding frames the body",
     "HTTP/1.1 200 OK",
     "Transfer-Encoding:\r\n chunked\r\n",
     "2\r\nok\r\n0\r\n\r\n",
     "body ok",
     {"Transfer-Encoding:", " chunked"},
     true},
    {"folded Transfer-Encoding beats a length",
     "HTTP/1.1 200 OK",
     "Content-Length: 100\r\nTransfer-Encoding:\r\n\tchunked\r\n",
     "2\r\nok\r\n0\r\n\r\n",
     "body ok",
     {"Content-Length: 100", "Transfer-Encoding:", "\tchunked"},
     false},
    {"folded close ends the connection",
     "HTTP/1.1 200 OK",
     "Connection: \r\n close\r\nContent-Length: 2\r\n",
     "ok",
     "body ok",
     {"Connection: ", " close", "Content-Length: 2"},
     false},
    {"close on the continuation of an option list",
     "HTTP/1.1 200 OK",
     "Connection: keep-alive,\r\n close\r\nContent-Length: 2\r\n",
     "ok",
     "body ok",
     {"Connection: keep-alive,", " close", "Content-Length: 2"},
     false},
    {"folded keep-alive keeps a 1.0 answer's connection",
     "HTTP/1.0 200 OK",
     "Connection:\r\n keep-alive\r\nContent-Length: 2\r\n",
     "ok",
     "body ok",
     {"Connection:", " keep-alive", "Content-Length: 2"},
     true},
    // RFC 9110 8.6: Content-Length = 1*DIGIT. The fold between "1" and "0"
    // is a space, so the value is "1 0", no length at all, never 10.
    {"a fold inside the length is refused",
     "HTTP/1.1 200 OK",
     "Content-Length: 1\r\n 0\r\n",
     "0123456789",
     kRefusedLength + "1 0",
     {"Content-Length: 1", " 0"},
     false},
};

} // namespace

TEST(FoldedFields, UnfoldedForFramingAndReuseAndShownAsReceived) {
    for (const FoldCase &c : kFoldCases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({c.statusLine + "\r\n" + c.head + "\r\n" + c.body, kOk}, true);
        server.Serve({kOk}, true);
        TIdHTTP http;
        http.ReadTimeout = 2000;
        EXPECT_EQ(Outcome([&] { return http.GetDocument(server.Url("/")); }), c.outcome);
        const TIdHeaderList &block = http.Response().HeaderBlock();
        std::vector<std::string> lines;
        for (int i = 0; i < block.Count(); ++i)
            lines.push_back(block.Strings(i));
        EXPECT_EQ(lines, c.lines);
        // The next answer is read whole, over the same connection when the
        // first one allowed it: the framing took exactly the first body.
        EXPECT_EQ(Outcome([&] { return http.GetDocument(server.Url("/")); }), "body ok");
        http.CloseConnection();
        EXPECT_EQ(server.ConnectionCount(), c.kept ? 1 : 2);
    }
}
