/*
 * Checks status texts, work progress, the lifetime of the shared socket stack and the anti-freeze
 * hook, without connecting to anything. The status and work tests plug lambdas into a
 * TIdComponent, call its reporting methods directly and compare what the events delivered. The
 * lifetime and anti-freeze tests depend on process-wide state: the live component count,
 * StackInstance, ActiveStackClass and the active anti-freeze object. They expect that state to be
 * clear on entry, so an object left alive by another test makes them fail.
 */
#include "core/anti_freeze_base.h"
#include "sockets/id_component.h"
#include "sockets/socket_stack.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The handler stores sender, status and text in locals that are compared right after each call, so
// the event has to fire before ReportStatus returns.
TEST(Status, TextsAndArguments) {
    struct Case {
        TIdStatus status;
        std::vector<std::string_view> args;
        const char *text;
    };
    const Case cases[] = {
        {hsResolving, {"example.test"}, "Resolving hostname example.test."},
        {hsConnecting, {"127.0.0.1"}, "Connecting to 127.0.0.1."},
        {hsConnected, {"example.test"}, "Connected."}, // no placeholder: argument unused
        {hsDisconnecting, {}, "Disconnecting."},
        {hsDisconnected, {}, "Disconnected."},
        {hsStatusText, {"Chunk Started"}, "Chunk Started"},
        {hsStatusText, {}, ""},
        {hsResolving, {}, "Resolving hostname ."},
        {ftpTransfer, {"a", "b"}, "a"}, // surplus arguments are ignored
        {ftpReady, {"r"}, "r"},
        {ftpAborted, {"x"}, "x"},
    };
    TIdComponent c;
    TObject *sender = nullptr;
    TIdStatus got = hsConnected;
    std::string text;
    c.OnStatus = [&](TObject *s, TIdStatus status, const std::string &t) {
        sender = s;
        got = status;
        text = t;
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // The length of a braced argument list is fixed at compile time, so each argument count in
        // the table needs its own call.
        switch (k.args.size()) {
        case 0:
            c.ReportStatus(k.status);
            break;
        case 1:
            c.ReportStatus(k.status, {k.args[0]});
            break;
        default:
            c.ReportStatus(k.status, {k.args[0], k.args[1]});
            break;
        }
        EXPECT_EQ(sender, &c);
        EXPECT_EQ(got, k.status);
        EXPECT_EQ(text, k.text);
    }
    c.OnStatus = nullptr;
    c.ReportStatus(hsConnected); // unassigned: nothing happens
}

// Writes all three events into one list, so a test can compare their order as well as their
// values. The lambdas hold a pointer to this object, so it must stay in place for as long as the
// component can still fire.
struct WorkLog {
    std::vector<std::string> Events;
    void Attach(TIdComponent &c) {
        c.OnWorkBegin = [this](TObject *, TWorkMode m, int64_t max) {
            Events.push_back(std::string(m == wmRead ? "R" : "W") + " begin " +
                             std::to_string(max));
        };
        c.OnWork = [this](TObject *, TWorkMode m, int64_t n) {
            Events.push_back(std::string(m == wmRead ? "R" : "W") + " " + std::to_string(n));
        };
        c.OnWorkEnd = [this](TObject *, TWorkMode m) {
            Events.push_back(std::string(m == wmRead ? "R" : "W") + " end");
        };
    }
};

// The inner start neither fires nor replaces the maximum of 100 with 5. Progress is reported as a
// running total, so steps of 10 and 20 appear as 10 and 30. The level is back at 0 only after the
// second finish, and the maximum stays readable afterwards.
TEST(Work, NestedBracketsReportOnlyTheOutermost) {
    TIdComponent c;
    WorkLog log;
    log.Attach(c);
    c.WorkStarted(wmRead, 100);
    c.WorkStarted(wmRead, 5);
    c.WorkProgress(wmRead, 10);
    c.WorkProgress(wmRead, 20);
    c.WorkFinished(wmRead);
    c.WorkFinished(wmRead);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"R begin 100", "R 10", "R 30", "R end"}));
    EXPECT_EQ(c.Work(wmRead).WorkLevel, 0);
    EXPECT_EQ(c.Work(wmRead).WorkCountMax, 100);
}

TEST(Work, ProgressOutsideABracketAndTheTwoModes) {
    TIdComponent c;
    WorkLog log;
    log.Attach(c);
    c.WorkProgress(wmRead, 7); // ignored
    EXPECT_TRUE(log.Events.empty());
    EXPECT_EQ(c.Work(wmRead).WorkCount, 0);

    // The two brackets overlap to show that each mode has its own total: reading goes to 3 and
    // then 3 + 4 = 7, although writing counted 5 and ended in between.
    c.WorkStarted(wmRead, 0);
    c.WorkStarted(wmWrite, 50);
    c.WorkProgress(wmWrite, 5);
    c.WorkProgress(wmRead, 3);
    c.WorkFinished(wmWrite);
    c.WorkProgress(wmRead, 4);
    c.WorkFinished(wmRead);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"R begin 0", "W begin 50", "W 5", "R 3",
                                                    "W end", "R 7", "R end"}));
    // A new bracket counts from 0 again.
    log.Events.clear();
    c.WorkStarted(wmRead, 1);
    c.WorkProgress(wmRead, 1);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"R begin 1", "R 1"}));
    c.WorkFinished(wmRead);
}

TEST(Work, ByteCountsPastTwoGigabytes) {
    TIdComponent c;
    c.WorkStarted(wmRead, 0);
    c.WorkProgress(wmRead, 2147483647);
    c.WorkProgress(wmRead, 2147483647);
    // Twice 2147483647 is 4294967294, more than a signed 32-bit counter can hold. No events are
    // assigned here, so the total must be kept without them.
    EXPECT_EQ(c.Work(wmRead).WorkCount, 4294967294LL);
    c.WorkFinished(wmRead);
}

TEST(StackLifetime, LivesExactlyAsLongAsSomeComponent) {
    ASSERT_EQ(LiveComponentCount(), 0) << "a component leaked from another test";
    EXPECT_FALSE(StackInstance);
    {
        auto first = std::make_unique<TIdComponent>();
        TIdStack *stack = StackInstance.get();
        ASSERT_NE(stack, nullptr);
        {
            TIdComponent owner;
            new TIdComponent(&owner); // owned: freed with its owner
            // The three are first, owner and the owned one. Destroying owner takes two of them
            // away, which leaves 1 and keeps the stack alive.
            EXPECT_EQ(LiveComponentCount(), 3);
            EXPECT_EQ(StackInstance.get(), stack);
        }
        EXPECT_EQ(LiveComponentCount(), 1);
        EXPECT_EQ(StackInstance.get(), stack);
    }
    EXPECT_EQ(LiveComponentCount(), 0);
    EXPECT_FALSE(StackInstance);
    {
        TIdComponent again;
        EXPECT_TRUE(StackInstance);
    }
    EXPECT_FALSE(StackInstance);
    // The socket layer is started once per process, however often the stack
    // object comes and goes.
    EXPECT_EQ(TIdStackPosix::StartCount(), 1);
}

TEST(StackLifetime, AFailingStackLeavesTheCountAsItWas) {
    ASSERT_EQ(LiveComponentCount(), 0);
    const TIdStackClass saved = ActiveStackClass;
    ActiveStackClass = []() -> std::unique_ptr<TIdStack> {
        throw EIdStackInitializationFailed("Winsock Initialization Error.");
    };
    // A constructor that throws leaves no object, so no destructor runs to lower the count. The
    // constructor has to undo its own change.
    EXPECT_THROW(TIdComponent c, EIdStackInitializationFailed);
    // The factory is global, so it is put back before the checks; otherwise each later test that
    // creates the stack would throw.
    ActiveStackClass = saved;
    EXPECT_EQ(LiveComponentCount(), 0);
    EXPECT_FALSE(StackInstance);
}

class TCountingAntiFreeze : public TIdAntiFreezeBase {
public:
    using TIdAntiFreezeBase::TIdAntiFreezeBase;
    int Pumps = 0;
    void PumpMessages() override { ++Pumps; }
};

TEST(AntiFreeze, RegistrationAndPumpRules) {
    EXPECT_EQ(ActiveAntiFreeze(), nullptr);
    EXPECT_FALSE(AntiFreezeInUse());
    AntiFreezePump(true, true); // inert

    TCountingAntiFreeze af;
    EXPECT_EQ(ActiveAntiFreeze(), &af);
    EXPECT_TRUE(AntiFreezeInUse()); // tests run on the main thread
    EXPECT_EQ(af.IdleTimeOut, 250);

    struct Case {
        bool onlyWhenIdle, idle, force;
        int pumps;
    };
    // With OnlyWhenIdle set, either idle or force is enough to pump. With it cleared, a call with
    // both false pumps too.
    const Case cases[] = {{true, false, false, 0},
                          {true, true, false, 1},
                          {true, false, true, 1},
                          {false, false, false, 1}};
    for (const Case &c : cases) {
        af.Pumps = 0;
        af.OnlyWhenIdle = c.onlyWhenIdle;
        AntiFreezePump(c.idle, c.force);
        EXPECT_EQ(af.Pumps, c.pumps);
    }

    af.Active = false;
    EXPECT_FALSE(AntiFreezeInUse());
    af.Active = true;

    // Starts as true so that only a real answer from the thread can pass. The join finishes the
    // write before the value is read.
    bool offMain = true;
    std::thread([&] { offMain = AntiFreezeInUse(); }).join();
    EXPECT_FALSE(offMain);

    {
        // Construction alone registers the object, and destroying it clears the slot. The first
        // object is not put back, although it is still alive.
        TCountingAntiFreeze later; // replaces the first
        EXPECT_EQ(ActiveAntiFreeze(), &later);
    }
    EXPECT_EQ(ActiveAntiFreeze(), nullptr);
}

} // namespace
