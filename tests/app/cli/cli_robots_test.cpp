// zentrovel-cli reading robots.txt (--robots, --obey-robots, --compare), run
// as a process against scripted servers on 127.0.0.1.

#include "batch_test_server.h"
#include "cli_child.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace {

using TSeen = TBatchTestServer::TSeen;
using TAnswer = TBatchTestServer::TAnswer;

// The Content-Length is the body's size in bytes, so the client knows where the file ends without
// waiting for the connection to close.
TAnswer File(const std::string &body) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
            body};
}

// Disallows /private for everyone; the page answers name their path.
TAnswer PrivateIsDisallowed(const TSeen &seen, int) {
    if (seen.Path == "/robots.txt")
        return File("User-agent: *\nDisallow: /private\n");
    return {TBatchTestServer::Ok(seen.Path)};
}

// Counts the recorded requests for robots.txt that came in on one origin. The port argument is an
// index into the server's ports, which server.Port() turns into the real number; each comparison
// adds 0 or 1.
size_t RobotsRequests(const TBatchTestServer &server, int port) {
    size_t count = 0;
    for (const TSeen &seen : server.Seen())
        count += seen.Port == server.Port(port) && seen.Path == "/robots.txt";
    return count;
}

TEST(CliRobots, LineComesFirstAndTheUrlIsStillFetched) {
    TBatchTestServer server(1, PrivateIsDisallowed);
    const TRun run = RunCli({"--robots", server.Url(0, "/private/a"), server.Url(0, "/open")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_GE(lines.size(), 2u);
    // With more than one URL each group opens with a "==> URL <==" line, so the robots line is the
    // second one.
    EXPECT_EQ(lines[1], "robots: disallowed (line 2: Disallow: /private)") << run.Out;
    EXPECT_NE(run.Out.find("X-Path: /private/a\n"), std::string::npos);
    EXPECT_NE(run.Out.find("robots: allowed\nX-Path: /open\n"), std::string::npos) << run.Out;
    // Both URLs are of one origin, so the second verdict must come from the file already fetched.
    EXPECT_EQ(RobotsRequests(server, 0), 1u);
}

// Sixteen URLs on two origins with eight workers: one robots.txt request
// per origin, and each JSON record says what the file said of it.
TEST(CliRobots, OneRequestPerOriginWithParallelWorkers) {
    TBatchTestServer server(2, PrivateIsDisallowed);
    std::vector<std::string> args = {"-j", "8", "--json", "--robots", "--robots-agent", "FooBot"};
    // The remainder by 2 picks the origin, the one by 4 the path: 0 and 1 are /private/ on origins
    // 0 and 1, 2 and 3 are /open/ on the same two. Each origin thus gets four URLs of either kind.
    for (int i = 0; i < 16; ++i)
        args.push_back(server.Url(i % 2, (i % 4 < 2 ? "/private/" : "/open/") + std::to_string(i)));
    const TRun run = RunCli(args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 16u) << run.Out;
    for (const std::string &line : lines) {
        const nlohmann::json record = nlohmann::json::parse(line);
        // The expected verdict is taken from the record's own URL, so the records may come in
        // whatever order the workers finish.
        const bool disallowed =
            record["url"].get<std::string>().find("/private/") != std::string::npos;
        EXPECT_EQ(record["robots"]["token"], "FooBot");
        EXPECT_EQ(record["robots"]["verdict"], disallowed ? "disallowed" : "allowed");
        // Disallowed URLs answer 200 as well, since --robots reports the verdict without holding
        // back the fetch.
        EXPECT_EQ(record["status"], 200);
    }
    EXPECT_EQ(RobotsRequests(server, 0), 1u);
    EXPECT_EQ(RobotsRequests(server, 1), 1u);
}

// A disallowed URL is never asked for; its group holds the robots line
// only, and the run's status is that of the fetches made.
TEST(CliRobots, ObeyRobotsSkipsAtTheServer) {
    // One worker, then more workers than there are URLs: the skipping must not depend on how the
    // URLs are shared out.
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        TBatchTestServer server(1, PrivateIsDisallowed);
        const TRun run = RunCli({"--obey-robots", "-j", jobs, server.Url(0, "/private/a"),
                                 server.Url(0, "/open"), server.Url(0, "/private/b")});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        for (const TSeen &seen : server.Seen())
            EXPECT_EQ(seen.Path.find("/private"), std::string::npos) << seen.Path;
        EXPECT_NE(run.Out.find("==> " + server.Url(0, "/private/a") +
                               " <==\nrobots: disallowed (line 2: Disallow: /private)\n"),
                  std::string::npos)
            << run.Out;
        EXPECT_NE(run.Out.find("X-Path: /open\n"), std::string::npos) << run.Out;
        // Under --obey-robots an allowed URL gets no robots line; only a skipped one is explained.
        EXPECT_EQ(run.Out.find("robots: allowed"), std::string::npos) << run.Out;
    }
}

// The file itself never ends: it costs the run's --max-time, and the URL
// behind it is fetched all the same.
TEST(CliRobots, FileThatNeverEndsDoesNotStopTheUrl) {
    TBatchTestServer server(1, [](const TSeen &seen, int) {
        if (seen.Path == "/robots.txt") {
            TAnswer answer;
            // The head promises 100000 bytes and only 14 follow, so the client cannot take the
            // file as complete.
            answer.Bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nUser-agent: *\n";
            answer.Never = true;
            return answer;
        }
        return TAnswer{TBatchTestServer::Ok(seen.Path)};
    });
    const TRun run = RunCli({"--robots", "--max-time", "0.5", server.Url(0, "/page")});
    // A lone URL has no "==>" line, so the robots line must start the output; rfind from position
    // 0 matches only there. A file that timed out counts as disallowed, yet the page is still
    // fetched and the exit status stays 0.
    EXPECT_EQ(run.Out.rfind("robots: disallowed (robots.txt could not be fetched: "
                            "Operation timed out.)\n",
                            0),
              0u)
        << run.Out;
    EXPECT_NE(run.Out.find("X-Path: /page\n"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Exit, 0) << run.Err;
}

// A server that hands GPTBot another file, serves it the page all the
// same, and blocks Googlebot although its file allows it.
TAnswer TwoFaced(const TSeen &seen, int) {
    const bool gpt = seen.Request.find("GPTBot") != std::string::npos;
    // This comes before the Googlebot check, so Googlebot still receives the file that allows it
    // and is refused only at the page.
    if (seen.Path == "/robots.txt")
        return File(gpt ? "User-agent: GPTBot\nDisallow: /\n" : "User-agent: *\nAllow: /\n");
    if (seen.Request.find("Googlebot") != std::string::npos)
        return {TBatchTestServer::Ok(seen.Path, 403)};
    return {TBatchTestServer::Ok(seen.Path)};
}

TEST(CliRobots, CompareShowsDisagreements) {
    TBatchTestServer server(1, TwoFaced);
    const std::string url = server.Url(0, "/page");
    const TRun text = RunCli({"--compare", "--agents", "curl,gptbot,googlebot-smartphone", url});
    const std::vector<std::string> lines = Lines(text.Out);
    ASSERT_FALSE(lines.empty()) << text.Err;
    // The last six characters of the table's header line are its last column's name.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 6), "robots") << lines[0];
    EXPECT_NE(text.Out.find("gptbot: disallowed by robots.txt (line 2: Disallow: /) but "
                            "answered 200\n"),
              std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("googlebot-smartphone: allowed by robots.txt but blocked (403)\n"),
              std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("robots.txt differs between agents: "), std::string::npos) << text.Out;
    // The two are gptbot, disallowed but answered, and googlebot-smartphone, allowed but blocked;
    // curl adds none.
    EXPECT_NE(lines.back().find(", robots: 2 disagreements"), std::string::npos) << lines.back();

    const TRun json = RunCli({"--compare", "--json", "--agents", "curl,gptbot", url});
    const nlohmann::json report = nlohmann::json::parse(json.Out);
    // Two agents are named, but the report also holds the baseline they are compared with.
    ASSERT_EQ(report["agents"].size(), 3u) << json.Out;
    std::map<std::string, nlohmann::json> robots;
    for (const nlohmann::json &agent : report["agents"])
        robots[agent["name"].get<std::string>()] = agent["robots"];
    // The whole object is compared, so a field added to or dropped from the report fails here too.
    EXPECT_EQ(robots["gptbot"],
              nlohmann::json::parse(R"({"token": "GPTBot", "verdict": "disallowed", "line": 2,
                  "rule": "Disallow: /", "status": 200, "error": null, "truncated": false})"));
    // curl has null in place of a verdict, which leaves gptbot's as the single disagreement of
    // this run.
    EXPECT_EQ(robots["curl"], nullptr);
    EXPECT_EQ(report["robots_disagreements"].size(), 1u);
}

} // namespace
