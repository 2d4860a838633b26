// The request heads zentrovel-cli sends, byte for byte, as a scripted
// server on 127.0.0.1 records them.

#include "app/inspect/curl_command.h"
#include "app/inspect/shell_run.h"
#include "cli_run.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

const char *const kEmptyOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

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
        server.Serve({kEmptyOk});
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

// With a profile the -H line takes the place of the profile's line of its
// name (curl's Accept comes right after its User-Agent).
TEST(CliRequest, ExtraLinesReplaceAProfilesOwnInPlace) {
    TLoopbackServer server;
    server.Serve({kEmptyOk});
    const TRun run = RunCli({"-a", "curl", "-H", "X-A: 1", "-H", "Accept: x/y", server.Url("/p")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    ASSERT_TRUE(server.WaitIdle());
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    const size_t agent = request.find("\r\nUser-Agent: curl/");
    ASSERT_NE(agent, std::string::npos) << request;
    EXPECT_EQ(request.substr(request.find("\r\n", agent + 2)), "\r\nAccept: x/y\r\nX-A: 1\r\n\r\n")
        << request;
}

namespace {

// Each request head as its sorted lines (curl orders its lines its own
// way), the heads sorted too (clients at once send in any order).
std::vector<std::vector<std::string>> SortedHeads(const std::vector<std::string> &heads) {
    std::vector<std::vector<std::string>> sorted;
    for (const std::string &head : heads) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2)
            if (end > start)
                lines.push_back(head.substr(start, end - start));
        std::sort(lines.begin() + 1, lines.end());
        sorted.push_back(std::move(lines));
    }
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

// The printed lines, run, send what the run's fetches send: a URL without
// a host resolved against the one before, the -H lines as they replaced
// the client's.
TEST(CliRequest, CurlLinesSendWhatTheFetchesSend) {
    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TLoopbackServer fetched, curled;
        for (TLoopbackServer *server : {&fetched, &curled})
            for (int i = 0; i < 3; ++i)
                server->Serve(
                    {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
        auto args = [&](TLoopbackServer &server) {
            return std::vector<std::string>{"-j",    jobs,        "-A",
                                            "t 'x'", "-H",        "Accept: a/b",
                                            "-H",    "X-A: 1",    server.Url("/one?q=1"),
                                            "two",   "/dir/three"};
        };
        const TRun fetch = RunCli(args(fetched));
        EXPECT_EQ(fetch.Exit, 0) << fetch.Err;
        std::vector<std::string> curlArgs = args(curled);
        curlArgs.insert(curlArgs.begin(), "--curl");
        const TRun printed = RunCli(curlArgs);
        EXPECT_EQ(printed.Exit, 0) << printed.Err;
        const auto [out, status] = RunShell(printed.Out);
        EXPECT_EQ(status, 0) << printed.Out;
        ASSERT_TRUE(fetched.WaitIdle());
        ASSERT_TRUE(curled.WaitIdle());
        ASSERT_EQ(curled.Requests().size(), 3u) << printed.Out;
        EXPECT_EQ(curled.Requests()[2].rfind("GET /dir/three HTTP/1.1\r\n", 0), 0u);
        // The two servers listen on ports of their own, which Host names.
        auto withoutHost = [](std::vector<std::vector<std::string>> heads) {
            for (auto &head : heads)
                std::erase_if(head,
                              [](const std::string &line) { return line.starts_with("Host:"); });
            return heads;
        };
        EXPECT_EQ(withoutHost(SortedHeads(curled.Requests())),
                  withoutHost(SortedHeads(fetched.Requests())));
    }
}

// The transport's settings go along: curl trusts what the fetch trusts and
// gives up when the fetch would.
TEST(CliRequest, CurlLinesCarryTheTransportSettings) {
    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    const TTestCertificates &certs = TTestCertificates::Get();
    struct Case {
        const char *name;
        const TTestCertificate &certificate;
        std::vector<std::string> options;
    } cases[] = {
        {"the given authority", certs.Valid, {"--cacert", certs.CAFile}},
        {"no checks", certs.SelfSigned, {"--insecure"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Then([&](TServerConnection &connection) {
            TTlsServerSide tls(connection, c.certificate);
            if (!tls.Accept())
                return;
            server.Record(tls.ReadRequest());
            tls.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            tls.CloseNotify();
        });
        std::vector<std::string> args = {"--curl", "--tls"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("https://localhost:" + std::to_string(server.Port()) + "/s");
        const TRun printed = RunCli(args);
        EXPECT_EQ(printed.Exit, 0) << printed.Err;
        const auto [out, status] = RunShell(printed.Out);
        EXPECT_EQ(status, 0) << printed.Out;
        EXPECT_EQ(out.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << out;
        ASSERT_TRUE(server.WaitIdle());
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].rfind("GET /s HTTP/1.1\r\n", 0), 0u);
    }

    // An answer that never comes: curl gives up at the limit (its status 28).
    TLoopbackServer silent;
    silent.Then([](TServerConnection &connection) {
        connection.ReadRequest();
        connection.WaitForPeerClose();
    });
    const TRun printed =
        RunCli({"--curl", "--connect-timeout", "5", "--max-time", "0.3", silent.Url("/")});
    EXPECT_NE(printed.Out.find(" --connect-timeout 5 --max-time 0.3 "), std::string::npos)
        << printed.Out;
    EXPECT_EQ(RunShell(printed.Out).second, 28) << printed.Out;
}

// A typed URL and a Location go out with exactly the bytes that cannot stand
// in a request target percent-encoded; -v shows the line as sent, and the
// --curl line, run, sends the same line.
TEST(CliRequest, TargetsGoOutAsARequestLineMayHoldThem) {
    const std::string typed = "/a b/caf\xc3\xa9?q=\"<x>\"%41&t=\t";
    const std::string sent = "GET /a%20b/caf%C3%A9?q=%22%3Cx%3E%22%41&t=%09 HTTP/1.1";
    TLoopbackServer server;
    server.Serve(
        {"HTTP/1.1 302 Found\r\nLocation: /n w/\xc3\xbc\r\nContent-Length: 0\r\n\r\n", kEmptyOk},
        true);
    const TRun fetch = RunCli({"-L", "-v", server.Url(typed)});
    EXPECT_EQ(fetch.Exit, 0) << fetch.Err;
    ASSERT_TRUE(server.WaitIdle());
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), sent);
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /n%20w/%C3%BC HTTP/1.1");
    EXPECT_EQ(fetch.Err.rfind("> " + sent + "\n", 0), 0u) << fetch.Err;

    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    TLoopbackServer curled;
    curled.Serve({kEmptyOk});
    const TRun printed = RunCli({"--curl", curled.Url(typed + "#part two")});
    EXPECT_EQ(printed.Exit, 0) << printed.Err;
    EXPECT_EQ(RunShell(printed.Out).second, 0) << printed.Out;
    ASSERT_TRUE(curled.WaitIdle());
    ASSERT_EQ(curled.Requests().size(), 1u);
    EXPECT_EQ(curled.Requests()[0].substr(0, curled.Requests()[0].find("\r\n")), sent);
}

// -H 'Cookie: ...' and the cookies the client holds go out as one line, the
// -H pairs first, before the store has a cookie and after.
TEST(CliRequest, ACookieLineIsMergedWithTheStoresCookies) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nSet-Cookie: session=42; Path=/\r\nContent-Length: 0\r\n\r\n",
                  kEmptyOk},
                 true);
    const TRun run =
        RunCli({"-A", "t", "-H", "Cookie: a=b", "-H", "X-A: 1", server.Url("/one"), "/two"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    ASSERT_TRUE(server.WaitIdle());
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string rest = HostLine(server) + "Accept: text/html, */*\r\nUser-Agent: t\r\n\r\n";
    EXPECT_EQ(requests[0], "GET /one HTTP/1.1\r\nContent-Type: text/html\r\nCookie: a=b\r\n"
                           "X-A: 1\r\n" +
                               rest);
    EXPECT_EQ(requests[1], "GET /two HTTP/1.1\r\nContent-Type: text/html\r\n"
                           "Cookie: a=b; session=42\r\nX-A: 1\r\n" +
                               rest);
}
