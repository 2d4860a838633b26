#pragma once
// The Debian nginx (/usr/sbin/nginx) run for one test: its own prefix in a
// temporary folder, a generated configuration listening on a free port of
// 127.0.0.1, and files the test puts under its document root. The server is
// stopped by its process id when the fixture goes, also when the test fails,
// and the test process takes it down with itself if it dies.

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>

// The nginx program: the first on PATH, else Debian's /usr/sbin/nginx (a
// PATH without the sbin folders is common for non-root users); "" when
// neither exists.
const std::string &NginxPath();

class TNginxServer {
public:
    // serverDirectives go inside the generated "server { }" block (locations,
    // add_header and the rest); "@PORT@" in them stands for the port, and
    // listen lines of their own replace the plain one on 127.0.0.1; files maps paths under the
    // prefix (such as "html/index.html" or "htpasswd") to their content.
    // httpDirectives go in the "http { }" block before the server (map and
    // the like).
    TNginxServer(std::string_view serverDirectives,
                 const std::map<std::string, std::string> &files = {},
                 std::string_view httpDirectives = {});
    ~TNginxServer();
    TNginxServer(const TNginxServer &) = delete;
    TNginxServer &operator=(const TNginxServer &) = delete;

    // Whether nginx runs and accepts connections; Error() says why not.
    bool Started() const { return FPid > 0; }
    const std::string &Error() const { return FError; }
    // Whether the nginx program is installed at all.
    static bool Installed();

    int Port() const { return FPort; }
    std::string Url(std::string_view path = "/") const;
    // The temporary prefix; the document root is Prefix() + "/html".
    const std::string &Prefix() const { return FPrefix; }

private:
    bool Start(std::string_view serverDirectives);
    std::string FHttpDirectives;
    void Stop();
    std::string ErrorLog() const;

    std::string FPrefix; // owned temporary folder, removed with the fixture
    int FPort = 0;
    pid_t FPid = -1; // the nginx process; -1 when none runs
    std::string FError;
};
