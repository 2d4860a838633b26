// What zentrovel-cli makes of what it is given: every URL a record, lists
// with comments, and bad input refused before anything is fetched.

#include "cli_run.h"
#include "support/list_file.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each answer on a connection of its own: the server closes after it.
const char *const kEmptyThenClose =
    "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const char *const kBadPortUrl = "http://127.0.0.1:abc/";
const char *const kBadPortError = "'abc' is not a valid integer value";

} // namespace

// A URL the client cannot even start on is a record with its error, in its
// place: JSON lines and their indexes have no gaps.
TEST(CliInput, EveryUrlGetsItsRecord) {
    struct Case {
        const char *name;
        std::vector<std::string> options;
        bool indexed;
    } cases[] = {
        {"one client", {"--json"}, false},
        {"several clients", {"--json", "-j", "2"}, true},
        {"comparison", {"--compare", "--json", "--agents", "curl"}, false},
        {"several comparisons", {"--compare", "--json", "--agents", "curl", "-j", "4"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        // A comparison asks each good URL three times, and robots.txt once.
        for (int i = 0; i < 8; ++i)
            server.Serve({kEmptyThenClose});
        std::vector<std::string> args = c.options;
        for (const std::string &url :
             {server.Url("/a"), std::string(kBadPortUrl), server.Url("/b")})
            args.push_back(url);
        const TRun run = RunCli(args);
        EXPECT_EQ(run.Exit, 1) << run.Err;
        EXPECT_EQ(run.Err, "");
        const std::vector<std::string> lines = Lines(run.Out);
        ASSERT_EQ(lines.size(), 3u) << run.Out;
        for (size_t i = 0; i < lines.size(); ++i) {
            const nlohmann::json record = nlohmann::json::parse(lines[i]);
            EXPECT_EQ(record.contains("index"), c.indexed);
            if (c.indexed) {
                EXPECT_EQ(record["index"], i);
            }
            const nlohmann::json &fetch = record.contains("agents") ? record["agents"][0] : record;
            EXPECT_EQ(fetch["error"].is_null(), i != 1) << lines[i];
        }
        const nlohmann::json bad = nlohmann::json::parse(lines[1]);
        EXPECT_EQ(bad["url"], kBadPortUrl);
        const nlohmann::json &fetch = bad.contains("agents") ? bad["agents"][0] : bad;
        EXPECT_EQ(fetch["error"], kBadPortError);
        EXPECT_TRUE(fetch["status"].is_null());
    }

    // TSV rows too, one per agent; the text form says it on standard error.
    const TRun tsv = RunCli({"--compare", "--tsv", "--agents", "curl", kBadPortUrl});
    EXPECT_EQ(tsv.Exit, 1);
    const std::vector<std::string> rows = Lines(tsv.Out);
    ASSERT_EQ(rows.size(), 3u) << tsv.Out;
    EXPECT_TRUE(rows[2].starts_with(std::string(kBadPortUrl) + "\tcurl\t")) << rows[2];
    EXPECT_NE(rows[2].find(std::string("\tfailed\t") + kBadPortError), std::string::npos)
        << rows[2];
    const TRun text = RunCli({kBadPortUrl});
    EXPECT_EQ(text.Exit, 1);
    EXPECT_EQ(text.Out, "");
    EXPECT_EQ(text.Err, std::string("zentrovel-cli: ") + kBadPortError + "\n");
}

// Input that cannot work is a usage error, said before anything is
// fetched: no connection is made.
TEST(CliInput, BadInputIsAUsageErrorBeforeAnyFetch) {
    const std::string folder = ::testing::TempDir();
    const TListFile noCertificate("not a certificate\n");
    TLoopbackServer server;
    const std::string url = server.Url("/");
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"-A", "a\r\nX-Injected: 1", url}, "the User-Agent text holds a CR, LF or NUL"},
        {{"--max-redirs", "2", url}, "option '--max-redirs' needs -L"},
        {{"--compare", "-v", "--show-secrets", url},
         "option '--show-secrets' does not work with --compare"},
        {{"--show-secrets", url}, "option '--show-secrets' needs -v, --json or --curl"},
        {{"--per-host", "2", url, url},
         "option '--per-host' needs -j N above 1, --retry or --delay"},
        {{"--unordered", url, url}, "option '--unordered' needs -j N above 1, --retry or --delay"},
        {{"-j", "2", "--max-retry-wait", "1", url}, "option '--max-retry-wait' needs --retry"},
        {{"--list-agents", url}, "option '--list-agents' takes no URL"},
        {{"--list-agents", "--compare"}, "give --list-agents or --compare, not both"},
        {{"--agents-file", folder, "--list-agents"},
         "cannot read '" + folder + "': Is a directory"},
        {{"--agents-file", folder, url}, "cannot read '" + folder + "': Is a directory"},
        {{url, "--urls", folder}, "cannot read '" + folder + "': Is a directory"},
        {{"--tls", "--cacert", folder, url}, "cannot read '" + folder + "': Is a directory"},
        {{"--tls", "--cacert", noCertificate.Name(), url},
         "'" + noCertificate.Name() + "' holds no PEM certificate"},
        {{"--curl", "--tls", "--cacert", "/nonexistent/ca.pem", url},
         "cannot read '/nonexistent/ca.pem': No such file or directory"},
        {{"--compare", "--tls", "--cacert", noCertificate.Name(), url},
         "'" + noCertificate.Name() + "' holds no PEM certificate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const TRun run = RunCli(c.args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), "zentrovel-cli: " + c.reason);
    }
    EXPECT_EQ(server.ConnectionCount(), 0);
}

// A list skips empty lines and comments, a file's or standard input's,
// serial or not: only the URLs are fetched, and only they have records.
TEST(CliInput, UrlListsSkipCommentsAndEmptyLines) {
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TLoopbackServer server;
        server.Serve({kEmptyThenClose});
        server.Serve({kEmptyThenClose});
        const std::string list = "# checked daily\n\n" + server.Url("/a") + "\r\n  # " +
                                 server.Url("/not") + "\n\t\n/b\n#";
        const TListFile file(list);
        const TRun run = RunCli({"--json", "-j", jobs, "--urls", file.Name()});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        const std::vector<std::string> lines = Lines(run.Out);
        ASSERT_EQ(lines.size(), 2u) << run.Out;
        EXPECT_EQ(nlohmann::json::parse(lines[0])["url"], server.Url("/a"));
        EXPECT_EQ(nlohmann::json::parse(lines[1])["url"], "/b");
        ASSERT_TRUE(server.WaitIdle());
        std::vector<std::string> requestLines;
        for (const std::string &request : server.Requests())
            requestLines.push_back(request.substr(0, request.find("\r\n")));
        // Two clients at once ask in either order.
        std::sort(requestLines.begin(), requestLines.end());
        EXPECT_EQ(requestLines, (std::vector<std::string>{"GET /a HTTP/1.1", "GET /b HTTP/1.1"}));
    }
}
