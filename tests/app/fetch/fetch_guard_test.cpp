#include "app/fetch/client_setup.h"
#include "app/fetch/fetch_command.h"
#include "app/fetch/fetch_guard.h"
#include "app/fetch/fetch_time_limit.h"

#include "http/http_client.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 300ms;
constexpr int kBodyBytes = 1000;
constexpr auto kPace = 50ms; // the whole trickled body would take 50 s

// Sends the head at once, then the body a byte at a time, kPace apart,
// until the client goes away.
void Trickle(TServerConnection &c) {
    if (c.ReadRequest().empty())
        return;
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n");
    for (int sent = 0; sent < kBodyBytes && c.Send("x"); ++sent)
        if (c.WaitForPeerClose(kPace))
            return;
}

// A client set up under the limit, each fetch under a guard of its own.
class FetchGuard : public ::testing::Test {
protected:
    FetchGuard() : Limit(kLimit) {
        Http.OnStatus = [this](TObject *, TIdStatus, const std::string &) {
            if (Guard)
                Guard->Watch(Http);
        };
        TClientSettings settings;
        settings.TimeLimit = &Limit;
        SetUpClient(Http, settings);
    }

    TFetchResult Fetch(const std::string &url) {
        Guard = std::make_unique<TFetchGuard>(nullptr, &Limit);
        Guard->Watch(Http);
        return GetHTML(Http, url, "t/1");
    }

    TLoopbackServer Server;
    TFetchTimeLimit Limit;
    std::unique_ptr<TFetchGuard> Guard;
    TIdHTTP Http;
};

// A body that keeps coming never leaves a wait for data idle; the limit
// ends the whole fetch all the same, and the guard says so.
TEST_F(FetchGuard, EndsAFetchWhoseBodyTrickles) {
    Server.Then(Trickle);
    const auto start = std::chrono::steady_clock::now();
    const TFetchResult result = Fetch(Server.Url("/slow"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.Accepted);
    EXPECT_TRUE(Guard->TimedOut());
    EXPECT_GE(took, kLimit);
    EXPECT_LT(took, kPace * kBodyBytes / 4);
    Http.CloseConnection();
    EXPECT_TRUE(Server.WaitIdle());
}

TEST_F(FetchGuard, AnAnswerInTimeIsNotTimedOut) {
    Server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    const TFetchResult result = Fetch(Server.Url("/"));
    EXPECT_TRUE(result.Accepted);
    EXPECT_FALSE(Guard->TimedOut());
}

// A connect blocks before its socket can be handed to the limit's cancel,
// so the limit bounds the connect time-out too.
TEST(ClientSetup, TheTimeLimitBoundsTheConnectTimeout) {
    TFetchTimeLimit limit(kLimit);
    struct Case {
        const char *name;
        int32_t connectMs;
        TFetchTimeLimit *limit;
        int32_t expected;
    } cases[] = {
        {"no limit, no connect time-out", 0, nullptr, 0},
        {"no limit", 100, nullptr, 100},
        {"only the limit", 0, &limit, 300},
        {"the shorter connect time-out", 100, &limit, 100},
        {"the shorter limit", 1000, &limit, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TClientSettings settings;
        settings.ConnectTimeoutMs = c.connectMs;
        settings.TimeLimit = c.limit;
        TIdHTTP http;
        EXPECT_EQ(SetUpClient(http, settings), nullptr) << "no secure transport without Tls";
        EXPECT_EQ(http.ConnectTimeout, c.expected);
    }
}

} // namespace
