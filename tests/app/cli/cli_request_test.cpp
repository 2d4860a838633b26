// The request heads zentrovel-cli sends, byte for byte, as a scripted
// server on 127.0.0.1 records them.

#include "cli_run.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

std::string HostLine(const TLoopbackServer &server) {
    return "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
}

} // namespace

// A -H line of a name the client sends itself takes that line's place; any
// other is added after the client's lines, in order.
TEST(CliRequest, ExtraLinesReplaceTheClientsOwnInPlace) {
    struct Case {
        const char *name;
        std::vector<std::string> headers; // -H arguments
        const char *before;               // the lines before Host
        const char *after;                // the lines after Host
    } cases[] = {
        {"none", {}, "Content-Type: text/html\r\n", "Accept: text/html, */*\r\nUser-Agent: t\r\n"},
        {"Accept",
         {"Accept: application/json"},
         "Content-Type: text/html\r\n",
         "Accept: application/json\r\nUser-Agent: t\r\n"},
        {"Content-Type",
         {"Content-Type: x"},
         "Content-Type: x\r\n",
         "Accept: text/html, */*\r\nUser-Agent: t\r\n"},
        {"any letter case, the last one",
         {"accept: a", "ACCEPT: b"},
         "Content-Type: text/html\r\n",
         "Accept: b\r\nUser-Agent: t\r\n"},
        {"an empty value drops the line",
         {"Accept:"},
         "Content-Type: text/html\r\n",
         "User-Agent: t\r\n"},
        {"lines of the user's own, in order",
         {"X-A: 1", "Accept-Language: de", "X-A: 2", "Accept: a"},
         "Content-Type: text/html\r\nX-A: 1\r\nAccept-Language: de\r\nX-A: 2\r\n",
         "Accept: a\r\nUser-Agent: t\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({kOk});
        std::vector<std::string> args = {"-A", "t"};
        for (const std::string &header : c.headers) {
            args.push_back("-H");
            args.push_back(header);
        }
        args.push_back(server.Url("/p"));
        const TRun run = RunCli(args);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        ASSERT_TRUE(server.WaitIdle());
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0], std::string("GET /p HTTP/1.1\r\n") + c.before +
                                            HostLine(server) + c.after + "\r\n");
    }
}
