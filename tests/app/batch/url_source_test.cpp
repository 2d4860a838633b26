#include "app/batch/url_source.h"

#include "support/list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::string> Given(TUrlSource &source) {
    std::vector<std::string> urls;
    for (TListUrl url; source.Next(url);)
        urls.push_back(url.Given);
    return urls;
}

} // namespace

// Each URL as the one client of a serial run goes through the list: a URL
// without a host takes the host, scheme and a non-standard port of the one
// before, and its path is merged with that one's directory.
TEST(UrlResolver, ResolvesAsOneClientWouldMove) {
    struct Step {
        const char *given;
        const char *url;
        const char *host;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"absolute URLs",
         {{"http://A.example/x", "http://A.example:80/x", "a.example:80"},
          {"https://u:p@b.example/y?q", "https://u:p@b.example:443/y?q", "b.example:443"}}},
        // The client keeps a non-standard port for a URL that names none,
        // even on another host.
        {"a non-standard port stays",
         {{"http://a:8080/x", "http://a:8080/x", "a:8080"},
          {"https://b/y", "https://b:8080/y", "b:8080"}}},
        {"path and query against the last host",
         {{"http://h:8080/dir/page", "http://h:8080/dir/page", "h:8080"},
          {"/top?x=1", "http://h:8080/top?x=1", "h:8080"},
          {"leaf", "http://h:8080/leaf", "h:8080"}}},
        {"relative to the last directory",
         {{"http://h/a/b/c", "http://h:80/a/b/c", "h:80"},
          {"d/e", "http://h:80/a/b/d/e", "h:80"},
          {"f", "http://h:80/a/b/d/f", "h:80"}}},
        {"a standard port follows the scheme",
         {{"https://h/s", "https://h:443/s", "h:443"}, {"/t", "http://h:80/t", "h:80"}}},
        {"nothing to resolve against", {{"/alone", "/alone", ":80"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TUrlResolver resolver;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.given);
            const TListUrl url = resolver.Resolve(step.given);
            EXPECT_EQ(url.Given, step.given);
            EXPECT_EQ(url.Url, step.url);
            EXPECT_EQ(url.HostKey, step.host);
        }
    }
}

// Seeded with a client's current address (the window's last fetch), a URL
// without a host goes where that client's next fetch would send it.
TEST(UrlResolver, StartsFromAClientsCurrentAddress) {
    const TIdURI current("http://h:8080/dir/page?x=1");
    EXPECT_EQ(TUrlResolver(current).Resolve("leaf").Url, "http://h:8080/dir/leaf");
    EXPECT_EQ(TUrlResolver(current).Resolve("/top").Url, "http://h:8080/top");
    EXPECT_EQ(TUrlResolver(TIdURI()).Resolve("/alone").Url, "/alone");
}

// Command-line URLs come first, then each list in turn, read as asked:
// blanks around a URL dropped, empty lines and comments ('#' first) skipped,
// a last line without a line feed kept. Lists that are files are counted
// ahead.
TEST(UrlSource, CommandLineThenListsInOrder) {
    TListFile first("# the a site\nhttp://a/1\r\n\r\n  http://a/2 \n\t\n  #http://a/3\n#");
    TListFile second("http://b/3\nhttp://b/4");
    TListFile empty("");
    TUrlSource source;
    std::string error;
    ASSERT_TRUE(source.Open({"http://c/0"}, {first.Name(), empty.Name(), second.Name()}, error))
        << error;
    EXPECT_EQ(source.Count(), 5u);
    EXPECT_TRUE(source.Several());
    EXPECT_EQ(Given(source), (std::vector<std::string>{"http://c/0", "http://a/1", "http://a/2",
                                                       "http://b/3", "http://b/4"}));
    EXPECT_EQ(source.ReadError(), "");

    TUrlSource one;
    ASSERT_TRUE(one.Open({}, {second.Name(), empty.Name()}, error));
    EXPECT_TRUE(one.Several());
    TUrlSource single;
    ASSERT_TRUE(single.Open({"http://x/"}, {empty.Name()}, error));
    EXPECT_FALSE(single.Several());
    EXPECT_EQ(Given(single), (std::vector<std::string>{"http://x/"}));

    TUrlSource missing;
    EXPECT_FALSE(missing.Open({}, {"/nonexistent/zentrovel-list"}, error));
    EXPECT_EQ(error, "cannot read '/nonexistent/zentrovel-list': No such file or directory");
}

// A list on a pipe is read as it comes and cannot be counted; a wake ends
// a wait for more.
TEST(UrlSource, PipeIsReadAsItComesAndAWakeEndsTheWait) {
    int list[2], wake[2];
    ASSERT_EQ(::pipe(list), 0);
    ASSERT_EQ(::pipe(wake), 0);
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(list[0], STDIN_FILENO);
    {
        TUrlSource source;
        std::string error;
        ASSERT_TRUE(source.Open({}, {"-"}, error));
        source.SetWakeFd(wake[0]);
        EXPECT_EQ(source.Count(), std::nullopt);
        const std::string lines = "http://a/1\nhttp://a/2\n";
        ASSERT_EQ(::write(list[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        TListUrl url;
        ASSERT_TRUE(source.Next(url));
        EXPECT_EQ(url.Given, "http://a/1");
        ASSERT_TRUE(source.Next(url));
        EXPECT_EQ(url.Given, "http://a/2");
        // The writer is still there: without the wake this would wait.
        ASSERT_EQ(::write(wake[1], "x", 1), 1);
        EXPECT_FALSE(source.Next(url));
    }
    ::dup2(saved, STDIN_FILENO);
    for (int fd : {saved, list[0], list[1], wake[0], wake[1]})
        ::close(fd);
}
