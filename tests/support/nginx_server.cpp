/*
 * Runs a real nginx for a test, in a temporary folder that holds its configuration, documents and
 * log. The constructor fills the folder and calls Start, which picks a port, writes nginx.conf,
 * forks nginx and polls until it accepts connections. Setup problems such as a missing nginx or a
 * failed start are left as text in FError. The destructor stops the process before it deletes the
 * folder.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// How long nginx may take to start accepting, and to stop.
constexpr std::chrono::milliseconds kStartWait{10000};
constexpr std::chrono::milliseconds kStopWait{5000};
// A port picked as free can be taken by someone else before nginx binds it.
constexpr int kStartAttempts = 5;
constexpr std::chrono::milliseconds kPollStep{10};

// Returns 0 when no port can be had. The port is given up again before the return, because nginx
// has to bind it itself.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

void WriteFile(const std::filesystem::path &path, std::string_view content) {
    // Creates missing parent folders, so a file's path may name subfolders that do not exist yet.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}
} // namespace

const std::string &NginxPath() {
    // Searched once per process. The string lives on as a static, so Start can hand its c_str() to
    // the child.
    static const std::string path = [] {
        std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
        folders += ":/usr/sbin";
        size_t start = 0;
        // The <= lets the last folder be handled like the others. With "/usr/bin:/usr/sbin", 18
        // characters long, the first part ends at 8 and the second runs from 9 to 18; start then
        // becomes 19 and the loop ends.
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            if (!folder.empty()) {
                const std::string candidate = folder + "/nginx";
                if (::access(candidate.c_str(), X_OK) == 0)
                    return candidate;
            }
            start = end + 1;
        }
        return std::string();
    }();
    return path;
}

bool TNginxServer::Installed() {
    return !NginxPath().empty();
}

TNginxServer::TNginxServer(std::string_view serverDirectives,
                           const std::map<std::string, std::string> &files,
                           std::string_view httpDirectives)
    : FHttpDirectives(httpDirectives) {
    char folder[] = "/tmp/zentrovel-nginx-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        FError = "cannot create a temporary folder";
        return;
    }
    FPrefix = folder;
    // nginx may read the document root as another user when started by root.
    std::filesystem::permissions(
        FPrefix, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                     std::filesystem::perms::others_exec);
    std::filesystem::create_directories(FPrefix + "/html");
    // The configuration puts nginx's temporary folders below this one, so it has to exist before
    // the start.
    std::filesystem::create_directories(FPrefix + "/temp");
    // Paths are relative to the prefix, and the document root is html: "html/a.txt" is served as
    // /a.txt.
    for (const auto &[path, content] : files)
        WriteFile(FPrefix + "/" + path, content);
    if (!Installed()) {
        FError = "nginx is not installed (neither on PATH nor in /usr/sbin)";
        return;
    }
    // Each attempt picks a new port and writes the configuration afresh, so a port lost to another
    // process costs one attempt and not the test.
    for (int attempt = 0; attempt < kStartAttempts && !Start(serverDirectives); ++attempt) {
    }
}

TNginxServer::~TNginxServer() {
    // Must come first, as a running nginx still uses the files in the folder.
    Stop();
    if (!FPrefix.empty()) {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which matters
        // inside a destructor.
        std::filesystem::remove_all(FPrefix, ignored);
    }
}

std::string TNginxServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + std::string(path);
}

std::string TNginxServer::ErrorLog() const {
    std::ifstream in(FPrefix + "/error.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TNginxServer::Start(std::string_view serverDirectives) {
    FPort = FreeLoopbackPort();
    if (FPort == 0) {
        FError = "no free port on 127.0.0.1";
        return false;
    }
    // Directives that bring their own listen lines (ssl, [::1]) name the
    // port as @PORT@.
    std::string directives(serverDirectives);
    // Looked up before the configuration is built: a server block that names its own listen
    // address gets no default one.
    const bool ownListen = directives.find("listen ") != std::string::npos;
    for (size_t at; (at = directives.find("@PORT@")) != std::string::npos;)
        directives.replace(at, 6, std::to_string(FPort));
    std::ostringstream conf;
    // With daemon and master process off, the forked child is itself the process that serves, so
    // FPid is the right target for both the signals and waitpid. The relative paths are resolved
    // against the prefix given with -p.
    conf << "daemon off;\n"
            "master_process off;\n"
            "worker_processes 1;\n"
            "pid nginx.pid;\n"
            "error_log error.log warn;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log off;\n"
            "  types { text/html html; text/plain txt; }\n"
            "  default_type application/octet-stream;\n"
            "  client_body_temp_path temp/body;\n"
            "  proxy_temp_path temp/proxy;\n"
            "  fastcgi_temp_path temp/fastcgi;\n"
            "  uwsgi_temp_path temp/uwsgi;\n"
            "  scgi_temp_path temp/scgi;\n"
         << FHttpDirectives
         << "\n"
            "  server {\n";
    if (!ownListen)
        conf << "    listen 127.0.0.1:" << FPort << ";\n";
    conf << "    server_name localhost;\n"
            "    root html;\n"
         << directives
         << "\n"
            "  }\n"
            "}\n";
    WriteFile(FPrefix + "/nginx.conf", conf.str());

    const std::string prefix = FPrefix + "/";
    const std::string confPath = FPrefix + "/nginx.conf";
    const std::string earlyLog = FPrefix + "/error.log";
    // Taken before the fork so the child can tell whether its parent is still there.
    const pid_t parent = ::getpid();
    const char *program = NginxPath().c_str(); // found before the fork: the child only execs
    const pid_t pid = ::fork();
    if (pid < 0) {
        FError = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Goes down with the test process, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come. The child then
        // has a different parent and must leave by itself.
        if (::getppid() != parent)
            ::_exit(127);
        ::execl(program, program, "-p", prefix.c_str(), "-c", confPath.c_str(), "-e",
                earlyLog.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    FPid = pid;
    // nginx gives no signal when it is ready, so its port is tried until it
    // accepts, nginx exits, or the bounded wait ends.
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            // waitpid has already reaped the process, so its number may be reused; clearing it
            // keeps Stop from signalling a stranger.
            FPid = -1;
            FError = "nginx exited at start: " + ErrorLog();
            return false;
        }
        if (Accepts(FPort))
            return true;
        std::this_thread::sleep_for(kPollStep);
    }
    FError = "nginx did not accept connections: " + ErrorLog();
    // Ends and reaps the unresponsive process, so the next attempt does not leave it behind.
    Stop();
    return false;
}

void TNginxServer::Stop() {
    // Covers a process that was never started or is already reaped, so the destructor can call
    // this in any state.
    if (FPid <= 0)
        return;
    // SIGTERM is nginx's fast shutdown; SIGKILL when it does not go in time.
    ::kill(FPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    int status = 0;
    // Zero means the child is still running. Any other result ends the loop, and a successful one
    // has reaped the child.
    while (::waitpid(FPid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, &status, 0);
            // The wait after SIGKILL blocks until the child is reaped, so no zombie is left.
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    FPid = -1;
}
