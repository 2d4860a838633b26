#pragma once
// A POSIX shell script run from a test, as a person would paste it into a
// terminal: its standard output and exit status. It stops at its first
// failing line.

#include "app/inspect/curl_command.h"

#include <cstdio>
#include <string>
#include <utility>

#include <sys/wait.h>

inline std::pair<std::string, int> RunShell(const std::string &script) {
    FILE *pipe = ::popen(("sh -ec " + ShellQuote(script)).c_str(), "r");
    if (pipe == nullptr)
        return {"", -1};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Whether curl is installed, for the tests that run the commands made for it.
inline bool HaveCurl() {
    return RunShell("command -v curl >/dev/null").second == 0;
}
