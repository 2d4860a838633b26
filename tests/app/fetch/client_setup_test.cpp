// A profiled client chooses its lines per request, by the URL of that
// request: a redirect between a trustworthy and an untrustworthy URL
// changes what goes out. The origins are reached through a scripted proxy
// on 127.0.0.1, so no name is resolved.

#include "app/fetch/client_setup.h"

#include "app/agents/request_profiles.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The zero Content-Length ends the answer at its head, so the client need not wait for a body
// before it follows the Location.
std::string Redirect(const std::string &to) {
    return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
}

// The line breaks on both sides make this a match of a whole line. Without them, a search for
// Accept-Encoding: gzip, deflate would also succeed on the longer line that goes on with br and
// zstd.
bool Has(const std::string &head, const std::string &line) {
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(ClientSetup, EachRequestOfAFetchTakesTheProfileLinesOfItsOwnUrl) {
    TLoopbackServer proxy;
    proxy.Serve({Redirect("http://localhost/in"), Redirect("http://other.invalid/out"),
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
                true);
    const TRequestProfile *profile = FindRequestProfile(BuiltInRequestProfiles(), "firefox");
    ASSERT_NE(profile, nullptr);
    TClientSettings settings;
    settings.Agent = "t/1";
    // The profile's lines are made from settings.Agent, so the agent has to be set first.
    settings.ProfileLines = ProfileLines(*profile, settings.Agent);
    TIdHTTP http;
    const auto secure = SetUpClient(http, settings);
    http.HandleRedirects = true;
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(proxy.Port());

    // Only the third scripted answer has the body ok, so getting it means both redirects were
    // followed.
    EXPECT_EQ(http.GetDocument("http://origin.invalid/start"), "ok");
    // The client lets go of its connection first, then the test waits for the proxy to be idle,
    // and only then reads the recorded requests.
    http.CloseConnection();
    ASSERT_TRUE(proxy.WaitIdle());
    const std::vector<std::string> heads = proxy.Requests();
    // This stops the test on a wrong count, since the loop below uses the index of a head to pick
    // from three expected entries.
    ASSERT_EQ(heads.size(), 3u);
    struct Expected {
        const char *requestLine;
        bool secure;
    } expected[] = {
        {"GET http://origin.invalid:80/start HTTP/1.1", false},
        {"GET http://localhost:80/in HTTP/1.1", true},
        {"GET http://other.invalid:80/out HTTP/1.1", false},
    };
    for (size_t i = 0; i < heads.size(); ++i) {
        SCOPED_TRACE(expected[i].requestLine);
        EXPECT_EQ(heads[i].substr(0, heads[i].find("\r\n")), expected[i].requestLine);
        EXPECT_EQ(Has(heads[i], "Sec-Fetch-Mode: navigate"), expected[i].secure);
        EXPECT_EQ(Has(heads[i], "Accept-Encoding: gzip, deflate, br, zstd"), expected[i].secure);
        // Each head must carry exactly one of the two coding lines: the long one for the
        // trustworthy URL, the short one for the others.
        EXPECT_EQ(Has(heads[i], "Accept-Encoding: gzip, deflate"), !expected[i].secure);
        EXPECT_TRUE(Has(heads[i], "User-Agent: t/1"));
    }
}

} // namespace
