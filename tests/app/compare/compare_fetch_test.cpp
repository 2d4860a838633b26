#include "app/compare/compare_fetch.h"
#include "app/fetch/fetch_cancel.h"

#include "support/loopback_server.h"
#include "support/silent_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

const TAgentEntry kAgent{"curl", "tools", "curl/8.21.0"};

} // namespace

// A cancel from another thread ends a fetch that waits for an answer that
// never comes, and a fetch started after it fails at once; a fetch with a
// cancel that is never used answers as usual.
TEST(CompareFetch, CancelFromAnotherThreadEndsTheFetch) {
    TSilentListener silent;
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
