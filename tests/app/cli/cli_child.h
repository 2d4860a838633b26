#pragma once
// zentrovel-cli as a child process whose output is collected while it runs.

#include "cli_exec.h"
#include "cli_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Which stream of the child is a pseudo-terminal (raw, so the bytes arrive
// as written); the others are pipes.
enum class ETerminal { None, Out, Err };

// zentrovel-cli as a child whose output is collected while it runs, so a
// test can act on what it has said so far.
class TCliChild {
public:
    // input goes to standard input, which is then closed.
    TCliChild(const std::vector<std::string> &args, const std::string &input = {},
              ETerminal terminal = ETerminal::None) {
        int in[2], out[2], err[2];
        int master = -1, slave = -1;
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        if (terminal != ETerminal::None) {
            termios raw{};
            ::cfmakeraw(&raw);
            if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
                ADD_FAILURE() << "no pseudo-terminal";
        }
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(in[0], 0);
            ::dup2(terminal == ETerminal::Out ? slave : out[1], 1);
            ::dup2(terminal == ETerminal::Err ? slave : err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], master, slave})
                if (fd >= 0)
                    ::close(fd);
            ExecCli(args);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (slave >= 0)
            ::close(slave);
        std::signal(SIGPIPE, SIG_IGN);
        // Small inputs fit in the pipe: written whole before the child reads.
        if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0)
            ADD_FAILURE() << "cannot feed standard input";
        ::close(in[1]);
        int outFd = out[0], errFd = err[0];
        if (terminal == ETerminal::Out) {
            ::close(outFd);
            outFd = master;
        } else if (terminal == ETerminal::Err) {
            ::close(errFd);
            errFd = master;
        }
        FReader = std::thread([this, outFd, errFd] { Collect(outFd, errFd); });
    }

    ~TCliChild() {
        if (FPid > 0 && FExit == kRunning)
            Wait();
    }

    // Wait until standard output or standard error holds text (bounded).
    bool WaitForOut(const std::string &text) { return WaitFor(FOut, text); }
    bool WaitForErr(const std::string &text) { return WaitFor(FErr, text); }

    void Signal(int signal) { ::kill(FPid, signal); }

    // The exit status once the child ended (-1 when it did not end normally
    // or not within the limit).
    int Wait() {
        {
            std::unique_lock lock(FMutex);
            if (!FChanged.wait_for(lock, kRunLimit, [&] { return FEnded; })) {
                ADD_FAILURE() << "zentrovel-cli did not finish within the limit";
                ::kill(FPid, SIGKILL);
            }
        }
        FReader.join();
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return FExit;
    }

    std::string Out() {
        std::lock_guard lock(FMutex);
        return FOut;
    }
    std::string Err() {
        std::lock_guard lock(FMutex);
        return FErr;
    }

private:
    static constexpr int kRunning = -2;

    bool WaitFor(const std::string &stream, const std::string &text) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, kRunLimit, [&] {
            return stream.find(text) != std::string::npos || FEnded;
        }) && stream.find(text) != std::string::npos;
    }

    void Collect(int out, int err) {
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int open = 2;
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[4096];
                // A pseudo-terminal whose other side has closed reads as EIO.
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                std::lock_guard lock(FMutex);
                if (n > 0) {
                    (i == 0 ? FOut : FErr).append(buf, static_cast<size_t>(n));
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
                FChanged.notify_all();
            }
        }
        std::lock_guard lock(FMutex);
        FEnded = true;
        FChanged.notify_all();
    }

    pid_t FPid = -1;
    int FExit = kRunning;
    std::thread FReader;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::string FOut, FErr;
    bool FEnded = false;
};
