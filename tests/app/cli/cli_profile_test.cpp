// The request lines zentrovel-cli sends for an agent, as a scripted server
// on 127.0.0.1 receives them, byte for byte.

#include "app/agents/agent_catalogue.h"
#include "app/agents/chrome_brands.h"
#include "app/agents/request_profiles.h"
#include "cli_run.h"
#include "support/list_file.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The Content-Length of 2 matches the two bytes of "ok", so a client can tell where the body ends
// without waiting for the connection to close.
const char *const kOkAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A name the catalogue lacks gives an empty text, not a failure here, so a renamed agent shows up
// in the comparisons that use its text.
std::string CatalogueText(std::string_view name) {
    const TAgentEntry *entry = FindAgent(BuiltInAgentCatalogue(), name);
    return entry != nullptr ? entry->Text : "";
}

// The request head the server received for one run with these arguments
// and the URL's path "/p"; the run must succeed.
std::string HeadSent(std::vector<std::string> args) {
    TLoopbackServer server;
    server.Serve({kOkAnswer});
    // Callers pass options only, since the URL is appended last. The vector is taken by value, so
    // the caller's copy keeps its contents.
    args.push_back(server.Url("/p"));
    const TRun run = RunCli(args);
    // EXPECT is used in this helper because gtest's ASSERT macros return void, which a function
    // returning a string can't do.
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(server.WaitIdle());
    const std::vector<std::string> requests = server.Requests();
    if (requests.size() != 1) {
        // The empty result can't equal anything Head builds, as that starts with the request line,
        // so the caller's comparison fails too and not only this check.
        ADD_FAILURE() << requests.size() << " requests";
        return "";
    }
    // The port is the only part the test cannot know in advance.
    std::string head = requests[0];
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    for (size_t at = head.find(host); at != std::string::npos; at = head.find(host))
        head.replace(at, host.size(), "HOST");
    return head;
}

std::string Head(const std::vector<std::string> &lines) {
    std::string head = "GET /p HTTP/1.1\r\n";
    for (const std::string &line : lines)
        head += line + "\r\n";
    return head + "\r\n";
}

const char *const kChromeAcceptLine =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
    "image/apng,*/*;q=0.8,application/signed-exchange;v=b3;q=0.7";

// Only the brand list, the mobile flag, the platform and the agent vary between Chromium clients
// here; the other lines and the order are shared. The platform has to arrive with its own double
// quotes, as they are part of the header value, while the mobile flag is a bare ?0 or ?1.
std::vector<std::string> ChromeLines(const std::string &brands, const char *mobile,
                                     const char *platform, const std::string &agent) {
    return {"Host: HOST",
            "Connection: keep-alive",
            "sec-ch-ua: " + brands,
            std::string("sec-ch-ua-mobile: ") + mobile,
            std::string("sec-ch-ua-platform: ") + platform,
            "Upgrade-Insecure-Requests: 1",
            "User-Agent: " + agent,
            kChromeAcceptLine,
            "Sec-Fetch-Site: none",
            "Sec-Fetch-Mode: navigate",
            "Sec-Fetch-User: ?1",
            "Sec-Fetch-Dest: document",
            "Accept-Encoding: gzip, deflate, br, zstd",
            "Accept-Language: en-US,en;q=0.9"};
}

// The lists of real browsers' versions are checked with ChromeBrandList;
// here a catalogue agent's list has to follow its text's version.
std::string Brands(const char *brand, const std::string &major) {
    // The arguments swap places: the brand comes first here, the major version first in
    // ChromeBrandList.
    return ChromeBrandList(major, brand);
}

// Safari's navigation: no client hints and no Sec-Fetch-User, no zstd.
std::vector<std::string> SafariLines(const std::string &agent) {
    // The Mac and iPhone rows share these lines and differ only in the agent text. Connection
    // comes last here, where ChromeLines has it right after Host.
    return {"Host: HOST",
            "Sec-Fetch-Dest: document",
            "User-Agent: " + agent,
            "Upgrade-Insecure-Requests: 1",
            "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
            "Sec-Fetch-Site: none",
            "Sec-Fetch-Mode: navigate",
            "Accept-Language: en-US,en;q=0.9",
            "Priority: u=0, i",
            "Accept-Encoding: gzip, deflate, br",
            "Connection: keep-alive"};
}

// The major version a Chrome text carries, read by hand from the text.
std::string MajorOf(const std::string &text) {
    const size_t at = text.find("Chrome/") + 7;
    return text.substr(at, text.find('.', at) - at);
}

// Runs the client once per row with -a and compares the full head. The agent texts are read from
// the catalogue, so a new browser version there needs no edit here, while the other lines are
// written out and pin each client's order and spelling.
TEST(CliProfiles, CatalogueAgentsSendTheirClientsLinesInOrder) {
    const std::string windows = CatalogueText("chrome-windows");
    const std::string android = CatalogueText("chrome-android");
    const std::string edge = CatalogueText("edge-windows");
    const std::string firefox = CatalogueText("firefox-windows");
    const std::string googlebot = CatalogueText("googlebot-smartphone");
    const std::string curl = CatalogueText("curl");
    const std::string wget = CatalogueText("wget");
    const std::string requests = CatalogueText("python-requests");
    const std::string safari = CatalogueText("safari-mac");
    const std::string iphone = CatalogueText("safari-iphone");
    const std::string bingbot = CatalogueText("bingbot");
    const std::string applebot = CatalogueText("applebot");
    const std::string yandexbot = CatalogueText("yandexbot");
    const std::string gptbot = CatalogueText("gptbot");
    const std::string claudebot = CatalogueText("claudebot");
    const std::string preview = CatalogueText("facebookexternalhit");
    const char *const kHtmlAccept =
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    struct TCase {
        // Serves twice: as the value for -a, and as the key by which the coverage loop below finds
        // the profile this row exercises.
        const char *Agent;
        std::vector<std::string> Lines;
    };
    // Order and letter case are part of each expectation: wget, for one, sends its agent before
    // Host and writes "Keep-Alive" with capitals.
    const std::vector<TCase> cases = {
        {"chrome-windows",
         ChromeLines(Brands("Google Chrome", MajorOf(windows)), "?0", "\"Windows\"", windows)},
        {"chrome-android",
         ChromeLines(Brands("Google Chrome", MajorOf(android)), "?1", "\"Android\"", android)},
        {"edge-windows",
         ChromeLines(Brands("Microsoft Edge", MajorOf(edge)), "?0", "\"Windows\"", edge)},
        {"firefox-windows",
         {"Host: HOST", "User-Agent: " + firefox,
          "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
          "Accept-Language: en-US,en;q=0.5", "Accept-Encoding: gzip, deflate, br, zstd",
          "Connection: keep-alive", "Upgrade-Insecure-Requests: 1", "Sec-Fetch-Dest: document",
          "Sec-Fetch-Mode: navigate", "Sec-Fetch-Site: none", "Sec-Fetch-User: ?1",
          "Priority: u=0, i"}},
        {"googlebot-smartphone",
         {"Host: HOST", "Connection: keep-alive",
          "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
          "From: googlebot(at)googlebot.com", "User-Agent: " + googlebot,
          "Accept-Encoding: gzip, deflate, br"}},
        {"curl", {"Host: HOST", "User-Agent: " + curl, "Accept: */*"}},
        {"wget",
         {"User-Agent: " + wget, "Accept: */*", "Accept-Encoding: identity", "Host: HOST",
          "Connection: Keep-Alive"}},
        {"python-requests",
         {"Host: HOST", "User-Agent: " + requests, "Accept-Encoding: gzip, deflate", "Accept: */*",
          "Connection: keep-alive"}},
        {"safari-mac", SafariLines(safari)},
        {"safari-iphone", SafariLines(iphone)},
        {"bingbot",
         {"Host: HOST", "Accept: */*", "From: bingbot(at)microsoft.com", "User-Agent: " + bingbot,
          "Accept-Encoding: gzip, deflate, br", "Connection: keep-alive"}},
        {"applebot",
         {"Host: HOST", kHtmlAccept, "Accept-Encoding: gzip, deflate, br",
          "Accept-Language: en-US,en;q=0.9", "User-Agent: " + applebot, "Connection: keep-alive"}},
        {"yandexbot",
         {"Host: HOST", "User-Agent: " + yandexbot, "Accept: */*",
          "Accept-Encoding: gzip, deflate, br", "From: support@search.yandex.ru",
          "Connection: keep-alive"}},
        {"gptbot",
         {"Host: HOST", "User-Agent: " + gptbot, kHtmlAccept, "Accept-Encoding: gzip, deflate, br",
          "Connection: keep-alive"}},
        {"claudebot",
         {"Host: HOST", "User-Agent: " + claudebot, "Accept: */*",
          "Accept-Encoding: gzip, deflate, br", "Connection: keep-alive"}},
        {"facebookexternalhit",
         {"Host: HOST", "User-Agent: " + preview, "Accept: */*", "Accept-Encoding: gzip, deflate",
          "Connection: keep-alive"}},
    };
    for (const TCase &c : cases) {
        // Names the row in a failure message, also for the checks inside HeadSent, which look the
        // same for each row.
        SCOPED_TRACE(c.Agent);
        EXPECT_EQ(HeadSent({"-a", c.Agent}), Head(c.Lines));
    }

    // A profile shipped without a row here would go out unchecked; "plain"
    // has the test of the client's own lines.
    for (const TRequestProfile &profile : BuiltInRequestProfiles()) {
        bool checked = profile.Name == kPlainProfile;
        for (const TCase &c : cases) {
            // A row counts for the profile its catalogue entry names, not for its own name, so one
            // row is enough for a profile that several agents share. A name missing from the
            // catalogue covers nothing.
            const TAgentEntry *entry = FindAgent(BuiltInAgentCatalogue(), c.Agent);
            checked = checked || (entry != nullptr && entry->Profile == profile.Name);
        }
        EXPECT_TRUE(checked) << "no row sends profile " << profile.Name;
    }
}

TEST(CliProfiles, HeaderLinesReplaceInPlaceOrJoinAtTheEnd) {
    const std::string curl = CatalogueText("curl");
    EXPECT_EQ(HeadSent({"-a", "curl", "-H", "accept: text/html", "-H", "X-Extra: 1"}),
              Head({"Host: HOST", "User-Agent: " + curl, "accept: text/html", "X-Extra: 1"}));
}

TEST(CliProfiles, CookiesGoWhereTheProfilePutsThem) {
    TLoopbackServer server;
    // HeadSent doesn't fit here, as it insists on a single request. The first answer sets a cookie
    // with Path=/, which covers the second address, /two.
    server.Serve(
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nContent-Length: 0\r\n\r\n", kOkAnswer},
        true);
    // The second address is only a path, and the request for it is expected at the host and port
    // of the first.
    const TRun run = RunCli({"-a", "wget", server.Url("/one"), "/two"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    ASSERT_TRUE(server.WaitIdle());
    const std::vector<std::string> requests = server.Requests();
    // This has to stop the test on a mismatch, because the next check indexes the second request.
    ASSERT_EQ(requests.size(), 2u);
    // The port is written into the expectation, since this head hasn't been through HeadSent's
    // replacement. Only "a=1" comes back, without the Path attribute, and for wget's profile the
    // Cookie line goes after Connection.
    EXPECT_EQ(requests[1], "GET /two HTTP/1.1\r\nUser-Agent: " + CatalogueText("wget") +
                               "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nHost: 127.0.0.1:" +
                               std::to_string(server.Port()) +
                               "\r\nConnection: Keep-Alive\r\nCookie: a=1\r\n\r\n");
}

TEST(CliProfiles, BarePresetsAndTextKeepTheClientsOwnLines) {
    // The client's own lines: a body type, the host, its Accept and the agent.
    auto own = [](const std::string &agent) {
        return Head({"Content-Type: text/html", "Host: HOST", "Accept: text/html, */*",
                     "User-Agent: " + agent});
    };
    // With --bare the catalogue agent keeps its text but loses its profile's lines, so even a
    // Chrome text goes out with these four.
    EXPECT_EQ(HeadSent({"--bare", "-a", "chrome-windows"}), own(CatalogueText("chrome-windows")));
    // A number picks a preset, which brings only a text and no profile.
    EXPECT_EQ(HeadSent({"-a", "5"}), own("Googlebot/2.1 (http://www.google.com/bot.html)"));
    EXPECT_EQ(HeadSent({"-A", "t/1"}), own("t/1"));
    // Naming "plain" gives the same head as naming no profile at all, which the line before
    // checks.
    EXPECT_EQ(HeadSent({"-A", "t/1", "--profile", "plain"}), own("t/1"));
}

TEST(CliProfiles, ProfileGivesATextItsLinesAndItsChromeVersion) {
    const std::string agent = "Mozilla/5.0 Chrome/123.0.1.2 Safari/537.36";
    // Chrome 123's own list, not the catalogue version's.
    EXPECT_EQ(
        HeadSent({"-A", agent, "--profile", "chrome-windows"}),
        Head(ChromeLines(R"("Google Chrome";v="123", "Not:A-Brand";v="8", "Chromium";v="123")",
                         "?0", "\"Windows\"", agent)));
    // The same short text that the Chrome profile refuses below is fine here, because curl's lines
    // hold nothing derived from a version.
    EXPECT_EQ(HeadSent({"-A", "t/1", "--profile", "curl"}),
              Head({"Host: HOST", "User-Agent: t/1", "Accept: */*"}));

    // A Chrome profile for a text without a Chrome version is a usage error.
    const TRun run = RunCli({"-A", "t/1", "--profile", "chrome-windows", "http://127.0.0.1:1/"});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_NE(run.Err.find("needs a Chrome/N version"), std::string::npos) << run.Err;
    const TRun unknown = RunCli({"-A", "t/1", "--profile", "nosuch", "http://127.0.0.1:1/"});
    EXPECT_EQ(unknown.Exit, 2);
    EXPECT_NE(unknown.Err.find("unknown profile 'nosuch'"), std::string::npos) << unknown.Err;
}

TEST(CliProfiles, ProfileWithoutAnAgentSendsItsOwnClientsText) {
    // Firefox's lines with the default preset's Googlebot text would be a
    // client no server ever sees; the profile's first catalogue agent is
    // its own client.
    const std::string firefox = CatalogueText("firefox-windows");
    EXPECT_EQ(HeadSent({"--profile", "firefox"}),
              Head({"Host: HOST", "User-Agent: " + firefox,
                    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
                    "Accept-Language: en-US,en;q=0.5", "Accept-Encoding: gzip, deflate, br, zstd",
                    "Connection: keep-alive", "Upgrade-Insecure-Requests: 1",
                    "Sec-Fetch-Dest: document", "Sec-Fetch-Mode: navigate", "Sec-Fetch-Site: none",
                    "Sec-Fetch-User: ?1", "Priority: u=0, i"}));
    // The brand list has to follow the text the profile chose by itself, so the version is read
    // from the Edge agent although no agent was named.
    const std::string edge = CatalogueText("edge-windows");
    EXPECT_EQ(
        HeadSent({"--profile", "edge-windows"}),
        Head(ChromeLines(Brands("Microsoft Edge", MajorOf(edge)), "?0", "\"Windows\"", edge)));

    // A text given with -A or -a stays; "plain" has no client of its own.
    const std::string googlebot = "Googlebot/2.1 (http://www.google.com/bot.html)";
    // Preset 5 alone sends the client's own lines; adding a profile swaps them for curl's three
    // and keeps the text.
    EXPECT_EQ(HeadSent({"-a", "5", "--profile", "curl"}),
              Head({"Host: HOST", "User-Agent: " + googlebot, "Accept: */*"}));
    // The profile comes before the text here and after it in the earlier test, with the same head
    // expected, so the order of the options doesn't matter.
    EXPECT_EQ(HeadSent({"--profile", "curl", "-A", "t/1"}),
              Head({"Host: HOST", "User-Agent: t/1", "Accept: */*"}));
    // With no client to take a text from, "plain" falls back to the default preset, whose text is
    // the same Googlebot one that preset 5 gives.
    EXPECT_EQ(HeadSent({"--profile", "plain"}),
              Head({"Content-Type: text/html", "Host: HOST", "Accept: text/html, */*",
                    "User-Agent: " + googlebot}));

    // A catalogue read from a file may hold no agent of the profile.
    const TListFile agents("mine\ttools\tmine/1.0\n");
    const TRun run =
        RunCli({"--agents-file", agents.Name(), "--profile", "curl", "http://127.0.0.1:1/"});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_NE(run.Err.find("no agent of the catalogue asks with profile 'curl'; give -A TEXT or "
                           "-a NAME"),
              std::string::npos)
        << run.Err;
}

TEST(CliProfiles, ShowRequestPrintsTheLinesAsSent) {
    TLoopbackServer server;
    server.Serve({kOkAnswer});
    const TRun run = RunCli({"-v", "-a", "curl", server.Url("/p")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The whole error output is compared, so with -v nothing but the request may appear there.
    // Each line gets "> " in front, and the empty line that ends the head prints as a bare ">"
    // with no space after it.
    EXPECT_EQ(run.Err, "> GET /p HTTP/1.1\n> Host: 127.0.0.1:" + std::to_string(server.Port()) +
                           "\n> User-Agent: " + CatalogueText("curl") + "\n> Accept: */*\n>\n");
}

} // namespace
