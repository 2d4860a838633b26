// zentrovel-cli run as a process against scripted servers on 127.0.0.1.

#include "support/failing_ports.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long one run of the program may take before the test gives up on it.
constexpr std::chrono::seconds kRunLimit{20};

struct TRun {
    int Exit = -1; // exit status; -1 when the program did not end normally
    std::string Out;
    std::string Err;
};

TRun RunCli(const std::vector<std::string> &args, const std::string &input = {}) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        std::vector<char *> argv{const_cast<char *>(ZENTROVEL_CLI)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ZENTROVEL_CLI, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The input is small: it fits in the pipe, so writing it all first
    // cannot block on a program that is not reading yet.
    std::signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0)
        ADD_FAILURE() << "cannot feed standard input";
    ::close(in[1]);

    TRun run;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sinks[2] = {&run.Out, &run.Err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (open > 0) {
        ADD_FAILURE() << "zentrovel-cli did not finish within the limit";
        ::kill(pid, SIGKILL);
        for (pollfd &p : fds)
            if (p.fd >= 0)
                ::close(p.fd);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const char *const kUsageStart = "usage: zentrovel-cli ";

// Runs the program with its standard output on a pseudo-terminal (raw, so
// the bytes arrive as written) and returns what it wrote there.
std::string RunCliOnTerminal(const std::vector<std::string> &args) {
    int master = -1, slave = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(slave, 1);
        ::close(master);
        ::close(slave);
        std::vector<char *> argv{const_cast<char *>(ZENTROVEL_CLI)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ZENTROVEL_CLI, argv.data());
        ::_exit(127);
    }
    ::close(slave);
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    pollfd fd{master, POLLIN, 0};
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        char buf[4096];
        // A pseudo-terminal whose other side has closed reads as EIO: the
        // program has ended (or closed its output, and ends now).
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            ended = true;
        else
            out.append(buf, static_cast<size_t>(n));
    }
    ::close(master);
    if (!ended) {
        ADD_FAILURE() << "zentrovel-cli did not finish within the limit";
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

} // namespace

TEST(CliProcess, OneUrlPrintsTheTextAreaLines) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nServer: loop\r\nContent-Length: 3\r\n\r\nabc"});
    TRun run = RunCli({server.Url("/x")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, "Server: loop\nContent-Length: 3\nHTTP/1.1 200 OK\n");
    EXPECT_EQ(run.Err, "");
    ASSERT_TRUE(server.WaitIdle());
    EXPECT_NE(server.Requests().at(0).find(
                  "\r\nUser-Agent: Googlebot/2.1 (http://www.google.com/bot.html)\r\n"),
              std::string::npos);
}

TEST(CliProcess, RefusedAnswersAndFailuresExitWithOne) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"});
    TRun refused = RunCli({server.Url("/missing")});
    EXPECT_EQ(refused.Exit, 1);
    EXPECT_EQ(refused.Out, "HTTP/1.1 404 Not Found\n404\n");

    TRefusingPort refusing;
    TRun failed = RunCli({refusing.Url()});
    EXPECT_EQ(failed.Exit, 1);
    EXPECT_EQ(failed.Out, "Socket Error # 10061\nConnection refused.\n");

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
    struct Case {
        std::vector<std::string> args;
        const char *reason;
    } cases[] = {
        {{}, "zentrovel-cli: no URL given\n"},
        {{"-q", "http://127.0.0.1/"}, "zentrovel-cli: unknown option '-q'\n"},
        {{"-a", "8", "http://127.0.0.1/"},
         "zentrovel-cli: agent preset '8' is not a number from 0 to 7\n"},
        {{"--urls", "/nonexistent/zentrovel-urls"},
         "zentrovel-cli: cannot read '/nonexistent/zentrovel-urls': No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        TRun run = RunCli(c.args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err.substr(0, run.Err.find('\n') + 1), c.reason);
    }
    EXPECT_NE(RunCli({}).Err.find(std::string("\n") + kUsageStart), std::string::npos);
}

TEST(CliProcess, HelpAndAgentList) {
    TRun help = RunCli({"--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_EQ(help.Out.rfind(kUsageStart, 0), 0u);
    TRun list = RunCli({"--list-agents"});
    EXPECT_EQ(list.Exit, 0);
    EXPECT_NE(list.Out.find("5  Googlebot/2.1 (http://www.google.com/bot.html)\n"),
              std::string::npos);
    EXPECT_NE(list.Out.find("7  Wget/1.12 (linux-gnu)\n"), std::string::npos);
}

// Several URLs are one window session: a cookie set by the first answer is
// sent with the second request, a URL without a host goes to the last host,
// and all of it runs on one kept connection.
TEST(CliProcess, SeveralUrlsShareCookiesAddressAndConnection) {
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nSet-Cookie: session=42; Path=/\r\nContent-Length: 0\r\n\r\n",
                  "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
                  "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz"},
                 true);
    TRun run = RunCli({"-a", "7", server.Url("/one"), "/two", "--urls", "-"}, "\n  /three\n\n");

    EXPECT_EQ(run.Exit, 1) << "the 404 is a failed fetch";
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
    EXPECT_NE(requests[1].find("\r\nCookie: session=42\r\n"), std::string::npos) << requests[1];
    EXPECT_NE(requests[2].find("\r\nUser-Agent: Wget/1.12 (linux-gnu)\r\n"), std::string::npos);
}

// A server's control bytes are shown as hex on a terminal and passed on
// exactly into a pipe.
TEST(CliProcess, ControlBytesAreShownOnATerminalAndExactInAPipe) {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nX-Evil: \x1b]0;owned\x07\x1b[2Jgone\tx\r\nContent-Length: 0\r\n\r\n";
    {
        TLoopbackServer server;
        server.Serve({answer});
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
    EXPECT_EQ(run.Out, "Content-Length: 0\nHTTP/1.1 200 OK\n");
    // The client closes before its first connect, even with nothing open.
    EXPECT_EQ(run.Err, "Disconnecting.\nDisconnected.\nConnecting to 127.0.0.1.\nConnected.\n");
    ASSERT_TRUE(server.WaitIdle());
    EXPECT_EQ(server.Requests().at(0).find("User-Agent"), std::string::npos);
}

// The body is read to its end and dropped as it comes: a body far larger
// than the program's memory limit below must not raise its peak size.
TEST(CliProcess, AHugeBodyCostsNoMemory) {
    constexpr int64_t kBlock = int64_t{1} << 20;
    constexpr int kBlocks = 512;
    constexpr long kPeakLimitKiB = 160 * 1024;
    TLoopbackServer server;
    server.Then([&](TServerConnection &c) {
        server.Record(c.ReadRequest());
        const std::string block(kBlock, 'b');
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBlock * kBlocks) +
               "\r\n\r\n");
        for (int i = 0; i < kBlocks && c.Send(block); ++i) {
        }
    });
    TRun run = RunCli({server.Url("/huge")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, "Content-Length: 536870912\nHTTP/1.1 200 OK\n");
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, kPeakLimitKiB) << "peak of the largest child, in KiB";
}
