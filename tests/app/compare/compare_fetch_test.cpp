#include "app/compare/compare_fetch.h"
#include "app/fetch/fetch_cancel.h"

#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const TAgentEntry kAgent{"curl", "tools", "curl/8.21.0"};

// Takes connections into its queue and never accepts them: a request sent
// there waits for its answer for ever.
class TSilentListener {
public:
    TSilentListener() {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FFd >= 0 && ::bind(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(FFd, 4) == 0 &&
            ::getsockname(FFd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            FUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    }
    ~TSilentListener() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TSilentListener(const TSilentListener &) = delete;
    TSilentListener &operator=(const TSilentListener &) = delete;
    const std::string &Url() const { return FUrl; }

private:
    int FFd = -1;
    std::string FUrl;
};

} // namespace

// A cancel from another thread ends a fetch that waits for an answer that
// never comes, and a fetch started after it fails at once; a fetch with a
// cancel that is never used answers as usual.
TEST(CompareFetch, CancelFromAnotherThreadEndsTheFetch) {
    TSilentListener silent;
    ASSERT_FALSE(silent.Url().empty());
    TFetchCancel cancel;
    TCompareSettings settings;
    settings.Cancel = &cancel;
    std::promise<void> connected;
    std::once_flag once;
    settings.OnStatus = [&](const std::string &, const std::string &text) {
        if (text == "Connected.")
            std::call_once(once, [&] { connected.set_value(); });
    };
    auto fetch = std::async(std::launch::async,
                            [&] { return FetchAsAgent(silent.Url(), kAgent, settings); });
    ASSERT_EQ(connected.get_future().wait_for(kServerWait), std::future_status::ready);
    EXPECT_EQ(fetch.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the fetch waits for its answer";
    cancel.Cancel();
    ASSERT_EQ(fetch.wait_for(kServerWait), std::future_status::ready);
    const TFetchRecord record = fetch.get();
    EXPECT_TRUE(record.Error.has_value());
    EXPECT_FALSE(record.Status.has_value());

    const TFetchRecord later = FetchAsAgent(silent.Url(), kAgent, settings);
    EXPECT_EQ(later.Error, "Cancelled.");

    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    TFetchCancel unused;
    TCompareSettings plain;
    plain.Cancel = &unused;
    const TFetchRecord answered = FetchAsAgent(server.Url(), kAgent, plain);
    EXPECT_EQ(answered.Error, std::nullopt);
    EXPECT_EQ(answered.Status, 200);
    EXPECT_EQ(answered.BodyBytes, 2);
}
