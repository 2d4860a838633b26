#include "app/compare/compare_fetch.h"
#include "app/fetch/fetch_cancel.h"

#include "support/loopback_server.h"
#include "support/silent_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

const TAgentEntry kAgent{"curl", "tools", "curl/8.21.0"};

// How long a fetch is watched to see that it still waits; its end proves
// nothing, so a slow machine only makes the check weaker.
constexpr std::chrono::milliseconds kStillWaiting{50};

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
    EXPECT_EQ(fetch.wait_for(kStillWaiting), std::future_status::timeout)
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

// Each agent's first answer is told with its index when its fetch ends,
// and all of them before the baseline is asked again: a front end can show
// the rows while the run goes on. The second fetch is in the result only.
TEST(CompareFetch, TellsEachAnswerBeforeTheBaselineAgain) {
    const std::vector<TAgentEntry> agents = {{"first", "tools", "first/1"},
                                             {"second", "tools", "second/1"},
                                             {"third", "tools", "third/1"}};
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    std::mutex mutex;
    std::vector<std::string> events;
    TLoopbackServer server;
    for (size_t i = 0; i < agents.size(); ++i)
        server.Serve({answer});
    server.Then([&](TServerConnection &connection) {
        server.Record(connection.ReadRequest());
        {
            std::lock_guard lock(mutex);
            events.emplace_back("asked again");
        }
        connection.Send(answer);
    });
    TCompareSettings settings;
    settings.OnAnswer = [&](size_t agent, const TFetchRecord &record) {
        std::lock_guard lock(mutex);
        events.push_back(std::to_string(agent) + " " + record.UserAgent);
    };

    const TCompareAnswers answers = FetchAsAgents(server.Url(), agents, 1, settings);
    ASSERT_EQ(events.size(), 4u);
    // The agents run at once, so their answers come in any order.
    std::sort(events.begin(), events.end() - 1);
    EXPECT_EQ(events,
              (std::vector<std::string>{"0 first/1", "1 second/1", "2 third/1", "asked again"}));
    ASSERT_EQ(answers.Agents.size(), 3u);
    EXPECT_EQ(answers.Agents[2].Status, 200);
    EXPECT_EQ(answers.BaselineAgain.UserAgent, "second/1");
    EXPECT_EQ(answers.BaselineAgain.Status, 200);
}
