/*
 * Runs the fetch command against a scripted loopback server and checks both sides: the lines and
 * byte counts the caller gets, and the request the server recorded. Accepted answers yield their
 * header lines followed by the status line, refused ones the status line and the code, and
 * failures of the network code their message. Exceptions of other kinds reach the caller. Tests
 * that read recorded requests wait for the server to be idle first.
 */
#include "app/fetch/fetch_command.h"

#include "coding/encoders.h"
#include "core/exception.h"
#include "http/http_client.h"
#include "support/exception_text.h"
#include "support/failing_ports.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

namespace {

using TLines = std::vector<std::string>;

const char *const kGooglebotText = "Googlebot/2.1 (http://www.google.com/bot.html)";

// Each test gets a new server and client. Members are destroyed in reverse order, so the client
// goes before the server it may still be connected to.
class FetchCommand : public ::testing::Test {
protected:
    FetchCommand() { ApplyWindowSettings(Http); }
    TLoopbackServer Server;
    TIdHTTP Http;
};

TEST_F(FetchCommand, AnswerShowsHeaderLinesInOrderThenTheStatusLine) {
    Server.Serve({"HTTP/1.1 200 OK\r\nServer: loop\r\nContent-Length: 5\r\n"
                  "X-Note: a  b\r\nSet-Cookie: s=1\r\n\r\nhello"});
    TFetchResult r = GetHTML(Http, Server.Url("/dir/page?q=1"), kGooglebotText);

    EXPECT_TRUE(r.Accepted);
    EXPECT_EQ(r.BodyBytes, 5);
    EXPECT_EQ(r.Lines, (TLines{"Server: loop", "Content-Length: 5", "X-Note: a  b",
                               "Set-Cookie: s=1", "HTTP/1.1 200 OK"}));
    // The head the window's settings make: a plain HTML GET, no body, the
    // agent exactly as given.
    ASSERT_TRUE(Server.WaitIdle());
    ASSERT_EQ(Server.Requests().size(), 1u);
    // The whole head is compared as one string, so the order of the lines and the closing empty
    // line count as well.
    EXPECT_EQ(Server.Requests()[0],
              "GET /dir/page?q=1 HTTP/1.1\r\n"
              "Content-Type: text/html\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(Server.Port()) +
                  "\r\n"
                  "Accept: text/html, */*\r\n"
                  "User-Agent: Googlebot/2.1 (http://www.google.com/bot.html)\r\n"
                  "\r\n");
}

TEST_F(FetchCommand, AnAnswerWithoutHeaderLinesShowsOnlyItsStatusLine) {
    // With neither a length nor chunks, the body ends where the connection closes, which happens
    // once this handler returns. The text sent is 16 bytes long.
    Server.Then([](TServerConnection &c) {
        c.ReadRequest();
        c.Send("HTTP/1.0 200 OK\r\n\r\nbody until close");
    });
    TFetchResult r = GetHTML(Http, Server.Url(), kGooglebotText);
    EXPECT_TRUE(r.Accepted);
    EXPECT_EQ(r.Lines, (TLines{"HTTP/1.0 200 OK"}));
    EXPECT_EQ(r.BodyBytes, 16);
}

TEST_F(FetchCommand, RefusedAnswersShowTheStatusLineAndTheCode) {
    struct Case {
        const char *name;
        std::string answer;
        TLines lines;
    } cases[] = {
        {"404 with a body",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!",
         {"HTTP/1.1 404 Not Found", "404"}},
        {"302 is not followed",
         "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
         {"HTTP/1.1 302 Found", "302"}},
        {"2xx with a Location is a redirect too",
         "HTTP/1.1 201 Created\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n",
         {"HTTP/1.1 201 Created", "201"}},
        {"500",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
         {"HTTP/1.1 500 Internal Server Error", "500"}},
    };
    // The server is new for each case but the client is shared, so a refused answer must leave the
    // client fit for the next fetch.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({c.answer});
        TFetchResult r = GetHTML(Http, server.Url(), kGooglebotText);
        EXPECT_FALSE(r.Accepted);
        EXPECT_EQ(r.Lines, c.lines);
        EXPECT_TRUE(server.WaitIdle());
        // A single recorded request shows that no Location was followed.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

TEST_F(FetchCommand, FailuresOfTheNetworkCodeShowTheirMessage) {
    // Gives the last case a port that refuses connections, so the failure comes from the connect
    // itself and no server is needed.
    TRefusingPort refusing;
    struct Case {
        const char *name;
        std::string url;
        TLines lines;
    } cases[] = {
        {"https has no secure transport", "https://127.0.0.1/", {"IOHandler value is not valid"}},
        // Another scheme without a port fails with an empty message: the
        // area holds one empty line.
        {"unknown scheme", "ftp://127.0.0.1/file", {""}},
        {"refused connect", refusing.Url(), {"Socket Error # 10061", "Connection refused."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFetchResult r = GetHTML(Http, c.url, kGooglebotText);
        EXPECT_FALSE(r.Accepted);
        EXPECT_EQ(r.Lines, c.lines);
    }
}

TEST_F(FetchCommand, BrokenAnswersShowTheirFailureText) {
    struct Case {
        const char *name;
        std::string answer; // sent, then the server closes
        TLines lines;
    } cases[] = {
        {"closed before answering", "", {"Connection Closed Gracefully."}},
        // An over-long line is a failure, not a line cut in two.
        {"header line over the line limit",
         "HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000, 'l') + "\r\n\r\n",
         {"Max line length exceeded."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        // The handler reads the request before it answers, so the failure arises while the client
        // reads the reply. In the first case the answer is empty, and the client sees the
        // connection close without a single byte.
        server.Then([&](TServerConnection &conn) {
            conn.ReadRequest();
            conn.Send(c.answer);
        });
        TFetchResult r = GetHTML(Http, server.Url(), kGooglebotText);
        EXPECT_FALSE(r.Accepted);
        EXPECT_EQ(r.Lines, c.lines);
    }
}

// The plain fetch decodes only the codings its request asked for, so it
// counts what a tool that decodes nothing unasked would; rdAlways, which the
// fetches that hash or read a page use, decodes a coding sent unasked.
TEST_F(FetchCommand, AnUnaskedCodingIsDecodedOnlyWhenAlwaysDecoding) {
    // Compressing at run time gives the cases both forms of the body, so the expected sizes follow
    // from coded.size() and need no fixed number.
    const std::string coded = coding_test::Deflate("hello", coding_test::kGzipWindow);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                               std::to_string(coded.size()) + "\r\n\r\n" + coded;
    struct Case {
        const char *name;
        std::string answer;
        TReplyDecoding decoding;
        const char *acceptEncoding;
        size_t received; // body bytes as received
        std::string body;
        // The codings the fetch undid. The list stays empty when the body is passed through still
        // coded, and also when there were no bytes to decode.
        std::vector<TIdContentCoding> decoded;
    } cases[] = {
        {"as asked, none asked", answer, rdAsAsked, "", coded.size(), coded, {}},
        {"as asked, gzip asked", answer, rdAsAsked, "gzip", coded.size(), "hello", {ccGzip}},
        {"always, none asked", answer, rdAlways, "", coded.size(), "hello", {ccGzip}},
        // A 204 names the coding of the full answer over no bytes.
        {"always, no body",
         "HTTP/1.1 204 No Content\r\nContent-Encoding: gzip\r\n\r\n",
         rdAlways,
         "",
         0,
         "",
         {}},
    };
    std::vector<std::string> answers;
    for (const Case &c : cases)
        answers.push_back(c.answer);
    // The answers are served in the order of the cases, so each pass of the loop below must make
    // exactly one request.
    Server.Serve(answers, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case because the client is shared; otherwise the gzip of the second
        // case would still be asked for in the third, which tests a coding sent unasked.
        Http.Request().AcceptEncoding = c.acceptEncoding;
        TStringStream body;
        TFetchEnd end;
        TFetchResult r = GetHTMLInto(Http, Server.Url(), kGooglebotText, body, end, c.decoding);
        EXPECT_TRUE(r.Accepted);
        EXPECT_TRUE(end.Answered);
        EXPECT_EQ(body.DataString(), c.body);
        // The two counts measure different ends of the decoder. When gzip is decoded, BodyBytes is
        // the compressed size and DecodedBytes is 5, the length of hello; without decoding both
        // are the compressed size.
        EXPECT_EQ(r.BodyBytes, static_cast<int64_t>(c.received));
        EXPECT_EQ(r.DecodedBytes, static_cast<int64_t>(c.body.size()));
        EXPECT_EQ(r.Decoded, c.decoded);
    }
}

TEST_F(FetchCommand, AgentIsSentExactlyAndAnEmptyOneNotAtAll) {
    Server.Serve({"HTTP/1.1 204 No Content\r\n\r\n", "HTTP/1.1 204 No Content\r\n\r\n"}, true);
    // Header lines go out right-trimmed: trailing blanks of a value carry no meaning.
    EXPECT_TRUE(GetHTML(Http, Server.Url(), " hand typed;  x ").Accepted);
    EXPECT_TRUE(GetHTML(Http, Server.Url(), "").Accepted);
    Http.CloseConnection();
    ASSERT_TRUE(Server.WaitIdle());
    ASSERT_EQ(Server.Requests().size(), 2u);
    // Two spaces follow the colon: one is the separator and the other is the agent's own leading
    // blank, which is kept. The trailing blank is gone.
    EXPECT_NE(Server.Requests()[0].find("\r\nUser-Agent:  hand typed;  x\r\n"), std::string::npos)
        << Server.Requests()[0];
    EXPECT_EQ(Server.Requests()[1].find("User-Agent"), std::string::npos) << Server.Requests()[1];
}

// A body of any size is read to its end and only counted; a chunked one too.
TEST_F(FetchCommand, LargeBodiesAreCountedNotKept) {
    // One chunk holds 1 << 20 bytes, which is 100000 in hexadecimal, the size line sent before
    // each block. The two must change together.
    const std::string block(1 << 20, 'z');
    Server.Then([&](TServerConnection &c) {
        c.ReadRequest();
        c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (int i = 0; i < 32; ++i)
            c.Send("100000\r\n" + block + "\r\n");
        c.Send("0\r\n\r\n");
        // The connection stays open after the last chunk, so the client has to find the end of the
        // body from the zero chunk and not from a close. The handler is released when the client
        // closes at the end of the test.
        c.WaitForPeerClose();
    });
    TFetchResult r = GetHTML(Http, Server.Url(), kGooglebotText);
    EXPECT_TRUE(r.Accepted);
    // 32 chunks of 1 MiB make 33554432 bytes; the size lines and the breaks between chunks are not
    // counted.
    EXPECT_EQ(r.BodyBytes, int64_t{32} << 20);
    EXPECT_EQ(r.Lines, (TLines{"Transfer-Encoding: chunked", "HTTP/1.1 200 OK"}));
    Http.CloseConnection();
}

// Not a failure of the network code: the caller decides how to show it.
TEST_F(FetchCommand, OtherExceptionsPassOn) {
    // The port is not a number, so converting it throws EConvertError, which GetHTML does not turn
    // into lines of a result.
    EXPECT_EQ(
        MessageOf<EConvertError>([&] { GetHTML(Http, "http://127.0.0.1:port/", kGooglebotText); }),
        "'port' is not a valid integer value");
}

TEST(TextArea, AddedEntriesSplitAtEveryLineBreak) {
    TLines lines;
    AddTextAreaEntry(lines, "HTTP/1.1 404 Not Found\r\n404");
    AddTextAreaEntry(lines, "");
    AddTextAreaEntry(lines, "a\rb\nc\r\n");
    // Entries are appended to what is there. The pair \r\n is one break, while a lone \r or \n is
    // also one. The empty entry adds one empty line, and the break at the end of the third entry
    // leaves an empty line after c.
    EXPECT_EQ(lines, (TLines{"HTTP/1.1 404 Not Found", "404", "", "a", "b", "c", ""}));
}

} // namespace
