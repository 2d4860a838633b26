// The window's command line: read by itself, and the program run with it.

#include "app/qt/window_options.h"

#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

TEST(WindowOptions, ReadsTlsAndOneUrl) {
    struct Case {
        const char *name;
        QStringList args;
        bool tls;
        std::optional<QString> url;
    } cases[] = {
        {"nothing", {}, false, std::nullopt},
        {"a URL", {"http://a/"}, false, QString("http://a/")},
        {"--tls after the URL", {"http://a/", "--tls"}, true, QString("http://a/")},
        {"-- ends the options", {"--tls", "--", "--tls"}, true, QString("--tls")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TWindowOptions options = ParseWindowArguments(c.args);
        EXPECT_EQ(options.Tls, c.tls);
        EXPECT_EQ(options.Url, c.url);
    }
    EXPECT_TRUE(AsksForWindowHelp({"http://a/", "--help"}));
    EXPECT_TRUE(AsksForWindowHelp({"-h"}));
    EXPECT_FALSE(AsksForWindowHelp({"--", "--help"}));
    EXPECT_FALSE(AsksForWindowHelp({"--tls", "http://a/"}));

    struct Bad {
        QStringList args;
        const char *reason;
    } bad[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"http://a/", "-x"}, "unknown option '-x'"},
        {{"http://a/", "http://b/"}, "give at most one URL"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.reason);
        try {
            ParseWindowArguments(b.args);
            ADD_FAILURE() << "no usage error";
        } catch (const EWindowUsageError &e) {
            EXPECT_EQ(e.Message(), b.reason);
        }
    }
}

namespace {

struct TProgramRun {
    int Exit = -1;
    std::string Out; // standard output, and standard error after it
};

// The window program run by the shell with args (each quoted), standard
// error after standard output.
TProgramRun RunWindow(const std::string &environment, const std::string &args) {
    const std::string command = environment + " " ZENTROVEL_WINDOW_PROGRAM " " + args + " 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    TProgramRun run;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        run.Out.append(buf, n);
    const int status = ::pclose(pipe);
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// --help answers without a display; an unknown option is a usage error
// before any window; a URL and --tls still open the window and fetch.
TEST(WindowProgram, HelpUsageErrorsAndAUrl) {
    const TProgramRun help = RunWindow("env -u DISPLAY -u WAYLAND_DISPLAY", "--help");
    EXPECT_EQ(help.Exit, 0);
    EXPECT_EQ(help.Out.rfind("usage: zentrovel [--tls] [URL]\n", 0), 0u) << help.Out;

    const TProgramRun unknown = RunWindow("QT_QPA_PLATFORM=offscreen", "--bogus");
    EXPECT_EQ(unknown.Exit, 2);
    // (Qt may say something about its environment first.)
    EXPECT_NE(unknown.Out.find("zentrovel: unknown option '--bogus'\nusage: zentrovel "),
              std::string::npos)
        << unknown.Out;

    // The screenshot mode fetches the URL box's address and ends.
    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
    const std::string shot = ::testing::TempDir() + "zentrovel-window-options.png";
    const TProgramRun url = RunWindow("QT_QPA_PLATFORM=offscreen ZENTROVEL_SCREENSHOT=" + shot,
                                      "--tls '" + server.Url("/w") + "'");
    EXPECT_EQ(url.Exit, 0) << url.Out;
    ASSERT_TRUE(server.WaitIdle());
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET /w HTTP/1.1\r\n", 0), 0u);
    std::remove(shot.c_str());
}
