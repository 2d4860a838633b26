#pragma once
// zentrovel-cli run as a process: with its output in pipes, or on
// pseudo-terminals as a person at a terminal sees it.

#include "cli_exec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// How long one run of the program may take before the test gives up on it.
inline constexpr std::chrono::seconds kRunLimit{30};

struct TRun {
    int Exit = -1; // exit status; -1 when the program did not end normally
    std::string Out;
    std::string Err;
};

namespace cli_run_detail {

// Reads fds[i] into sinks[i] until each is closed (a pipe's end) or reads
// as EIO (a pseudo-terminal whose other side has closed), or the limit
// passes; false then, with the child killed.
inline bool Collect(pid_t pid, std::vector<int> fds, std::vector<std::string *> sinks) {
    std::vector<pollfd> polls;
    for (int fd : fds)
        polls.push_back({fd, POLLIN, 0});
    size_t open = polls.size();
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(polls.data(), polls.size(), 100) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].fd < 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(polls[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(polls[i].fd);
                polls[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &p : polls)
        if (p.fd >= 0)
            ::close(p.fd);
    if (open == 0)
        return true;
    ADD_FAILURE() << "zentrovel-cli did not finish within the limit";
    ::kill(pid, SIGKILL);
    return false;
}

inline int ExitOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace cli_run_detail

// The program with input on standard input and both outputs in pipes.
inline TRun RunCli(const std::vector<std::string> &args, const std::string &input = {}) {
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
        ExecCli(args);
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
    cli_run_detail::Collect(pid, {out[0], err[0]}, {&run.Out, &run.Err});
    run.Exit = cli_run_detail::ExitOf(pid);
    return run;
}

// The program with standard output on a pseudo-terminal (raw, so the bytes
// arrive as written), and standard error on one of its own when errToo
// (else in a pipe).
inline TRun RunCliOnTerminals(const std::vector<std::string> &args, bool errToo = true) {
    termios raw{};
    ::cfmakeraw(&raw);
    int outMaster = -1, outSlave = -1, errRead = -1, errWrite = -1;
    if (::openpty(&outMaster, &outSlave, nullptr, &raw, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    if (errToo) {
        if (::openpty(&errRead, &errWrite, nullptr, &raw, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return {};
        }
    } else {
        int err[2];
        if (::pipe(err) != 0)
            return {};
        errRead = err[0];
        errWrite = err[1];
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outSlave, 1);
        ::dup2(errWrite, 2);
        for (int fd : {outMaster, outSlave, errRead, errWrite})
            ::close(fd);
        ExecCli(args);
    }
    ::close(outSlave);
    ::close(errWrite);
    TRun run;
    cli_run_detail::Collect(pid, {outMaster, errRead}, {&run.Out, &run.Err});
    run.Exit = cli_run_detail::ExitOf(pid);
    return run;
}

// The complete lines of text, without their line feeds.
inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// What the program wrote on its standard output, a pseudo-terminal.
inline std::string RunCliOnTerminal(const std::vector<std::string> &args) {
    return RunCliOnTerminals(args, false).Out;
}
