// The curl line handed to someone else: quoted so a POSIX shell gives back
// every byte, and sending the request lines the fetch sends.

#include "app/inspect/curl_command.h"

#include "app/fetch/fetch_command.h"
#include "app/inspect/shell_run.h"
#include "http/http_client.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

// The lines of a request head, order aside.
std::vector<std::string> SortedLines(const std::string &head) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2)
        if (end > start)
            lines.push_back(head.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Options with some settings changed and the rest at their defaults (a
// designated initializer that leaves members out draws g++'s warning).
template <class Set> TCurlOptions Options(Set set) {
    TCurlOptions options;
    set(options);
    return options;
}

} // namespace

TEST(ShellQuote, EveryByteComesBackThroughTheShell) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    for (const std::string &text :
         {std::string(), std::string("'"), std::string("it's $HOME `id` \\ \"q\" !x"),
          std::string("a\nb\r\tc"), all}) {
        SCOPED_TRACE(text.substr(0, 20));
        auto [out, status] = RunShell("printf %s " + ShellQuote(text));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, text);
    }
}

// The command run by the shell sends what the fetch sends: the same
// request line and header lines, order aside.
TEST(CurlCommand, SendsTheSameRequestLinesAsTheFetch) {
    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    struct Case {
        const char *name;
        std::string agent;
        std::string path;
    } cases[] = {
        {"a crawler", "Googlebot/2.1 (http://www.google.com/bot.html)", "/page"},
        {"quotes and shell words", "it's \"$HOME\" `id` $(id) \\ ; & | * ! caf\xc3\xa9",
         "/q?a='1'&b=$(x)&c=[1]{2}"},
        {"no agent", "", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        TLoopbackServer server;
        server.Serve({answer});
        server.Serve({answer});
        TIdHTTP http;
        ApplyWindowSettings(http);
        ASSERT_TRUE(GetHTML(http, server.Url(c.path), c.agent).Accepted);
        http.CloseConnection();

        TIdHTTP settings;
        ApplyWindowSettings(settings);
        auto [out, status] = RunShell(CurlCommand(settings, server.Url(c.path), c.agent));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << out;
        ASSERT_TRUE(server.WaitIdle());
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(SortedLines(requests[1]), SortedLines(requests[0]));
    }
}

TEST(CurlCommand, FollowingAndCredentialsInTheLine) {
    TIdHTTP http;
    ApplyWindowSettings(http);
    TCurlOptions follow;
    follow.Follow = true;
    follow.MaxRedirects = 3;
    const std::string line = CurlCommand(http, "http://127.0.0.1/", "a", follow);
    EXPECT_NE(line.find(" --location --max-redirs 3 "), std::string::npos) << line;
    EXPECT_EQ(line.rfind("curl ", 0), 0u);
    EXPECT_NE(line.find(" -sS -D - -o /dev/null"), std::string::npos);

    http.Request().BasicAuthentication = true;
    http.Request().Username = "user";
    http.Request().Password = "secret";
    EXPECT_NE(CurlCommand(http, "http://127.0.0.1/", "a").find("-H 'Authorization: Basic ****'"),
              std::string::npos);
    TCurlOptions secrets;
    secrets.ShowSecrets = true;
    EXPECT_NE(CurlCommand(http, "http://127.0.0.1/", "a", secrets)
                  .find("-H 'Authorization: Basic dXNlcjpzZWNyZXQ='"),
              std::string::npos);
}

// The transport's settings go along, so curl fails and succeeds where the
// fetch does.
TEST(CurlCommand, TransportSettingsInTheLine) {
    TIdHTTP http;
    ApplyWindowSettings(http);
    struct Case {
        const char *name;
        TCurlOptions options;
        const char *part;
    } cases[] = {
        {"trusted certificates", Options([](TCurlOptions &o) { o.CAFile = "/tmp/a b'c.pem"; }),
         " --cacert '/tmp/a b'\\''c.pem' "},
        {"no checks", Options([](TCurlOptions &o) { o.Insecure = true; }), " --insecure "},
        {"whole seconds", Options([](TCurlOptions &o) {
             o.ConnectTimeoutMs = 2000;
             o.MaxTimeMs = 30000;
         }),
         " --connect-timeout 2 --max-time 30 "},
        {"parts of a second", Options([](TCurlOptions &o) {
             o.ConnectTimeoutMs = 250;
             o.MaxTimeMs = 1001;
         }),
         " --connect-timeout 0.25 --max-time 1.001 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = CurlCommand(http, "https://127.0.0.1/", "a", c.options);
        EXPECT_NE(line.find(c.part), std::string::npos) << line;
    }
    const std::string plain = CurlCommand(http, "https://127.0.0.1/", "a");
    for (const char *option : {"--cacert", "--insecure", "--connect-timeout", "--max-time"})
        EXPECT_EQ(plain.find(option), std::string::npos) << plain;
}

// The URL's target as the client sends it; what comes before it as written,
// and no fragment, which no request carries.
TEST(CurlCommand, TheTargetAsItIsSent) {
    TIdHTTP http;
    ApplyWindowSettings(http);
    struct Case {
        const char *url;
        const char *shown;
    } cases[] = {
        {"http://127.0.0.1:8080/a b/caf\xc3\xa9?q=<\"%41\">",
         "'http://127.0.0.1:8080/a%20b/caf%C3%A9?q=%3C%22%41%22%3E'"},
        {"https://u:p@[::1]:8443?x y#frag ment", "'https://u:p@[::1]:8443?x%20y'"},
        {"http://h", "'http://h'"},
        {"/no host yet", "'/no%20host%20yet'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_TRUE(CurlCommand(http, c.url, "a").ends_with(std::string(" ") + c.shown));
    }
}
