// An answer whose end cannot be known, as zentrovel-cli reports it: a failed
// fetch that names the value, and the next URL on a connection of its own.

#include "cli_run.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

TEST(CliFraming, AnInvalidContentLengthFailsTheFetch) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    struct Case {
        const char *name;
        std::string lines; // the first answer's length lines
        std::string shown; // the first URL's lines
        bool accepted;
    } cases[] = {
        {"negative", "Content-Length: -1\r\n", "Invalid Content-Length in the answer: -1\n", false},
        {"junk after the digits", "Content-Length: 5 abc\r\n",
         "Invalid Content-Length in the answer: 5 abc\n", false},
        {"a list of different values", "Content-Length: 5, 6\r\n",
         "Invalid Content-Length in the answer: 5, 6\n", false},
        {"two lines with different values", "Content-Length: 5\r\nContent-Length: 6\r\n",
         "Invalid Content-Length in the answer: 5, 6\n", false},
        {"a list of one repeated value", "Content-Length: 5, 5\r\n",
         "Content-Length: 5, 5\nHTTP/1.1 200 OK\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        std::atomic<bool> closedByClient{false};
        server.Then([&](TServerConnection &connection) {
            server.Record(connection.ReadRequest());
            connection.Send("HTTP/1.1 200 OK\r\n" + c.lines + "\r\nhello");
            // Kept open: the client decides whether it can go on here.
            const std::string next = connection.ReadRequest();
            closedByClient = next.empty();
            if (!next.empty()) {
                server.Record(next);
                connection.Send(ok);
                connection.WaitForPeerClose();
            }
        });
        if (!c.accepted)
            server.Serve({ok});
        const TRun run = RunCli({server.Url("/a"), server.Url("/b")});
        EXPECT_EQ(run.Exit, c.accepted ? 0 : 1) << run.Err;
        EXPECT_EQ(run.Out, "==> " + server.Url("/a") + " <==\n" + c.shown + "\n==> " +
                               server.Url("/b") + " <==\nContent-Length: 2\nHTTP/1.1 200 OK\n");
        ASSERT_TRUE(server.WaitIdle());
        EXPECT_EQ(closedByClient, !c.accepted);
        EXPECT_EQ(server.ConnectionCount(), c.accepted ? 1 : 2);
        ASSERT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(server.Requests()[1].rfind("GET /b HTTP/1.1\r\n", 0), 0u);
    }
}
