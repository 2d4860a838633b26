// A server's control bytes on every path zentrovel-cli writes them: shown as
// "\xHH" on a terminal, exact into a pipe, and exact in JSON.

#include "cli_run.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool HasRawControl(const std::string &text) {
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return true;
    return false;
}

// A redirect back to itself whose address holds an ESC sequence.
const char *const kSelfRedirect =
    "HTTP/1.1 302 Found\r\nLocation: /b\x1b[2J\r\nContent-Length: 0\r\n\r\n";

// Every agent's answer: the baseline (and its second fetch) an X-A of 1,
// any other agent an X-A that sets the window title; all with a Location
// that clears the screen. robots.txt is not there.
void ServeAgents(TLoopbackServer &server) {
    // robots.txt (for each agent), the two agents, the baseline again.
    for (int i = 0; i < 5; ++i)
        server.Then([&server](TServerConnection &c) {
            const std::string request = c.ReadRequest();
            server.Record(request);
            if (request.starts_with("GET /robots.txt ")) {
                c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            const bool baseline = request.find("Chrome/") != std::string::npos;
            c.Send(std::string("HTTP/1.1 200 OK\r\nLocation: /p\x1b[2Jq\r\nX-A: ") +
                   (baseline ? "1" : "\x1b]0;owned\x07") + "\r\nContent-Length: 0\r\n\r\n");
        });
}

} // namespace

// -v request lines, the redirect loop message and status texts go to
// standard error: shown safely when it is a terminal.
TEST(CliTerminal, StandardErrorShowsServerBytesSafely) {
    TLoopbackServer server;
    server.Serve({kSelfRedirect, kSelfRedirect}, true);
    const TRun run = RunCliOnTerminals({"-L", "-v", server.Url("/a")});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_FALSE(HasRawControl(run.Err)) << run.Err;
    EXPECT_NE(run.Err.find("zentrovel-cli: redirect loop at " + server.Url("/b\\x1B[2J") + "\n"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out, "HTTP/1.1 302 Found\nLocation: /b\\x1B[2J\nHTTP/1.1 302 Found\n302\n");

    // A status text names a host taken from a Location. (The scope of an
    // IPv6 literal that names no interface fails without a name lookup.)
    TLoopbackServer mover;
    mover.Serve({"HTTP/1.1 302 Found\r\nLocation: http://[::1%\x1b[2J]:1/\r\n"
                 "Content-Length: 0\r\n\r\n"});
    const TRun status = RunCliOnTerminals({"-L", "--status", mover.Url("/")});
    EXPECT_EQ(status.Exit, 1);
    EXPECT_FALSE(HasRawControl(status.Err)) << status.Err;
    EXPECT_NE(status.Err.find("\nResolving hostname ::1%\\x1B[2J.\n"), std::string::npos)
        << status.Err;

    // Into a pipe the bytes stay exact.
    TLoopbackServer piped;
    piped.Serve({kSelfRedirect, kSelfRedirect}, true);
    const TRun exact = RunCli({"-L", piped.Url("/a")});
    EXPECT_EQ(exact.Err, "zentrovel-cli: redirect loop at " + piped.Url("/b\x1b[2J") + "\n");
}

// The comparison's table is lined up on the cells as shown; its header
// changes and its TSV rows are shown safely too.
TEST(CliTerminal, CompareTableAndRowsShowServerBytesSafely) {
    TLoopbackServer server;
    ServeAgents(server);
    const TRun table = RunCliOnTerminals({"--compare", "--agents", "curl", server.Url("/")});
    EXPECT_EQ(table.Exit, 3) << table.Err;
    EXPECT_FALSE(HasRawControl(table.Out)) << table.Out;
    const std::vector<std::string> lines = Lines(table.Out);
    ASSERT_GE(lines.size(), 6u) << table.Out;
    const size_t bytes = lines[0].find("bytes");
    for (size_t row : {1, 2}) {
        EXPECT_EQ(lines[row].find("/p\\x1B[2Jq  0  "), lines[0].find("location")) << lines[row];
        EXPECT_EQ(lines[row].substr(bytes, 2), "0 ") << lines[row];
    }
    const auto change = std::find(lines.begin(), lines.end(), "- X-A: 1");
    ASSERT_NE(change, lines.end()) << table.Out;
    EXPECT_EQ(*(change - 1), "curl:");
    EXPECT_EQ(*(change + 1), "+ X-A: \\x1B]0;owned\\x07");
    EXPECT_TRUE(lines.back().starts_with("verdict: varies-undeclared")) << table.Out;

    TLoopbackServer rows;
    ServeAgents(rows);
    const TRun tsv = RunCliOnTerminals({"--compare", "--tsv", "--agents", "curl", rows.Url("/")});
    EXPECT_EQ(tsv.Exit, 3) << tsv.Err;
    EXPECT_FALSE(HasRawControl(tsv.Out)) << tsv.Out;
    EXPECT_NE(tsv.Out.find("\tcurl\t200\tok\t/p\\x1B[2Jq\t0\t"), std::string::npos) << tsv.Out;

    TLoopbackServer piped;
    ServeAgents(piped);
    const TRun exact = RunCli({"--compare", "--agents", "curl", piped.Url("/")});
    EXPECT_NE(exact.Out.find("\n+ X-A: \x1b]0;owned\x07\n"), std::string::npos) << exact.Out;
}

// JSON carries every header value as received, but for the blanks around
// it: a leading or trailing control byte is the server's.
TEST(CliTerminal, JsonKeepsHeaderValuesAsReceived) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 302 Found\r\nLocation: \x1b/b \r\nX-E:  \x1b[2J\x01\t\r\n"
                  "Content-Length: 0\r\n\r\n"});
    const TRun run = RunCli({"--json", server.Url("/")});
    EXPECT_EQ(run.Exit, 1);
    const nlohmann::json record = nlohmann::json::parse(run.Out);
    EXPECT_EQ(record["location"], "\x1b/b");
    EXPECT_EQ(record["headers"],
              nlohmann::json::parse(
                  R"([["Location","\u001b/b"],["X-E","\u001b[2J\u0001"],["Content-Length","0"]])"));
}
