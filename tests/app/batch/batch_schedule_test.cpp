#include "app/batch/batch_schedule.h"
#include "app/batch/reorder_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TBatchJob Job(const std::string &host) {
    TBatchJob job;
    job.HostKey = host;
    job.Url = "http://" + host + "/";
    return job;
}

// The indexes Take hands out at now until it hands out none.
std::vector<uint64_t> TakeAll(TBatchSchedule &schedule, TBatchClock::time_point now,
                              TBatchClock::time_point *wake = nullptr) {
    std::vector<uint64_t> taken;
    TBatchClock::time_point next;
    while (auto job = schedule.Take(now, next))
        taken.push_back(job->Index);
    if (wake != nullptr)
        *wake = next;
    return taken;
}

const TBatchClock::time_point kStart{std::chrono::seconds(1000)};

} // namespace

// Lowest index first, at most PerHost per host; a finish frees one slot.
TEST(BatchSchedule, PerHostSlotsInListOrder) {
    TBatchSchedule schedule({2, 0ms}, 16);
    for (const char *host : {"a:80", "a:80", "a:80", "b:80", "a:80", "b:80"})
        schedule.Admit(Job(host));
    TBatchClock::time_point wake;
    EXPECT_EQ(TakeAll(schedule, kStart, &wake), (std::vector<uint64_t>{0, 1, 3, 5}));
    EXPECT_EQ(wake, TBatchClock::time_point::max()) << "only a finish can free a slot";
    TBatchJob done = Job("a:80");
    schedule.Finished(done);
    EXPECT_EQ(TakeAll(schedule, kStart), (std::vector<uint64_t>{2}));
    schedule.Finished(done);
    EXPECT_EQ(TakeAll(schedule, kStart), (std::vector<uint64_t>{4}));
    EXPECT_EQ(schedule.Running(), 4u);
}

// A worker that kept its connection to a host keeps that host's slot: a job
// of that host is its own to take, others wait until it lets go.
TEST(BatchSchedule, AKeptConnectionHoldsItsSlot) {
    TBatchSchedule schedule({1, 0ms}, 16);
    for (const char *host : {"a:80", "a:80", "a:80"})
        schedule.Admit(Job(host));
    TBatchClock::time_point wake;
    auto first = schedule.Take(kStart, wake);
    ASSERT_TRUE(first);
    schedule.Finished(*first, true);
    EXPECT_FALSE(schedule.Take(kStart, wake)) << "another worker";
    schedule.Admit(Job("b:80"));
    auto second = schedule.Take(kStart, wake, "a:80");
    ASSERT_TRUE(second) << "the worker holding the connection";
    EXPECT_EQ(second->Index, 1u);
    auto other = schedule.Take(kStart, wake);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Index, 3u);
    schedule.Finished(*other, true);
    schedule.Admit(Job("c:80"));
    schedule.Admit(Job("b:80"));
    auto reused = schedule.Take(kStart, wake, "b:80");
    ASSERT_TRUE(reused) << "b's kept connection goes before c's first";
    EXPECT_EQ(reused->Index, 5u);
    schedule.Finished(*second, true);
    schedule.Release("a:80");
    auto third = schedule.Take(kStart, wake);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Index, 2u);
}

// Delay spaces two starts to one host; a retry waits for its moment and
// keeps its place ahead of later URLs.
TEST(BatchSchedule, DelayAndRetryWaits) {
    TBatchSchedule schedule({4, 500ms}, 16);
    for (const char *host : {"a:80", "a:80", "b:80"})
        schedule.Admit(Job(host));
    TBatchClock::time_point wake;
    EXPECT_EQ(TakeAll(schedule, kStart, &wake), (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(wake, kStart + 500ms);
    EXPECT_TRUE(TakeAll(schedule, kStart + 499ms).empty());
    auto second = schedule.Take(kStart + 500ms, wake);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Index, 1u);

    schedule.Admit(Job("b:80"));
    schedule.Retry(*second, kStart + 2s);
    EXPECT_EQ(schedule.Waiting(), 2u);
    EXPECT_EQ(TakeAll(schedule, kStart + 1s, &wake), (std::vector<uint64_t>{3}));
    EXPECT_EQ(wake, kStart + 2s);
    auto retried = schedule.Take(kStart + 2s, wake);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->Index, 1u);
    EXPECT_EQ(retried->Retries, 1);
}

// The window counts URLs taken in and not yet printed, whatever they are
// doing; after an interrupt the jobs not started are dropped.
TEST(BatchSchedule, WindowBoundsWhatIsInHand) {
    TBatchSchedule schedule({1, 0ms}, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(schedule.HasRoom());
        schedule.Admit(Job("a:80"));
    }
    EXPECT_FALSE(schedule.HasRoom());
    TBatchClock::time_point wake;
    auto job = schedule.Take(kStart, wake);
    ASSERT_TRUE(job);
    schedule.Finished(*job);
    EXPECT_FALSE(schedule.HasRoom()) << "finished but not printed";
    schedule.Printed();
    EXPECT_TRUE(schedule.HasRoom());
    EXPECT_EQ(schedule.DropWaiting(), 2u);
    EXPECT_EQ(schedule.Waiting(), 0u);
}

TEST(ReorderWindow, ResultsLeaveInListOrder) {
    TReorderWindow<std::string> window;
    window.Put(2, "c");
    window.Put(1, "b");
    std::string text;
    EXPECT_FALSE(window.Next(text)) << "0 is missing";
    window.Put(0, "a");
    std::string order;
    while (window.Next(text))
        order += text;
    EXPECT_EQ(order, "abc");
    window.Put(5, "f");
    window.Put(4, "e");
    EXPECT_FALSE(window.Next(text)) << "3 never finished";
    order.clear();
    while (window.NextAfterGaps(text))
        order += text;
    EXPECT_EQ(order, "ef");
    EXPECT_EQ(window.Held(), 0u);
}
