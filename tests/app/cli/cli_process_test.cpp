// zentrovel-cli run as a process against scripted servers on 127.0.0.1.

#include "cli_run.h"
#include "support/failing_ports.h"
#include "support/loopback_server.h"
#include "support/nginx_server.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs the command-line client as a child process and checks its exit status, standard output and
// standard error. A test first scripts a loopback server's answers, then hands its URL to RunCli;
// where the sent request matters, it waits for the server to go idle before reading what was
// recorded. The expected statuses form one scheme: 0 for success, 1 when a fetch fails or is
// refused, 2 for bad arguments or unreadable input files, and 3 when a comparison finds agents
// treated differently. The comparison tests replace the scripted answers with a hand-written
// listener or a real nginx, because they depend on connections arriving together or on rules keyed
// by the agent's text.
const char *const kUsageStart = "usage: zentrovel-cli ";

} // namespace

TEST(CliProcess, OneUrlPrintsTheTextAreaLines) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nServer: loop\r\nContent-Length: 3\r\n\r\nabc"});
    TRun run = RunCli({server.Url("/x")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The status line is printed after the header lines although the server sends it first, and
    // the body "abc" does not appear at all.
    EXPECT_EQ(run.Out, "Server: loop\nContent-Length: 3\nHTTP/1.1 200 OK\n");
    EXPECT_EQ(run.Err, "");
    // The recorded requests are read after the server has gone idle, so the client's exit alone is
    // not taken as proof that the server side has finished.
    ASSERT_TRUE(server.WaitIdle());
    // Without -a or -A the client sends the text of preset 5. The CRLF on both sides makes the
    // search match a whole header line, and at(0) throws if no request was recorded.
    EXPECT_NE(server.Requests().at(0).find(
                  "\r\nUser-Agent: Googlebot/2.1 (http://www.google.com/bot.html)\r\n"),
              std::string::npos);
}

TEST(CliProcess, RefusedAnswersAndFailuresExitWithOne) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"});
    TRun refused = RunCli({server.Url("/missing")});
    EXPECT_EQ(refused.Exit, 1);
    // A refused answer prints its status line and then the bare code. Its Content-Length line is
    // left out, unlike the headers of a 200.
    EXPECT_EQ(refused.Out, "HTTP/1.1 404 Not Found\n404\n");

    // A connect failure counts as a fetch result: its text goes to standard output with exit
    // status 1. The text spans two lines here, while the JSON output keeps a CRLF between the same
    // two parts.
    TRefusingPort refusing;
    TRun failed = RunCli({refusing.Url()});
    EXPECT_EQ(failed.Exit, 1);
    EXPECT_EQ(failed.Out, "Socket Error # 10061\nConnection refused.\n");

    // Without --tls an https URL ends with this message instead of a connect error, so no server
    // has to listen for this run.
    TRun https = RunCli({"https://127.0.0.1/"});
    EXPECT_EQ(https.Exit, 1);
    EXPECT_EQ(https.Out, "IOHandler value is not valid\n");

    // A port text that is no number is not a network failure: no text-area
    // line, the reason on standard error.
    TRun badPort = RunCli({"http://127.0.0.1:x/"});
    EXPECT_EQ(badPort.Exit, 1);
    EXPECT_EQ(badPort.Out, "");
    EXPECT_EQ(badPort.Err, "zentrovel-cli: 'x' is not a valid integer value\n");
}

TEST(CliProcess, UsageErrorsExitWithTwoAndSayWhy) {
    // The reason is the whole first line of standard error, program name and line feed included.
    // These cases need no server, since each must be turned down before a fetch starts.
    struct Case {
        std::vector<std::string> args;
        const char *reason;
    } cases[] = {
        {{}, "zentrovel-cli: no URL given\n"},
        {{"-q", "http://127.0.0.1/"}, "zentrovel-cli: unknown option '-q'\n"},
        {{"-a", "8", "http://127.0.0.1/"},
         "zentrovel-cli: agent preset '8' is not a number from 0 to 7\n"},
        {{"--max-redirs", "x", "http://127.0.0.1/"},
         "zentrovel-cli: redirect limit 'x' is not a number from 0 to 1000\n"},
        {{"--max-redirs", "1001", "http://127.0.0.1/"},
         "zentrovel-cli: redirect limit '1001' is not a number from 0 to 1000\n"},
        {{"--json", "--curl", "http://127.0.0.1/"},
         "zentrovel-cli: give --json or --curl, not both\n"},
        {{"--urls", "/nonexistent/zentrovel-urls"},
         "zentrovel-cli: cannot read '/nonexistent/zentrovel-urls': No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        TRun run = RunCli(c.args);
        // Exit status 2 with empty standard output separates a usage error from a failed fetch,
        // which would give 1 and print its text there.
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Out, "");
        // Adding 1 keeps the line feed in the compared part. If standard error held no line feed,
        // npos + 1 would wrap to 0 and the empty substring would fail the comparison.
        EXPECT_EQ(run.Err.substr(0, run.Err.find('\n') + 1), c.reason);
    }
    // The usage text follows the reason on a line of its own, hence the leading line feed in the
    // search. For --help it is instead the very start of standard output.
    EXPECT_NE(RunCli({}).Err.find(std::string("\n") + kUsageStart), std::string::npos);
}

TEST(CliProcess, HelpAndAgentList) {
    TRun help = RunCli({"--help"});
    EXPECT_EQ(help.Exit, 0);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that does not search the rest of the output.
    EXPECT_EQ(help.Out.rfind(kUsageStart, 0), 0u);
    TRun list = RunCli({"--list-agents"});
    EXPECT_EQ(list.Exit, 0);
    // A preset's line is its number, two spaces and its text. The closing line feed in the search
    // makes sure nothing follows the text.
    EXPECT_NE(list.Out.find("5  Googlebot/2.1 (http://www.google.com/bot.html)\n"),
              std::string::npos);
    EXPECT_NE(list.Out.find("7  Wget/1.12 (linux-gnu)\n"), std::string::npos);
}

// Several URLs are one window session: a cookie set by the first answer is
// sent with the second request, a URL without a host goes to the last host,
// and all of it runs on one kept connection.
TEST(CliProcess, SeveralUrlsShareCookiesAddressAndConnection) {
    TLoopbackServer server;
    // Passing true lets a single connection carry the three answers in turn. Each answer states
    // its Content-Length, so the client knows where one ends and the next begins.
    server.Serve({"HTTP/1.1 200 OK\r\nSet-Cookie: session=42; Path=/\r\nContent-Length: 0\r\n\r\n",
                  "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
                  "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz"},
                 true);
    // "--urls -" reads further URLs from standard input, after those given as arguments. Blank
    // lines are skipped and the spaces before /three are removed, so exactly three fetches result.
    TRun run = RunCli({"-a", "7", server.Url("/one"), "/two", "--urls", "-"}, "\n  /three\n\n");

    // One failed URL makes the whole run exit with 1, even though the URL fetched after it
    // succeeds.
    EXPECT_EQ(run.Exit, 1) << "the 404 is a failed fetch";
    // With several URLs each block opens with a "==>" line naming the URL as it was given, so /two
    // stays relative. A blank line separates blocks but does not precede the first one.
    EXPECT_EQ(run.Out, "==> " + server.Url("/one") +
                           " <==\n"
                           "Set-Cookie: session=42; Path=/\nContent-Length: 0\nHTTP/1.1 200 OK\n"
                           "\n==> /two <==\nHTTP/1.1 404 Not Found\n404\n"
                           "\n==> /three <==\nContent-Length: 1\nHTTP/1.1 200 OK\n");
    ASSERT_TRUE(server.WaitIdle());
    EXPECT_EQ(server.ConnectionCount(), 1);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].rfind("GET /two HTTP/1.1\r\n", 0), 0u) << requests[1];
    // Only the name and value of the cookie go back to the server; the Path attribute from
    // Set-Cookie is not repeated.
    EXPECT_NE(requests[1].find("\r\nCookie: session=42\r\n"), std::string::npos) << requests[1];
    // The preset chosen with -a applies to the URLs read from standard input as well as to those
    // given as arguments.
    EXPECT_NE(requests[2].find("\r\nUser-Agent: Wget/1.12 (linux-gnu)\r\n"), std::string::npos);
}

// A server's control bytes are shown as hex on a terminal and passed on
// exactly into a pipe.
TEST(CliProcess, ControlBytesAreShownOnATerminalAndExactInAPipe) {
    // A \x escape in a C++ literal swallows all hex digits that follow it. The characters after
    // each escape here, such as ']' and '[', are no hex digits, so each escape stays one byte;
    // keep that in mind when changing the text.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nX-Evil: \x1b]0;owned\x07\x1b[2Jgone\tx\r\nContent-Length: 0\r\n\r\n";
    {
        TLoopbackServer server;
        server.Serve({answer});
        // The doubled backslashes stand for the printed characters \x1B and \x07, with upper-case
        // hex digits. The tab before "x" is a control byte too, but it passes through unchanged.
        EXPECT_EQ(
            RunCliOnTerminal({server.Url("/")}),
            "X-Evil: \\x1B]0;owned\\x07\\x1B[2Jgone\tx\nContent-Length: 0\nHTTP/1.1 200 OK\n");
    }
    TLoopbackServer server;
    server.Serve({answer});
    TRun run = RunCli({server.Url("/")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "X-Evil: \x1b]0;owned\x07\x1b[2Jgone\tx\nContent-Length: 0\nHTTP/1.1 200 OK\n");
}

TEST(CliProcess, StatusTextsGoToStandardErrorAsTheyCome) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, true);
    TRun run = RunCli({"--status", "-A", "", server.Url("/")});
    EXPECT_EQ(run.Exit, 0);
    // --status adds nothing to standard output, so the fetch's own lines can still be piped on
    // their own.
    EXPECT_EQ(run.Out, "Content-Length: 0\nHTTP/1.1 200 OK\n");
    // The client closes before its first connect, even with nothing open.
    EXPECT_EQ(run.Err, "Disconnecting.\nDisconnected.\nConnecting to 127.0.0.1.\nConnected.\n");
    ASSERT_TRUE(server.WaitIdle());
    // The search is for the bare header name, so a User-Agent line with an empty value would fail
    // the test as well.
    EXPECT_EQ(server.Requests().at(0).find("User-Agent"), std::string::npos);
}

// The body is read to its end and dropped as it comes: a body far larger
// than the program's memory limit below must not raise its peak size.
TEST(CliProcess, AHugeBodyCostsNoMemory) {
    // One block is 1 MiB, so 512 of them make a body of 536,870,912 bytes, more than three times
    // the 160 MiB allowed below. A client that kept the body would go well past the limit.
    constexpr int64_t kBlock = int64_t{1} << 20;
    constexpr int kBlocks = 512;
    constexpr long kPeakLimitKiB = 160 * 1024;
    TLoopbackServer server;
    // The handler captures locals by reference and is queued before the client starts, so the
    // names it uses must stay in scope until the run is over.
    server.Then([&](TServerConnection &c) {
        server.Record(c.ReadRequest());
        const std::string block(kBlock, 'b');
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBlock * kBlocks) +
               "\r\n\r\n");
        // The loop body is empty because Send does the work in the condition. A failed Send, for
        // instance when the client has gone, ends the loop early instead of pushing out the
        // remaining blocks.
        for (int i = 0; i < kBlocks && c.Send(block); ++i) {
        }
    });
    TRun run = RunCli({server.Url("/huge")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, "Content-Length: 536870912\nHTTP/1.1 200 OK\n");
    // RUSAGE_CHILDREN reports the largest peak among the children this process has already waited
    // for, not a sum. Children of tests run earlier in the same process count too, so a heavy one
    // there would also show up here.
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, kPeakLimitKiB) << "peak of the largest child, in KiB";
}

namespace {

// Builds a redirect answer with the location taken as it stands, absolute or relative. The reason
// phrase stays "Moved" for any code, so a 302 prints as "HTTP/1.1 302 Moved". The zero
// Content-Length ends the answer at its head, which lets the next one follow on the same
// connection.
std::string Moved(int code, const std::string &location) {
    return "HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\n\r\n";
}

// Lines of text, each ended by a line feed.
std::vector<std::string> SplitAtNewlines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept, and text after the last line feed is dropped: "a\n\nb" gives "a" and
    // "", then the search from "b" finds nothing and stops. Output missing its final line feed
    // therefore shows up as a line too few.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace

// Each redirect prints its status line and Location as received, then the
// final answer prints as without following; the exit status is the final
// answer's.
TEST(CliProcess, FollowPrintsEveryHopThenTheAnswer) {
    TLoopbackServer first, second;
    // The first hop crosses to another server by an absolute address. The second server then
    // answers both /b and /c, the latter reached through a relative Location resolved against that
    // server.
    first.Serve({Moved(301, second.Url("/b"))});
    second.Serve({Moved(302, "/c"), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, true);
    TRun run = RunCli({"-L", first.Url("/a")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // For a followed redirect the status line comes before its Location, while the final answer
    // keeps the usual order with the status line last.
    EXPECT_EQ(run.Out, "HTTP/1.1 301 Moved\nLocation: " + second.Url("/b") +
                           "\nHTTP/1.1 302 Moved\nLocation: /c\n"
                           "Content-Length: 2\nHTTP/1.1 200 OK\n");
    EXPECT_EQ(run.Err, "");

    // Past the limit and back to a visited address: refused, exit 1.
    TLoopbackServer limited;
    limited.Serve({Moved(302, "/2"), Moved(302, "/3")}, true);
    // With a limit of 1 the step from /1 to /2 is followed and the one to /3 is not. The second
    // redirect is then printed like any refused answer, as status line and code, and /3 is never
    // requested.
    TRun limit = RunCli({"--follow", "--max-redirs", "1", limited.Url("/1")});
    EXPECT_EQ(limit.Exit, 1);
    EXPECT_EQ(limit.Out, "HTTP/1.1 302 Moved\nLocation: /2\nHTTP/1.1 302 Moved\n302\n");
    EXPECT_EQ(limit.Err, "");

    TLoopbackServer looping;
    // The path is /a, /b and back to /a, with the last step given as an absolute URL. Just two
    // answers are scripted, because the loop must be noticed before /a is asked for a second time.
    looping.Serve({Moved(302, "/b"), Moved(302, looping.Url("/a"))}, true);
    TRun loop = RunCli({"-L", looping.Url("/a")});
    EXPECT_EQ(loop.Exit, 1);
    EXPECT_EQ(loop.Out, "HTTP/1.1 302 Moved\nLocation: /b\nHTTP/1.1 302 Moved\n302\n");
    // Standard output looks the same as for an exceeded limit. The message on standard error is
    // what tells a loop apart, since the limit case leaves standard error empty.
    EXPECT_EQ(loop.Err, "zentrovel-cli: redirect loop at " + looping.Url("/a") + "\n");
}

// Every head as sent goes to standard error, after "> ", each ended by ">";
// the timing line follows the fetch.
TEST(CliProcess, ShowRequestAndTiming) {
    TLoopbackServer server;
    server.Serve({Moved(302, "/b"), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, true);
    TRun run = RunCli({"-L", "-v", "--timing", "-A", "t/1", server.Url("/a")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port());
    const std::vector<std::string> err = SplitAtNewlines(run.Err);
    // Two requests of six lines each, made of the request line, four headers and the closing ">",
    // plus one timing line give 13. Stopping here on a mismatch keeps the fixed indexes below
    // within the vector.
    ASSERT_EQ(err.size(), 13u) << run.Err;
    const std::vector<std::string> head = {"> Content-Type: text/html", "> " + host,
                                           "> Accept: text/html, */*", "> User-Agent: t/1", ">"};
    EXPECT_EQ(err[0], "> GET /a HTTP/1.1");
    // The range covers entries 1 to 5, the four headers and the closing ">". The second head
    // repeats the pattern at 7 to 11, so following a redirect must resend the same headers in the
    // same order.
    EXPECT_EQ(std::vector<std::string>(err.begin() + 1, err.begin() + 6), head);
    EXPECT_EQ(err[6], "> GET /b HTTP/1.1");
    EXPECT_EQ(std::vector<std::string>(err.begin() + 7, err.begin() + 12), head);
    // The one connection served both requests, so its opening is what the
    // line shows.
    EXPECT_TRUE(std::regex_match(err[12], std::regex("timing: resolve [0-9]+\\.[0-9] ms, connect "
                                                     "[0-9]+\\.[0-9] ms, first byte [0-9]+\\.[0-9] "
                                                     "ms, total [0-9]+\\.[0-9] ms")))
        << err[12];
}

// One object per URL per line, read back here.
TEST(CliProcess, JsonPrintsOneObjectPerUrl) {
    TLoopbackServer server;
    // The redirect and its target use up the first two answers, and /gone gets the third on the
    // same connection. That sharing is what the reuse checks below depend on.
    server.Serve({Moved(301, "/b"), "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 3\r\n\r\nabc",
                  "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
                 true);
    TRefusingPort refusing;
    // /gone has no host and goes to the last one used, so it must stand before the refusing
    // address.
    TRun run = RunCli({"--json", "-L", server.Url("/a"), "/gone", refusing.Url()});
    EXPECT_EQ(run.Exit, 1);
    // In JSON mode a failed fetch is reported in its own object's error field, which leaves
    // standard error empty even though the run exits with 1.
    EXPECT_EQ(run.Err, "");
    const std::vector<std::string> lines = SplitAtNewlines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    const nlohmann::json ok = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(ok["url"], server.Url("/a"));
    EXPECT_EQ(ok["user_agent"], "Googlebot/2.1 (http://www.google.com/bot.html)");
    EXPECT_EQ(ok["status"], 200);
    EXPECT_EQ(ok["status_line"], "HTTP/1.1 200 OK");
    // Headers are an array of name and value pairs, so the comparison also checks the order in
    // which they were received. The redirect's Location is not among them; it is found under
    // "redirects".
    EXPECT_EQ(ok["headers"], nlohmann::json::parse(R"([["X-A","1"],["Content-Length","3"]])"));
    EXPECT_EQ(ok["body_bytes"], 3);
    // This is the SHA-256 of the three bytes "abc", so it covers the final answer's body after the
    // redirect.
    EXPECT_EQ(ok["body_sha256"],
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(ok["error"].is_null());
    ASSERT_EQ(ok["redirects"].size(), 1u);
    EXPECT_EQ(ok["redirects"][0]["location"], "/b");
    EXPECT_EQ(ok["redirects"][0]["status"], 301);
    // The request lines given are checked to start with those of the first hop, /a, although
    // status and headers describe the answer from /b.
    EXPECT_EQ(ok["request"][0], "GET /a HTTP/1.1");
    const nlohmann::json &t = ok["timing"];
    // The four times must not decrease from one step to the next. Equal values are allowed,
    // because a step on the loopback interface may be too short to show.
    EXPECT_LE(t["resolve_ms"].get<double>(), t["connect_ms"].get<double>());
    EXPECT_LE(t["connect_ms"].get<double>(), t["ttfb_ms"].get<double>());
    EXPECT_LE(t["ttfb_ms"].get<double>(), t["total_ms"].get<double>());
    // The fetch of /a opened the connection, so it does not count as reused even though its own
    // second hop went over it. The next object, for /gone, is the one that reports reuse.
    EXPECT_EQ(t["reused"], false);

    const nlohmann::json gone = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(gone["status"], 404);
    EXPECT_EQ(gone["timing"]["reused"], true);
    // No connect took place for a fetch on a kept connection, so its time is null rather than
    // zero.
    EXPECT_TRUE(gone["timing"]["connect_ms"].is_null());
    const nlohmann::json failed = nlohmann::json::parse(lines[2]);
    EXPECT_TRUE(failed["status"].is_null());
    // The CRLF inside the message survives in JSON as an escaped part of the string, so the object
    // still takes up a single line of output.
    EXPECT_EQ(failed["error"], "Socket Error # 10061\r\nConnection refused.");
}

// --facts: after each answer's lines its page facts, read for the agent's
// robots token; in JSON a facts object, null for an answer that is no HTML.
TEST(CliProcess, FactsFollowEachAnswer) {
    // The expected facts follow from this text. The five words are Rivers, Lakes, Four, words and
    // here, so the title is not counted. The one link is the anchor, not the canonical element.
    // The noindex is addressed to googlebot by name and applies only to an agent that uses that
    // token.
    const std::string page = "<html><head><title>Rivers</title>"
                             "<meta name=googlebot content=noindex><link rel=canonical href=/main>"
                             "</head><body><h1>Rivers</h1><h1>Lakes</h1>"
                             "<p>Four words <a href=/x>here</a></p></body></html>";
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
        std::to_string(page.size()) + "\r\n\r\n" + page;
    const std::string plain =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
    TLoopbackServer server;
    server.Serve({answer, plain}, true);
    TRun run = RunCli({"--facts", "-a", "googlebot-smartphone", server.Url("/a"), "/b"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The facts block follows the status line, and a fact the page lacks is shown as "-". The
    // relative canonical /main is printed as a full URL on the page's server, and headings are
    // joined with " | ".
    EXPECT_EQ(run.Out, "==> " + server.Url("/a") +
                           " <==\nContent-Type: text/html; charset=utf-8\nContent-Length: " +
                           std::to_string(page.size()) +
                           "\nHTTP/1.1 200 OK\n"
                           "facts:\n"
                           "  charset: UTF-8\n"
                           "  title: Rivers\n"
                           "  description: -\n"
                           "  h1: Rivers | Lakes\n"
                           "  robots: noindex\n"
                           "  canonical: " +
                           server.Url("/main") +
                           "\n"
                           "  hreflang: -\n"
                           "  refresh: -\n"
                           "  og:title: -\n"
                           "  og:description: -\n"
                           "  og:image: -\n"
                           "  og:url: -\n"
                           "  twitter:card: -\n"
                           "  twitter:title: -\n"
                           "  links: 1\n"
                           "  nofollow_links: 0\n"
                           "  words: 5\n"
                           "\n==> /b <==\n"
                           "Content-Type: text/plain\nContent-Length: 2\nHTTP/1.1 200 OK\n"
                           "facts: none (no HTML)\n");

    // The first run has used up the scripted answers, so the JSON run gets a server of its own.
    // Its expected canonical URL must accordingly be built from this server's port.
    TLoopbackServer again;
    again.Serve({answer, plain}, true);
    TRun json = RunCli({"--facts", "--json", again.Url("/a"), "/b"});
    EXPECT_EQ(json.Exit, 0) << json.Err;
    const std::vector<std::string> lines = SplitAtNewlines(json.Out);
    ASSERT_EQ(lines.size(), 2u) << json.Out;
    const nlohmann::json facts = nlohmann::json::parse(lines[0])["facts"];
    EXPECT_EQ(facts["title"], "Rivers");
    // Plain strings in braces make a JSON array, so this checks both headings in page order.
    EXPECT_EQ(facts["h1"], nlohmann::json({"Rivers", "Lakes"}));
    // The default preset's text names Googlebot, whose own meta applies.
    EXPECT_EQ(facts["robots"], nlohmann::json({"noindex"}));
    EXPECT_EQ(facts["canonical"], again.Url("/main"));
    // A fact without entries is an empty object here, where the text form prints "-".
    EXPECT_EQ(facts["hreflang"], nlohmann::json::object());
    EXPECT_EQ(facts["words"], 5);
    EXPECT_TRUE(nlohmann::json::parse(lines[1]).at("facts").is_null());
}

// The printed command, run by a shell, sends the lines the fetch sends.
TEST(CliProcess, CurlLineRunsInTheShell) {
    // The command is looked up through the shell, the same way it is started below. A nonzero
    // result skips the test instead of failing it.
    if (::system("command -v curl >/dev/null") != 0)
        GTEST_SKIP() << "curl is not installed";
    // The agent text mixes both kinds of quotes with a dollar sign, backquotes and a backslash,
    // and the URL adds an ampersand. Each has a meaning to a shell, so missing quoting in the
    // printed command would alter what is sent.
    const std::string agent = "a 'b' \"c\" $d `e` \\f";
    TLoopbackServer server;
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    // Two connections are scripted, one for the client's own fetch and one for curl started by the
    // shell. The run with --curl must just print: if it connected, it would take the answer meant
    // for curl.
    server.Serve({ok});
    server.Serve({ok});
    TRun fetched = RunCli({"-A", agent, server.Url("/p?x=$y&z='1'")});
    TRun printed = RunCli({"--curl", "-A", agent, server.Url("/p?x=$y&z='1'")});
    EXPECT_EQ(fetched.Exit, 0) << fetched.Err;
    EXPECT_EQ(printed.Exit, 0) << printed.Err;
    // The printed text is about to be run by a shell, so the test stops here unless it begins with
    // the curl command.
    ASSERT_EQ(printed.Out.rfind("curl ", 0), 0u) << printed.Out;
    // The quoted end marker keeps the outer shell from expanding anything in the printed text, and
    // $(cat ...) inside double quotes hands it as one argument to the inner sh, which then parses
    // it as a user's shell would. The marker needs a line of its own, so the printed command must
    // end with a line feed.
    EXPECT_EQ(::system(("sh -c \"$(cat <<'ZENTROVEL_END'\n" + printed.Out +
                        "ZENTROVEL_END\n)\" >/dev/null")
                           .c_str()),
              0);
    ASSERT_TRUE(server.WaitIdle());
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Splits a request head at each CRLF and sorts the lines, so the order in which the two
    // clients write their headers does not matter. Missing, extra or repeated lines still make the
    // results differ. The blank line that ends a head becomes an empty string in both.
    auto sorted = [](const std::string &head) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(head.substr(start, end - start));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // The runs happen one after the other, so entry 0 is the client's own request and entry 1 is
    // curl's.
    EXPECT_EQ(sorted(requests[1]), sorted(requests[0]));
}

TEST(CliProcess, TlsWithTheGivenAuthorityAndWithoutChecks) {
    const TTestCertificates &certs = TTestCertificates::Get();
    TLoopbackServer server;
    // Two connections are scripted, for the run that rejects the certificate and for the one that
    // accepts it unchecked. The last run below must fail before it connects, so it has no handler.
    for (int i = 0; i < 2; ++i)
        server.Then([&](TServerConnection &c) {
            TTlsServerSide tls(c, certs.SelfSigned);
            // A client that rejects the certificate breaks off the handshake. Accept then fails
            // and the handler leaves without waiting for a request.
            if (!tls.Accept())
                return;
            tls.ReadRequest();
            tls.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            tls.CloseNotify();
        });
    const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/";

    // The server presents a self-signed certificate, which the authority in the given file did not
    // issue, so naming that authority does not help. The rejection is printed on standard output
    // like other failed fetches.
    TRun rejected = RunCli({"--tls", "--cacert", certs.CAFile, url});
    EXPECT_EQ(rejected.Exit, 1);
    EXPECT_EQ(rejected.Out, "TLS certificate rejected: self-signed certificate\n");

    TRun insecure = RunCli({"--tls", "--insecure", "--status", url});
    EXPECT_EQ(insecure.Exit, 0) << insecure.Err;
    EXPECT_EQ(insecure.Out, "Content-Length: 2\nConnection: close\nHTTP/1.1 200 OK\n");
    // Position 0 requires the warning to be the first thing on standard error, ahead of the status
    // texts that --status sends there.
    EXPECT_EQ(insecure.Err.rfind("zentrovel-cli: warning: certificates are not checked "
                                 "(--insecure)\n",
                                 0),
              0u)
        << insecure.Err;
    EXPECT_NE(insecure.Err.find("\nSecure connection: TLSv1.3, TLS_AES_256_GCM_SHA384.\n"),
              std::string::npos)
        << insecure.Err;
    ASSERT_TRUE(server.WaitIdle());

    // An unreadable authority file is an input error with exit status 2, not a failed fetch, and
    // it is reported in the same form as an unreadable URL list.
    TRun unreadable = RunCli({"--tls", "--cacert", "/nonexistent/ca.pem", url});
    EXPECT_EQ(unreadable.Exit, 2);
    EXPECT_EQ(unreadable.Err,
              "zentrovel-cli: cannot read '/nonexistent/ca.pem': No such file or directory\n");
}

// Past --max-time the fetch ends with "Operation timed out." and the next
// URL is fetched; past --connect-timeout a connect ends with "Connect timed
// out.".
TEST(CliProcess, TimeLimits) {
    TLoopbackServer server;
    server.Then([&](TServerConnection &c) {
        c.ReadRequest();
        // Ten bytes are announced and four are sent, so the client goes on waiting for the other
        // six.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nslow");
        // Holding the connection open makes the client face silence. Closing it here would end the
        // body early and would not exercise the time limit.
        c.WaitForPeerClose();
    });
    server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfast"});
    const auto start = std::chrono::steady_clock::now();
    // Room for the quick fetch to finish well within the limit on a loaded
    // machine under sanitizers; the slow one never would.
    TRun run = RunCli({"--max-time", "2", server.Url("/slow"), server.Url("/fast")});
    // The slow fetch should take about 2 seconds, so the 8 second bound leaves ample room for
    // process start and the quick fetch while still catching a limit that is not applied.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(run.Exit, 1);
    // The slow answer's head had already arrived, yet nothing of it is printed: a fetch that times
    // out shows its failure text alone.
    EXPECT_EQ(run.Out, "==> " + server.Url("/slow") + " <==\nOperation timed out.\n\n==> " +
                           server.Url("/fast") + " <==\nContent-Length: 4\nHTTP/1.1 200 OK\n");
    ASSERT_TRUE(server.WaitIdle());

    // Stands for a port where a connect gets neither an acceptance nor a refusal, so the connect
    // limit is what ends the attempt.
    TUnansweredPort unanswered;
    // Limits may be fractions of a second, which keeps this wait at 200 milliseconds.
    TRun connect = RunCli({"--connect-timeout", "0.2",
                           "http://127.0.0.1:" + std::to_string(unanswered.Port()) + "/"});
    EXPECT_EQ(connect.Exit, 1);
    EXPECT_EQ(connect.Out, "Connect timed out.\n");
}

// --max-time bounds each agent's whole fetch under --compare too: a server
// that keeps sending a byte now and then never lets a wait for data run
// out, and is cut at the limit all the same.
TEST(CliProcess, CompareMaxTimeEndsAnAgentWhoseAnswerTrickles) {
    constexpr int kBodyBytes = 1000;
    constexpr std::chrono::milliseconds kPace{50}; // the whole body would take 50 s
    TLoopbackServer server;
    // Each agent's robots.txt (which trickles as well and is cut at the same
    // limit), the baseline and the other agent, then the baseline again.
    for (int i = 0; i < 5; ++i)
        server.Then([&](TServerConnection &c) {
            // An empty request means there is nothing to answer on this connection, so the handler
            // ends without sending a body.
            if (c.ReadRequest().empty())
                return;
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n");
            // The wait for the client to close also sets the pace: it lasts up to 50 milliseconds
            // per byte and ends the handler as soon as the client has left. The server thus does
            // not go on trickling after a fetch has been cut.
            for (int sent = 0; sent < kBodyBytes && c.Send("x"); ++sent)
                if (c.WaitForPeerClose(kPace))
                    return;
        });
    const auto start = std::chrono::steady_clock::now();
    TRun run = RunCli(
        {"--compare", "--json", "--agents", "curl", "--max-time", "0.3", server.Url("/slow")});
    // A quarter of the 50 second body time is 12.5 seconds. The robots.txt round, the page round
    // and the repeated baseline take roughly 0.3 seconds each when cut, so a single answer read to
    // its end would already break the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPace * kBodyBytes / 4);
    // A comparison whose fetches failed exits with 1, as a plain failed fetch does, and not with
    // the 3 that reports a difference.
    EXPECT_EQ(run.Exit, 1) << run.Err;
    EXPECT_EQ(run.Err, "");
    const nlohmann::json report = nlohmann::json::parse(run.Out);
    EXPECT_EQ(report["verdict"], "failed");
    ASSERT_EQ(report["agents"].size(), 2u) << run.Out;
    // The limit applies to the baseline as much as to the agent compared with it, so both entries
    // must carry the same error.
    for (const nlohmann::json &agent : report["agents"])
        EXPECT_EQ(agent["error"], "Operation timed out.") << agent.dump();
    EXPECT_TRUE(server.WaitIdle());
}

TEST(CliProcess, ExtraLinesAndCatalogueAgents) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
    // -H may be given repeatedly, and the lines must be sent next to each other in the order
    // given. gptbot is a name from the catalogue, where other tests pass a preset's number.
    TRun run =
        RunCli({"-a", "gptbot", "-H", "X-Test: 1", "-H", "Accept-Language: de", server.Url("/")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    ASSERT_TRUE(server.WaitIdle());
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_NE(request.find("\r\nUser-Agent: Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); "
                           "compatible; GPTBot/1.3; +https://openai.com/gptbot\r\n"),
              std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\nX-Test: 1\r\nAccept-Language: de\r\n"), std::string::npos)
        << request;

    TRun list = RunCli({"--list-agents"});
    EXPECT_EQ(list.Exit, 0);
    // The two parts of the list differ in form: presets are a number, two spaces and the text,
    // while catalogue lines hold name, group and text separated by tabs. The presets appear again
    // in the second part as preset-0 to preset-7.
    EXPECT_NE(list.Out.find("7  Wget/1.12 (linux-gnu)\nchrome-windows\tbrowsers\tMozilla/5.0 "),
              std::string::npos)
        << "the presets first, then the catalogue";
    EXPECT_NE(list.Out.find("\nccbot\tai\tCCBot/2.0 (https://commoncrawl.org/faq/)\n"),
              std::string::npos);
    EXPECT_NE(list.Out.find("\npreset-7\tpresets\tWget/1.12 (linux-gnu)\n"), std::string::npos);

    const std::string file = ::testing::TempDir() + "zentrovel-agents.tsv";
    {
        // The inner scope closes the stream, so its contents are written out before the child
        // process opens the file.
        std::ofstream out(file);
        out << "mine\town\tMine/1\n";
    }
    TRun own = RunCli({"--agents-file", file, "--list-agents"});
    // The comparison runs from the file's own entry to the end of the output. It therefore shows
    // that the built-in catalogue agents are gone when a file is given, while the presets remain
    // after the file's entries. If "mine" were absent, substr would throw.
    EXPECT_EQ(
        own.Out.substr(own.Out.find("mine")),
        "mine\town\tMine/1\npreset-0\tpresets\tOpera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 "
        "Version/12.16\npreset-1\tpresets\tMozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 "
        "(KHTML, like Gecko) Chrome/32.0.1700.107 Safari/537.36\npreset-2\tpresets\tMozilla/5.0 "
        "(Windows NT 6.1; WOW64; rv:26.0) Gecko/20100101 "
        "Firefox/26.0\npreset-3\tpresets\tMozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/534.57.2 "
        "(KHTML, like Gecko) Version/5.1.7 Safari/534.57.2\npreset-4\tpresets\tMozilla/5.0 "
        "(Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like "
        "Gecko\npreset-5\tpresets\tGooglebot/2.1 "
        "(http://www.google.com/bot.html)\npreset-6\tpresets\tMozilla/5.0 (compatible; "
        "YandexBot/3.0; +http://yandex.com/bots)\npreset-7\tpresets\tWget/1.12 (linux-gnu)\n");
    {
        std::ofstream out(file);
        out << "# mine\nmine\town Mine/1\n";
    }
    // The reason is a std::string because the first one is built from the temporary path. Unlike
    // in the usage test it holds neither the program name nor the line feed. The last case expects
    // the control byte back unchanged inside the message.
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--agents-file", file, "--list-agents"},
         file + " line 2: expected name, group and text separated by TABs"},
        {{"--agents-file", "/nonexistent/agents.tsv", "--list-agents"},
         "cannot read '/nonexistent/agents.tsv': No such file or directory"},
        {{"-a", "nobody", "http://127.0.0.1/"}, "unknown agent 'nobody' (see --list-agents)"},
        {{"--compare", "--agents", "ai,nobody", "http://127.0.0.1/"},
         "unknown agent or group 'nobody' (see --list-agents)"},
        {{"--compare", "--baseline", "nobody", "http://127.0.0.1/"},
         "unknown baseline agent 'nobody' (see --list-agents)"},
        {{"-H", "X-Bad\x01: 1", "http://127.0.0.1/"}, "header name 'X-Bad\x01' is not a token"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        TRun bad = RunCli(c.args);
        EXPECT_EQ(bad.Exit, 2);
        EXPECT_EQ(bad.Out, "");
        // Only the first line is compared, so usage text printed after it would not matter. The
        // whole text is taken if there is no line feed.
        EXPECT_EQ(bad.Err.substr(0, bad.Err.find('\n')), "zentrovel-cli: " + c.reason);
    }
    std::remove(file.c_str());
}

// The agents of a URL are asked at the same time: the server takes every
// connection before it answers any, which a client asking one agent after
// the other would never get to. The baseline's second fetch comes after.
TEST(CliProcess, CompareFetchesTheAgentsAtOnce) {
    // A plain listening socket lets the test hold several connections unanswered at the same time.
    // Close-on-exec keeps the descriptor from being inherited by the client process.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so the system picks a free one here, and getsockname then fills
    // it in for the URL.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Listening starts before the client does, so connects are queued even if the server thread
    // has not reached its first accept. The backlog of 16 leaves room for the four that arrive
    // together.
    ASSERT_EQ(::listen(listener, 16), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    // The baseline and the three agents named on the command line.
    constexpr int kAgents = 4;
    // The server thread alone writes to this until it has been joined, and the test reads it after
    // that, so no lock is needed.
    std::vector<std::string> requests;
    // The thread must be joined before this scope ends, because destroying a joinable std::thread
    // terminates the program. Checks that return early must therefore stay out of the stretch up
    // to the join.
    std::thread serverThread([&] {
        // Waits a limited time for a connection and returns -1 on a timeout or an error. A client
        // that opens fewer connections than expected then ends the thread instead of leaving the
        // join blocked for good.
        auto accept = [&]() -> int {
            pollfd ready{listener, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(kServerWait.count())) != 1)
                return -1;
            return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        };
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        // Each agent's robots.txt first, then its page: both at once.
        for (int phase = 0; phase < 2; ++phase) {
            // Nothing is read or answered until all four connections are held here, which is the
            // point of the test. The vector belongs to one phase, so the second phase has to
            // accept four new connections.
            std::vector<std::unique_ptr<TServerConnection>> waiting;
            for (int i = 0; i < kAgents; ++i) {
                const int fd = accept();
                // Giving up leaves the requests short. The count check after the join reports
                // that, with the client's own output beside it.
                if (fd < 0)
                    return;
                waiting.push_back(std::make_unique<TServerConnection>(fd));
            }
            for (auto &connection : waiting) {
                requests.push_back(connection->ReadRequest());
                connection->Send(answer);
            }
        }
        // The ninth connection is the repeated baseline fetch, and it is accepted only after the
        // four pages have been answered.
        const int again = accept();
        if (again < 0)
            return;
        TServerConnection last(again);
        requests.push_back(last.ReadRequest());
        last.Send(answer);
    });
    TRun run = RunCli({"--compare", "--agents", "curl,wget,gptbot", url});
    serverThread.join();
    ::close(listener);
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    // Four robots.txt requests, four pages and the repeated baseline make 2 * 4 + 1 = 9.
    ASSERT_EQ(requests.size(), static_cast<size_t>(2 * kAgents + 1)) << run.Out << run.Err;
    std::multiset<std::string> agents;
    for (const std::string &request : requests) {
        const size_t at = request.find("\r\nUser-Agent: ");
        ASSERT_NE(at, std::string::npos) << request;
        // The leading CRLF and "User-Agent: " are 14 characters, so the value starts at at + 14.
        // The end is searched from at + 2 to step over the CRLF that was just matched. A multiset
        // is used because requests sent together may be accepted in any order.
        agents.insert(request.substr(at + 14, request.find("\r\n", at + 2) - at - 14));
    }
    // Each agent appears twice, once for robots.txt and once for the page, so both requests must
    // carry the agent's own text.
    EXPECT_EQ(agents.count("curl/8.21.0"), 2u);
    EXPECT_EQ(agents.count("Wget/1.25.0"), 2u);
    const std::string last = requests.back();
    EXPECT_NE(last.find("Chrome/151.0.0.0 Safari/537.36\r\n"), std::string::npos)
        << "the baseline is asked again last: " << last;
    // Taking the text from the last "verdict:" to the end also checks that nothing is printed
    // after the verdict.
    EXPECT_EQ(run.Out.substr(run.Out.rfind("verdict:")), "verdict: same\n");
}

namespace {

// Servers that treat agents differently, the ways a comparison must tell
// apart. Browsers are Mozilla agents that call themselves neither
// compatible nor a bot.
const char *const kAgentMaps =
    "map $http_user_agent $zv_mobile { default 0; ~*(iphone|android) 1; }\n"
    "map $http_user_agent $zv_ai { default 0; ~*gptbot 1; }\n"
    "map $http_user_agent $zv_browser { default 0; ~*(bot|compatible) 0; ~^Mozilla/ 1; }\n"
    "map $zv_browser $zv_cookie { default \"\"; 1 \"sid=$request_id; Path=/\"; }\n";
// Each location shows one treatment. /declared and /undeclared give the same bodies and differ in
// the Vary header alone. /dynamic gives a new body on every request whoever asks. /page is sent as
// HTML so that facts and text similarity can be worked out. Turning absolute_redirect off keeps
// the Location as the plain /m/ checked below.
const char *const kAgentLocations =
    "absolute_redirect off;\n"
    "location = /redirect { if ($zv_mobile) { return 302 /m/; } return 200 \"page\\n\"; }\n"
    "location = /ai { if ($zv_ai) { return 403; } return 200 \"page\\n\"; }\n"
    "location = /declared { add_header Vary User-Agent; return 200 \"mobile $zv_mobile\\n\"; }\n"
    "location = /undeclared { return 200 \"mobile $zv_mobile\\n\"; }\n"
    "location = /cookie { add_header Set-Cookie $zv_cookie; return 200 \"page\\n\"; }\n"
    "location = /dynamic { add_header X-Request-Id $request_id; return 200 \"$request_id\\n\"; }\n"
    "location = /same { return 200 \"same\\n\"; }\n"
    "location = /page { default_type text/html; return 200 \"<title>Rivers</title><p>rivers\"; }\n";

// Copies a report's agents into a map keyed by name, so checks need not rely on their order. The
// report must hold "agents". A name that is not there yields a null value on lookup instead of an
// error, and of two equal names the later entry stays.
std::map<std::string, nlohmann::json> ByAgent(const nlohmann::json &report) {
    std::map<std::string, nlohmann::json> agents;
    for (const nlohmann::json &agent : report["agents"])
        agents[agent["name"].get<std::string>()] = agent;
    return agents;
}

} // namespace

TEST(CliProcess, CompareTellsHowTheServerTreatsAgents) {
    if (!TNginxServer::Installed())
        GTEST_SKIP() << "nginx is not installed";
    TNginxServer nginx(kAgentLocations, {}, kAgentMaps);
    ASSERT_TRUE(nginx.Started()) << nginx.Error();
    const std::vector<std::string> paths = {"/redirect", "/ai",      "/declared", "/undeclared",
                                            "/cookie",   "/dynamic", "/same"};
    std::vector<std::string> args = {"--compare", "--json"};
    for (const std::string &path : paths)
        args.push_back(nginx.Url(path));
    TRun run = RunCli(args);
    // Several of these paths vary and none fails, which gives 3. One varying URL is enough,
    // although /dynamic and /same are judged the same.
    EXPECT_EQ(run.Exit, 3) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::vector<std::string> lines = SplitAtNewlines(run.Out);
    // There is one line per URL in the order given, so line i belongs to path i. Stopping on a
    // wrong count keeps the loop below within the vector.
    ASSERT_EQ(lines.size(), paths.size()) << run.Out;
    std::map<std::string, nlohmann::json> reports;
    for (size_t i = 0; i < paths.size(); ++i) {
        const nlohmann::json report = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(report["url"], nginx.Url(paths[i]));
        EXPECT_EQ(report["baseline"], "chrome-windows");
        std::vector<std::string> names;
        for (const nlohmann::json &agent : report["agents"]) {
            names.push_back(agent["name"]);
            // A refusal such as the 403 at /ai is an answer and not an error, so the error field
            // stays null for every agent on each path.
            EXPECT_TRUE(agent["error"].is_null()) << agent.dump();
            EXPECT_LE(agent["ttfb_ms"].get<double>(), agent["total_ms"].get<double>());
        }
        // This is the selection used when --agents is not given, with the baseline placed first.
        EXPECT_EQ(names, (std::vector<std::string>{"chrome-windows", "safari-iphone",
                                                   "googlebot-smartphone", "bingbot", "gptbot",
                                                   "facebookexternalhit", "curl"}));
        reports[paths[i]] = report;
    }
    using TWords = std::vector<std::string>;
    // Returns the agents of one path that differ from the baseline, with the words that say in
    // what. Agents with an empty list are left out, so an empty map means that nobody differs.
    auto differs = [&](const std::string &path) {
        std::map<std::string, TWords> words;
        for (const auto &[name, agent] : ByAgent(reports[path]))
            if (!agent["differs"].empty())
                words[name] = agent["differs"].get<TWords>();
        return words;
    };

    const nlohmann::json &redirect = reports["/redirect"];
    EXPECT_EQ(redirect["verdict"], "varies-undeclared");
    EXPECT_TRUE(redirect["vary"].is_null());
    // The order matters, since these lists are compared as vectors. googlebot-smartphone moves
    // along with the iPhone because the mobile rule looks for "iphone" or "android" anywhere in
    // the agent's text, ignoring case.
    const TWords moved = {"status", "location", "headers", "body"};
    EXPECT_EQ(
        differs("/redirect"),
        (std::map<std::string, TWords>{{"safari-iphone", moved}, {"googlebot-smartphone", moved}}));
    const nlohmann::json iphone = ByAgent(redirect)["safari-iphone"];
    EXPECT_EQ(iphone["status"], 302);
    EXPECT_EQ(iphone["location"], "/m/");
    // "added" lists what the agent received and the baseline did not. The cookie check further
    // down covers the reverse, "removed".
    EXPECT_EQ(iphone["header_diff"]["added"], nlohmann::json::parse(R"([["Location","/m/"]])"));
    EXPECT_TRUE(ByAgent(redirect)["bingbot"]["location"].is_null());

    EXPECT_EQ(reports["/ai"]["verdict"], "varies-undeclared");
    // A refusal is named by its access word, not compared with a page.
    EXPECT_EQ(differs("/ai"), (std::map<std::string, TWords>{}));
    EXPECT_EQ(ByAgent(reports["/ai"])["gptbot"]["access"], "blocked");
    EXPECT_EQ(ByAgent(reports["/ai"])["gptbot"]["status_line"], "HTTP/1.1 403 Forbidden");

    // The bodies "mobile 0" and "mobile 1" have the same length, so Content-Length agrees and the
    // body is the only thing that differs.
    const TWords body = {"body"};
    EXPECT_EQ(reports["/declared"]["verdict"], "varies-declared");
    EXPECT_EQ(reports["/declared"]["vary"], "User-Agent");
    EXPECT_EQ(differs("/declared"), (std::map<std::string, TWords>{
                                        {"safari-iphone", body}, {"googlebot-smartphone", body}}));
    EXPECT_EQ(reports["/undeclared"]["verdict"], "varies-undeclared");
    EXPECT_EQ(differs("/undeclared"), differs("/declared"));

    // The cookie's value is new on every answer; only its presence counts.
    EXPECT_EQ(reports["/cookie"]["verdict"], "varies-undeclared");
    // nginx takes the first matching pattern of a map, and "bot" or "compatible" stands before the
    // Mozilla pattern. gptbot thus gets no cookie although its text starts with Mozilla/, while
    // safari-iphone gets one like the baseline and is missing from this list.
    const TWords headers = {"headers"};
    EXPECT_EQ(differs("/cookie"), (std::map<std::string, TWords>{{"googlebot-smartphone", headers},
                                                                 {"bingbot", headers},
                                                                 {"gptbot", headers},
                                                                 {"facebookexternalhit", headers},
                                                                 {"curl", headers}}));
    const nlohmann::json removed = ByAgent(reports["/cookie"])["curl"]["header_diff"]["removed"];
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0][0], "Set-Cookie");
    EXPECT_TRUE(removed[0][1].get<std::string>().starts_with("sid=")) << removed;

    EXPECT_EQ(reports["/dynamic"]["verdict"], "same");
    // The repeated baseline fetch brings a different body than the first one. A body that changes
    // for the same agent says nothing about how agents are treated, so the verdict stays "same".
    EXPECT_EQ(reports["/dynamic"]["baseline_stable"], false);
    EXPECT_EQ(reports["/same"]["verdict"], "same");
    EXPECT_EQ(reports["/same"]["baseline_stable"], true);
    for (const auto &[name, agent] : ByAgent(reports["/same"]))
        EXPECT_EQ(agent["body_sha256"],
                  "a6328afc76e9db71da297ebff4b0d3e7a7eb3b01d917c05a6573fef121b6ecb6")
            << name;

    // The same answers as text, TSV, and exit statuses.
    TRun text = RunCli({"--compare", "--agents", "curl", nginx.Url("/cookie")});
    EXPECT_EQ(text.Exit, 3);
    const std::vector<std::string> textLines = SplitAtNewlines(text.Out);
    // The heading, a row each for the baseline and curl, then "curl:", the one missing header and
    // the verdict make six lines.
    ASSERT_EQ(textLines.size(), 6u) << text.Out;
    EXPECT_EQ(textLines[0],
              "agent           status  access  location  bytes  sha256        differs     robots");
    // The body is "page" and a line feed, hence 5 bytes, and the absent location is shown as "-".
    EXPECT_TRUE(textLines[1].starts_with("chrome-windows  200     ok      -         5      "))
        << text.Out;
    EXPECT_TRUE(textLines[1].ends_with("  (baseline)  -")) << text.Out;
    EXPECT_TRUE(textLines[2].ends_with("  headers     -")) << text.Out;
    EXPECT_EQ(textLines[3], "curl:");
    EXPECT_TRUE(textLines[4].starts_with("- Set-Cookie: sid=")) << text.Out;
    EXPECT_EQ(textLines[5], "verdict: varies-undeclared (curl: headers)");
    // -v says first that curl asked with its own lines, not Chrome's.
    TRun verbose = RunCli({"--compare", "-v", "--agents", "curl", nginx.Url("/cookie")});
    EXPECT_EQ(verbose.Exit, 3);
    EXPECT_EQ(verbose.Err, "");
    const std::vector<std::string> verboseLines = SplitAtNewlines(verbose.Out);
    // -v adds one line directly below "curl:", which moves the missing header from entry 4 to
    // entry 5.
    ASSERT_EQ(verboseLines.size(), 7u) << verbose.Out;
    EXPECT_EQ(verboseLines[3], "curl:");
    EXPECT_TRUE(verboseLines[4].starts_with("asked with other request lines: user-agent, "))
        << verbose.Out;
    EXPECT_TRUE(verboseLines[5].starts_with("- Set-Cookie: sid=")) << verbose.Out;

    TRun tsv =
        RunCli({"--compare", "--tsv", "--agents", "gptbot", nginx.Url("/same"), nginx.Url("/ai")});
    EXPECT_EQ(tsv.Exit, 3);
    const std::vector<std::string> rows = SplitAtNewlines(tsv.Out);
    // One heading and two URLs with two agents each give five rows, so the last one is gptbot at
    // /ai. The heading is printed once and not per URL.
    ASSERT_EQ(rows.size(), 5u) << tsv.Out;
    EXPECT_EQ(rows[0], "url\tagent\tstatus\taccess\tlocation\tbody_bytes\tbody_sha256\tttfb_ms\t"
                       "total_ms\tdiffers\tsimilarity\tverdict\terror\trobots");
    // TSV leaves a missing value empty where the text table prints "-", so the two tabs after
    // "blocked" enclose an empty location.
    EXPECT_TRUE(rows[4].starts_with(nginx.Url("/ai") + "\tgptbot\t403\tblocked\t\t")) << rows[4];
    // The baseline's "page" is no HTML: no text to be similar to.
    EXPECT_TRUE(rows[4].ends_with("\t\t\tvaries-undeclared\t\tallowed"))
        << rows[4];

    // The same page for every agent: the text report has no facts to show,
    // yet TSV gives each agent its text's similarity and JSON its facts.
    TRun page = RunCli({"--compare", "--tsv", "--agents", "gptbot", nginx.Url("/page")});
    const std::vector<std::string> pageRows = SplitAtNewlines(page.Out);
    ASSERT_EQ(pageRows.size(), 3u) << page.Out;
    // Read from the end, the fields are robots, an empty error, the verdict and the similarity of
    // 1.00, preceded by an empty list of differences.
    EXPECT_TRUE(pageRows[2].ends_with("\t\t1.00\tsame\t\tallowed")) << pageRows[2];
    TRun pageJson = RunCli({"--compare", "--json", "--agents", "gptbot", nginx.Url("/page")});
    const nlohmann::json pageReport = nlohmann::json::parse(pageJson.Out);
    for (const nlohmann::json &agent : pageReport["agents"])
        EXPECT_EQ(agent["facts"]["title"], "Rivers") << agent;
    // Neither URL is judged to vary, so the status is 0 even though the body of /dynamic changes
    // on every request.
    EXPECT_EQ(RunCli({"--compare", nginx.Url("/same"), nginx.Url("/dynamic")}).Exit, 0);
    TRefusingPort refusing;
    // /ai alone would give 3, but the refused connection of the second URL takes precedence and
    // the run exits with 1. The report for /ai is still printed ahead of it.
    TRun failed =
        RunCli({"--compare", "--json", "--agents", "curl", nginx.Url("/ai"), refusing.Url()});
    EXPECT_EQ(failed.Exit, 1);
    const std::vector<std::string> failedLines = SplitAtNewlines(failed.Out);
    ASSERT_EQ(failedLines.size(), 2u);
    const nlohmann::json refused = nlohmann::json::parse(failedLines[1]);
    EXPECT_EQ(refused["verdict"], "failed");
    // Entry 0 is the baseline, so the verdict "failed" is checked here for a URL where not even
    // the baseline was answered.
    EXPECT_TRUE(refused["agents"][0]["status"].is_null());
    EXPECT_EQ(refused["agents"][0]["error"], "Socket Error # 10061\r\nConnection refused.");
    TRun failedText = RunCli({"--compare", "--agents", "curl", refusing.Url()});
    EXPECT_EQ(failedText.Exit, 1);
    const std::vector<std::string> failedRows = SplitAtNewlines(failedText.Out);
    // The heading, two agent rows, one error line for each agent and the verdict make six. The
    // rows themselves only say "failed", and the cause follows below them.
    ASSERT_EQ(failedRows.size(), 6u) << failedText.Out;
    EXPECT_EQ(failedRows[1],
              "chrome-windows  failed  failed  -         -      -       (baseline)  -");
    // The CRLF inside the error text is turned into a space, which keeps each agent's error on one
    // line of the report.
    EXPECT_EQ(failedRows[3], "chrome-windows: Socket Error # 10061 Connection refused.");
    EXPECT_EQ(failedRows[5], "verdict: failed");
}
