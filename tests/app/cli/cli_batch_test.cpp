// zentrovel-cli with many URLs at once (-j), run as a process against a
// server on several ports of 127.0.0.1 that works on many requests at once.

#include "batch_test_server.h"
#include "cli_child.h"
#include "cli_exec.h"
#include "support/list_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Answers that finish out of list order: later URLs often come back first.
TBatchTestServer::TAnswer Staggered(const TBatchTestServer::TSeen &seen, int) {
    TBatchTestServer::TAnswer answer;
    const bool missing = seen.Path.find("missing") != std::string::npos;
    answer.Bytes = TBatchTestServer::Ok(seen.Path, missing ? 404 : 200);
    answer.Delay = std::chrono::milliseconds(seen.Path.size() % 3 * 15);
    return answer;
}

} // namespace

// In list order, a run with many clients prints exactly what one client
// prints, whether the list comes from standard input or a file; URLs
// without a host go where the serial run sends them.
TEST(CliBatch, ParallelOutputEqualsSerialOutput) {
    TBatchTestServer server(3, Staggered);
    std::string list;
    for (int i = 0; i < 18; ++i) {
        const int port = i % 3;
        list += server.Url(port, "/p" + std::to_string(i) + std::string(i % 4, 'x')) + "\n";
        if (i % 5 == 0)
            list += "/dir/missing" + std::to_string(i) + "\n\n";
        if (i % 7 == 0)
            list += "  leaf" + std::to_string(i) + "?q=1 \r\n";
    }
    const TRun serial = RunCli({"--urls", "-"}, list);
    ASSERT_EQ(serial.Exit, 1) << "the 404 answers are failures";
    ASSERT_EQ(serial.Err, "");
    const size_t serialRequests = server.Seen().size();

    TListFile file(list);
    const TRun fromStdin = RunCli({"-j", "6", "--urls", "-"}, list);
    const TRun fromFile = RunCli({"--parallel", "4", "--per-host", "2", "--urls", file.Name()});
    for (const TRun *run : {&fromStdin, &fromFile}) {
        EXPECT_EQ(run->Exit, 1);
        EXPECT_EQ(run->Out, serial.Out);
        // Standard error is a pipe here: no progress line.
        EXPECT_EQ(run->Err, "");
    }

    // The relative URLs reached the same host, port and target each time.
    const std::vector<TBatchTestServer::TSeen> seen = server.Seen();
    ASSERT_EQ(seen.size(), 3 * serialRequests);
    std::multiset<std::string> first, parallel;
    for (size_t i = 0; i < seen.size(); ++i)
        (i < serialRequests ? first : parallel).insert(std::to_string(seen[i].Port) + seen[i].Path);
    std::multiset<std::string> twice = first;
    twice.insert(first.begin(), first.end());
    EXPECT_EQ(parallel, twice);
    EXPECT_NE(first.count(std::to_string(server.Port(0)) + "/dir/missing0"), 0u);
    EXPECT_NE(first.count(std::to_string(server.Port(0)) + "/dir/leaf0?q=1"), 0u);
}

// JSON lines come in list order with their index; --unordered prints each
// as it completes, every line whole, the index telling where it belongs.
TEST(CliBatch, JsonLinesCarryTheirIndex) {
    TBatchTestServer server(2, Staggered);
    std::vector<std::string> args = {"--json"};
    for (int i = 0; i < 10; ++i)
        args.push_back(server.Url(i % 2, "/j" + std::string(i, 'y')));
    args.push_back("/relative");
    for (const bool unordered : {false, true}) {
        SCOPED_TRACE(unordered ? "unordered" : "ordered");
        std::vector<std::string> run = {"-j", "5"};
        if (unordered)
            run.push_back("--unordered");
        run.insert(run.end(), args.begin(), args.end());
        const TRun result = RunCli(run);
        EXPECT_EQ(result.Exit, 0) << result.Err;
        const std::vector<std::string> lines = Lines(result.Out);
        ASSERT_EQ(lines.size(), 11u) << result.Out;
        std::set<size_t> indexes;
        for (size_t i = 0; i < lines.size(); ++i) {
            const nlohmann::json line = nlohmann::json::parse(lines[i]);
            const size_t index = line["index"];
            if (!unordered) {
                EXPECT_EQ(index, i);
            }
            indexes.insert(index);
            EXPECT_EQ(line["url"], args.at(index + 1)) << "the URL as written in the list";
            EXPECT_EQ(line["status"], 200);
        }
        EXPECT_EQ(indexes.size(), 11u);
    }
}

// --unordered prints each result as it completes: with the first URL's
// answer held, every later URL is printed before it (on a terminal, where
// each result goes out at once). In list order nothing could be.
TEST(CliBatch, UnorderedPrintsResultsAsTheyComplete) {
    constexpr int kLater = 6;
    TBatchTestServer server(1, [](const TBatchTestServer::TSeen &seen, int) {
        TBatchTestServer::TAnswer answer;
        answer.Bytes = TBatchTestServer::Ok(seen.Path);
        answer.Hold = seen.Path == "/first";
        return answer;
    });
    std::vector<std::string> args = {"-j", "3", "--unordered", "--json", server.Url(0, "/first")};
    for (int i = 1; i <= kLater; ++i)
        args.push_back(server.Url(0, "/later" + std::to_string(i)));
    TCliChild child(args, {}, ETerminal::Out);
    for (int i = 1; i <= kLater; ++i)
        EXPECT_TRUE(child.WaitForOut(server.Url(0, "/later" + std::to_string(i)) + "\""));
    server.Release();
    EXPECT_EQ(child.Wait(), 0) << child.Err();
    const std::vector<std::string> lines = Lines(child.Out());
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLater + 1)) << child.Out();
    std::set<size_t> indexes;
    for (const std::string &line : lines)
        indexes.insert(nlohmann::json::parse(line)["index"].get<size_t>());
    EXPECT_EQ(indexes.size(), static_cast<size_t>(kLater + 1));
    EXPECT_EQ(nlohmann::json::parse(lines.back())["index"], 0) << child.Out();
}

// A slow answer holds up the output after it, but not memory without end:
// with -j 2 at most 8 URLs are in hand, so while the first is held the
// other worker runs out of URLs after the eighth and closes its idle
// connection, and nothing past the eighth has been asked for.
TEST(CliBatch, ASlowAnswerStopsTheRunAtTheWindow) {
    TBatchTestServer server(1, [](const TBatchTestServer::TSeen &seen, int) {
        TBatchTestServer::TAnswer answer;
        answer.Bytes = TBatchTestServer::Ok(seen.Path);
        answer.Hold = seen.Path == "/w0";
        return answer;
    });
    constexpr size_t kUrls = 40;
    constexpr size_t kWindow = 8; // four URLs in hand per worker
    std::string list;
    for (size_t i = 0; i < kUrls; ++i)
        list += server.Url(0, "/w" + std::to_string(i)) + "\n";
    TCliChild child({"-j", "2", "--json", "--urls", "-"}, list);
    ASSERT_TRUE(server.WaitForRequests(kWindow));
    ASSERT_TRUE(server.WaitForClosed(1));
    EXPECT_EQ(server.Seen().size(), kWindow);
    server.Release();
    EXPECT_EQ(child.Wait(), 0);
    const std::vector<std::string> lines = Lines(child.Out());
    ASSERT_EQ(lines.size(), kUrls);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(nlohmann::json::parse(lines[i])["index"], i);
}

// Never more requests at once to one port than --per-host, while -j lets
// many run at once over all ports. Every answer is held until the client
// has as many requests out as it may, so the cap is reached on each port
// and anything past it would show.
TEST(CliBatch, PerHostLimitHolds) {
    constexpr int kPorts = 2;
    constexpr int kUrls = 24;
    struct Case {
        const char *name;
        std::vector<std::string> options;
        int cap;    // requests at once to one port
        int atOnce; // requests at once over all ports
    } cases[] = {
        {"the default is 4", {"-j", "12"}, 4, 8},
        {"--per-host 2", {"-j", "8", "--per-host", "2"}, 2, 4},
        {"one client", {"-j", "1", "--per-host", "3", "--retry", "1"}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBatchTestServer server(kPorts, [](const TBatchTestServer::TSeen &seen, int) {
            TBatchTestServer::TAnswer answer;
            answer.Bytes = TBatchTestServer::Ok(seen.Path);
            answer.Hold = true;
            return answer;
        });
        std::vector<std::string> args = c.options;
        args.push_back("--json");
        for (int i = 0; i < kUrls; ++i)
            args.push_back(server.Url(i % kPorts, "/c" + std::to_string(i)));
        TCliChild child(args);
        EXPECT_TRUE(server.WaitForRequests(static_cast<size_t>(c.atOnce)));
        server.Release();
        EXPECT_EQ(child.Wait(), 0) << child.Err();
        EXPECT_EQ(Lines(child.Out()).size(), static_cast<size_t>(kUrls));
        EXPECT_EQ(server.Seen().size(), static_cast<size_t>(kUrls));
        for (int port = 0; port < kPorts; ++port)
            EXPECT_EQ(server.MostAtOnce(port), c.cap) << "port " << port;
    }
}

// --delay spaces the starts of requests to one host; other hosts do not
// wait for it.
TEST(CliBatch, DelaySpacesStartsPerHost) {
    constexpr auto kDelay = 400ms;
    // How much the server's view can shorten a gap (see below).
    constexpr auto kSlack = 100ms;
    constexpr int kPorts = 2;
    constexpr int kPerPort = 3;
    TBatchTestServer server(kPorts, [](const TBatchTestServer::TSeen &seen, int) {
        return TBatchTestServer::TAnswer{TBatchTestServer::Ok(seen.Path)};
    });
    std::vector<std::string> args = {"-j", "4", "--delay", "0.4", "--json"};
    for (int i = 0; i < kPorts * kPerPort; ++i)
        args.push_back(server.Url(i % kPorts, "/d" + std::to_string(i)));
    const TRun run = RunCli(args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const std::vector<TBatchTestServer::TSeen> seen = server.Seen();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kPorts * kPerPort));
    for (int port = 0; port < kPorts; ++port) {
        std::vector<TBatchTestServer::TClock::time_point> starts;
        for (const TBatchTestServer::TSeen &s : seen)
            if (s.Port == server.Port(port))
                starts.push_back(s.At);
        ASSERT_EQ(starts.size(), static_cast<size_t>(kPerPort));
        // The client spaces its starts; the server sees each after a
        // connect and a send, which can shorten a gap by the difference of
        // two of them (tens of milliseconds under a sanitizer). Without the
        // delay the starts would be a few milliseconds apart.
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], kDelay - kSlack);
    }

    // A day's delay: each host's first request still goes at once, so both
    // arrive while the run lasts; a delay shared by all hosts would hold
    // the second one back for the day.
    TBatchTestServer hosts(kPorts, [](const TBatchTestServer::TSeen &seen, int) {
        return TBatchTestServer::TAnswer{TBatchTestServer::Ok(seen.Path)};
    });
    TCliChild child(
        {"-j", "2", "--delay", "86400", "--json", hosts.Url(0, "/first"), hosts.Url(1, "/other")});
    EXPECT_TRUE(hosts.WaitForRequests(2));
    EXPECT_EQ(child.Wait(), 0) << child.Err();
    EXPECT_EQ(Lines(child.Out()).size(), 2u);
}

// All workers share one cookie store: a cookie set by the answer to one
// client goes with the requests of the others. The client that fetched
// /set keeps its connection and so takes /hold next, which waits until the
// other client's /check (refused while it lacks the cookie; cookies ignore
// ports) comes with the cookie.
TEST(CliBatch, WorkersShareOneCookieStore) {
    TBatchTestServer server(2, [](const TBatchTestServer::TSeen &seen, int) {
        TBatchTestServer::TAnswer answer;
        const bool withCookie = seen.Request.find("\r\nCookie: shared=1\r\n") != std::string::npos;
        if (seen.Path == "/set") {
            answer.Bytes = "HTTP/1.1 200 OK\r\nSet-Cookie: shared=1; Path=/\r\n"
                           "Content-Length: 0\r\n\r\n";
        } else if (seen.Path == "/hold") {
            answer.Bytes = TBatchTestServer::Ok(seen.Path);
            answer.Hold = true;
        } else if (!withCookie) {
            answer.Bytes = "HTTP/1.1 503 Later\r\nContent-Length: 0\r\n\r\n";
        } else {
            answer.Bytes = TBatchTestServer::Ok(seen.Path);
            answer.ReleaseHeld = true;
        }
        return answer;
    });
    const TRun run =
        RunCli({"-j", "2", "--per-host", "1", "--retry", "100", "--max-retry-wait", "0.05",
                "--json", server.Url(0, "/set"), server.Url(0, "/hold"), server.Url(1, "/check")});
    EXPECT_EQ(run.Exit, 0) << run.Out;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    EXPECT_EQ(nlohmann::json::parse(lines[2])["status"], 200);
}

// 429 and 503 are tried again after what Retry-After says (seconds or a
// date), never longer than --max-retry-wait; without Retry-After after 1 s,
// 2 s, ...; a connection reset before any answer is tried again too. Once
// the retries are spent, the last answer is the result.
TEST(CliBatch, RetriesFollowRetryAfterWithinTheCap) {
    // An HTTP date two seconds ahead, made as the answer is sent: whole
    // seconds, so the wait from then is between one and two seconds.
    const auto inTwoSeconds = [] {
        const std::time_t at = std::time(nullptr) + 2;
        char text[64];
        std::tm tm{};
        ::gmtime_r(&at, &tm);
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        return std::string(text);
    };
    TBatchTestServer server(1, [&](const TBatchTestServer::TSeen &seen, int nth) {
        TBatchTestServer::TAnswer answer;
        auto refuse = [](int code, const std::string &after) {
            return "HTTP/1.1 " + std::to_string(code) + " Later\r\n" +
                   (after.empty() ? "" : "Retry-After: " + after + "\r\n") +
                   "Content-Length: 0\r\n\r\n";
        };
        if (seen.Path == "/seconds" && nth == 0)
            answer.Bytes = refuse(503, "1");
        else if (seen.Path == "/date" && nth == 0)
            answer.Bytes = refuse(429, inTwoSeconds());
        else if (seen.Path == "/capped" && nth == 0)
            answer.Bytes = refuse(503, "3600");
        // Reset twice. A try that goes out on a kept connection and is reset
        // is sent once more at once on a new one, so of the three tries one
        // follows the other at once and one follows a wait of the back-off,
        // in either order (which try meets a kept connection depends on
        // which worker takes the retry).
        else if (seen.Path == "/reset" && nth <= 1)
            answer.Reset = true;
        else if (seen.Path == "/always")
            answer.Bytes = refuse(429, "0");
        else
            answer.Bytes = TBatchTestServer::Ok(seen.Path);
        return answer;
    });
    const TRun run =
        RunCli({"-j", "4", "--retry", "2", "--max-retry-wait", "1.5", "--json",
                server.Url(0, "/seconds"), server.Url(0, "/date"), server.Url(0, "/capped"),
                server.Url(0, "/reset"), server.Url(0, "/always")});
    EXPECT_EQ(run.Exit, 1) << "/always stays refused";
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 5u) << run.Out;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(nlohmann::json::parse(lines[i])["status"], 200) << lines[i];
    EXPECT_EQ(nlohmann::json::parse(lines[4])["status"], 429);

    std::map<std::string, std::vector<TBatchTestServer::TClock::time_point>> tries;
    for (const TBatchTestServer::TSeen &s : server.Seen())
        tries[s.Path].push_back(s.At);
    struct Case {
        const char *path;
        size_t tries;
        std::chrono::milliseconds least; // the longest wait between two tries
    } cases[] = {
        {"/seconds", 2, 1000ms},
        {"/date", 2, 900ms},
        {"/capped", 2, 1500ms}, // the cap, not the hour asked for
        {"/reset", 3, 1000ms},  // at least the first step of the back-off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto &at = tries[c.path];
        ASSERT_EQ(at.size(), c.tries);
        TBatchTestServer::TClock::duration longest{};
        for (size_t i = 1; i < at.size(); ++i)
            longest = std::max(longest, at[i] - at[i - 1]);
        EXPECT_GE(longest, c.least - 20ms);
    }
    EXPECT_EQ(tries["/always"].size(), 3u) << "the first try and two retries";
}

// The first Ctrl-C stops handing out URLs: the fetches running finish and
// print, and the exit status is 130. A second one ends the program at once.
TEST(CliBatch, CtrlCLetsRunningFetchesFinish) {
    TBatchTestServer server(1, [](const TBatchTestServer::TSeen &seen, int) {
        TBatchTestServer::TAnswer answer;
        answer.Bytes = TBatchTestServer::Ok(seen.Path);
        answer.Hold = true;
        return answer;
    });
    std::string list;
    for (int i = 0; i < 8; ++i)
        list += server.Url(0, "/s" + std::to_string(i)) + "\n";
    {
        // --max-time adds a thread of its own, which must leave Ctrl-C alone.
        TCliChild child({"-j", "2", "--max-time", "15", "--urls", "-"}, list);
        ASSERT_TRUE(server.WaitForRequests(2));
        child.Signal(SIGINT);
        ASSERT_TRUE(child.WaitForErr("Ctrl-C again"));
        server.Release();
        EXPECT_EQ(child.Wait(), 130);
        EXPECT_EQ(child.Out(), "==> " + server.Url(0, "/s0") + " <==\nX-Path: /s0\n" +
                                   "Content-Length: 11\nHTTP/1.1 200 OK\n\n==> " +
                                   server.Url(0, "/s1") + " <==\nX-Path: /s1\n" +
                                   "Content-Length: 11\nHTTP/1.1 200 OK\n");
        EXPECT_EQ(child.Err(), "zentrovel-cli: stopping: running fetches finish and print "
                               "(Ctrl-C again to quit now)\n");
        EXPECT_EQ(server.Seen().size(), 2u);
    }
    TBatchTestServer held(1, [](const TBatchTestServer::TSeen &seen, int) {
        TBatchTestServer::TAnswer answer;
        answer.Bytes = TBatchTestServer::Ok(seen.Path);
        answer.Hold = true;
        return answer;
    });
    TCliChild child({"-j", "2", held.Url(0, "/a"), held.Url(0, "/b")});
    ASSERT_TRUE(held.WaitForRequests(2));
    child.Signal(SIGINT);
    ASSERT_TRUE(child.WaitForErr("Ctrl-C again"));
    child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(), 130);
    EXPECT_EQ(child.Out(), "");
}

// --max-time ends a worker's fetch that takes too long, also one that went
// out on a connection kept from the fetch before, and the run goes on.
TEST(CliBatch, MaxTimeEndsAWorkersFetch) {
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        TBatchTestServer server(1, [](const TBatchTestServer::TSeen &seen, int) {
            TBatchTestServer::TAnswer answer;
            answer.Bytes = TBatchTestServer::Ok(seen.Path);
            // Only the client's limit ends the wait.
            answer.Never = seen.Path == "/slow";
            return answer;
        });
        // A delay makes one client a run of many too.
        const TRun run =
            RunCli({"-j", jobs, "--delay", "0.001", "--unordered", "--max-time", "1",
                    server.Url(0, "/fast"), server.Url(0, "/slow"), server.Url(0, "/after")});
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Out.find("==> " + server.Url(0, "/slow") + " <==\nOperation timed out.\n"),
                  std::string::npos)
            << run.Out;
        EXPECT_NE(run.Out.find("X-Path: /after\n"), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("X-Path: /fast\n"), std::string::npos) << run.Out;
    }
}

// With --compare, -j bounds the clients of all agents together: here three
// agents per URL, so -j 6 runs two URLs at once. The reports come in list
// order, each with its index. robots.txt is read once per agent, unheld.
TEST(CliBatch, CompareWithParallelUrls) {
    TBatchTestServer server(1, [](const TBatchTestServer::TSeen &seen, int) {
        TBatchTestServer::TAnswer answer;
        answer.Bytes = TBatchTestServer::Ok(seen.Path, seen.Path == "/robots.txt" ? 404 : 200);
        answer.Hold = seen.Path != "/robots.txt";
        return answer;
    });
    std::vector<std::string> args = {"--compare",  "--agents", "bingbot,gptbot", "-j", "6",
                                     "--per-host", "8",        "--json"};
    for (int i = 0; i < 6; ++i)
        args.push_back(server.Url(0, "/cmp" + std::to_string(i)));
    TCliChild child(args);
    // Two URLs' agents at once, held until the test has seen them all.
    EXPECT_TRUE(server.WaitForRequests(3 + 6));
    server.Release();
    EXPECT_EQ(child.Wait(), 0) << child.Err();
    const std::vector<std::string> lines = Lines(child.Out());
    ASSERT_EQ(lines.size(), 6u) << child.Out();
    for (size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json report = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(report["index"], i);
        EXPECT_EQ(report["url"], args.at(8 + i));
        EXPECT_EQ(report["agents"].size(), 3u);
    }
    // Three agents and the baseline's second fetch per URL, and one
    // robots.txt per agent.
    EXPECT_EQ(server.Seen().size(), 6u * 4 + 3);
    EXPECT_EQ(server.MostAtOnce(0), 6);
}

// On a terminal, standard error shows the progress line, cleared at the
// end; the output is untouched.
TEST(CliBatch, ProgressOnlyOnATerminal) {
    TBatchTestServer server(1, [](const TBatchTestServer::TSeen &seen, int) {
        return TBatchTestServer::TAnswer{TBatchTestServer::Ok(seen.Path)};
    });
    const std::string list = server.Url(0, "/a") + "\n" + server.Url(0, "/b") + "\n";
    TListFile file(list);
    for (const bool off : {false, true}) {
        std::vector<std::string> args = {"-j", "2", "--json", "--urls", file.Name()};
        if (off)
            args.push_back("--no-progress");
        TCliChild child(args, {}, ETerminal::Err);
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(Lines(child.Out()).size(), 2u);
        const std::string err = child.Err();
        if (off) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find("/2 done, "), std::string::npos) << err;
            EXPECT_TRUE(err.ends_with("\r\x1b[K")) << err;
        }
    }
}
