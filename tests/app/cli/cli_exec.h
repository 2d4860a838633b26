#pragma once
// Becoming zentrovel-cli in a forked child of a test.

#include <string>
#include <vector>

#include <unistd.h>

// In a forked child: becomes the program with args; never returns.
[[noreturn]] inline void ExecCli(const std::vector<std::string> &args) {
    std::vector<char *> argv{const_cast<char *>(ZENTROVEL_CLI)};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(ZENTROVEL_CLI, argv.data());
    ::_exit(127);
}
