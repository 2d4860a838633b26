// The exit status of --compare when the baseline itself got no page: a
// bot-management challenge answered Chrome, so what the others were served
// cannot be judged against it.

#include "cli_run.h"
#include "support/failing_ports.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Connections one run may open: robots.txt and the page for each of two
// agents, the baseline again, and the agents asked again to confirm a
// difference; more are queued than any run needs, and the rest go unused.
constexpr int kChallengeConnections = 48;

// A site that challenges browsers at /challenged and answers others with
// the page; /varies gives curl another page than the rest. robots.txt is
// none.
void ServeChallengingSite(TLoopbackServer &server) {
    for (int i = 0; i < kChallengeConnections; ++i)
        server.Then([](TServerConnection &connection) {
            const std::string request = connection.ReadRequest();
            if (request.empty())
                return;
            const bool browser = request.find("Chrome/") != std::string::npos;
            const bool curl = request.find("\r\nUser-Agent: curl/") != std::string::npos;
            std::string head = "HTTP/1.1 200 OK\r\n";
            std::string body = "the page\n";
            if (request.starts_with("GET /robots.txt ")) {
                head = "HTTP/1.1 404 Not Found\r\n";
                body = "";
            } else if (browser && request.starts_with("GET /challenged ")) {
                head = "HTTP/1.1 403 Forbidden\r\ncf-mitigated: challenge\r\n";
                body = "<title>Just a moment...</title>";
            } else if (curl && request.starts_with("GET /varies ")) {
                body = "another page\n";
            }
            connection.Send(head + "Content-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
        });
}

std::vector<std::string> OutputLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// 4 when a URL's comparison was inconclusive and nothing worse happened: a
// URL that varies (3) and a fetch that failed (1) outweigh it.
TEST(CliCompareExit, AnInconclusiveComparisonExitsWithFour) {
    TRefusingPort refusing;
    struct Case {
        const char *name;
        std::vector<std::string> paths; // "" for the refusing port
        int exit;
    } cases[] = {
        {"inconclusive alone", {"/challenged"}, 4},
        {"one that varies too", {"/challenged", "/varies"}, 3},
        {"one that failed too", {"/challenged", ""}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        ServeChallengingSite(server);
        std::vector<std::string> args = {"--compare", "--agents", "curl"};
        for (const std::string &path : c.paths)
            args.push_back(path.empty() ? refusing.Url() : server.Url(path));
        const TRun run = RunCli(args);
        EXPECT_EQ(run.Exit, c.exit) << run.Out << run.Err;
        const std::vector<std::string> lines = OutputLines(run.Out);
        const bool inconclusive = std::any_of(lines.begin(), lines.end(), [](const auto &line) {
            return line.starts_with("verdict: inconclusive");
        });
        EXPECT_TRUE(inconclusive) << run.Out;
    }
}
