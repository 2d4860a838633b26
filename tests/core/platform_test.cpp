#include "core/collection.h"
#include "core/component.h"
#include "core/date_time.h"
#include "core/exception.h"
#include "core/stream.h"
#include "core/sync.h"
#include "core/thread.h"

#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <unistd.h>

namespace {
class TWatcher : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<TComponent *> Removed;

protected:
    void Notification(TComponent *c, TOperation op) override {
        if (op == opRemove)
            Removed.push_back(c);
    }
};

struct TCounted : TComponent {
    explicit TCounted(TComponent *owner, int &alive) : TComponent(owner), Alive(alive) { ++Alive; }
    ~TCounted() override { --Alive; }
    int &Alive;
};

class TRecord : public TPersistent {};
} // namespace

TEST(Component, OwnerFreesWhatItOwnsAndWatchersAreTold) {
    int alive = 0;
    TWatcher watcher;
    {
        TComponent owner;
        auto *a = new TCounted(&owner, alive); // owned by `owner`
        new TCounted(&owner, alive);
        watcher.FreeNotification(a);
        EXPECT_EQ(owner.ComponentCount(), 2);
        const auto *freed = static_cast<TComponent *>(a);
        delete a; // freed early: leaves its owner's list
        EXPECT_EQ(owner.ComponentCount(), 1);
        ASSERT_EQ(watcher.Removed.size(), 1u);
        EXPECT_TRUE(watcher.Removed[0] == freed);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Persistent, CopyBetweenUnrelatedClassesNamesBoth) {
    TRecord target;
    struct TOther : TPersistent {
    } source;
    EXPECT_EQ(MessageOf<EConvertError>([&] { target.Assign(source); }),
              "Cannot assign a " + source.ClassName() + " to a " + target.ClassName());
}

TEST(Collection, OwnsItemsAndItemsLeaveWhenFreed) {
    TCollection list;
    TCollectionItem *a = list.Add();
    TCollectionItem *b = list.Add();
    EXPECT_EQ(b->Index(), 1);
    delete a;
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(b->Index(), 0);
    auto taken = list.Extract(b);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(taken->Collection(), nullptr);
}

TEST(Stream, MemoryStreamKeepsSizePositionAndSetSize) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    s.Seek(-1, soEnd);
    char c = 0;
    EXPECT_EQ(s.Read(&c, 10), 1);
    EXPECT_EQ(c, 'e');
    s.SetPosition(0);
    TStringStream text;
    text.CopyFrom(s, 2);
    EXPECT_EQ(text.DataString(), "he");
    EXPECT_THROW(s.ReadBuffer(&c, 1), EStreamError);
}

TEST(Stream, FileStreamWritesReadsAndRefusesMissingFiles) {
    char name[] = "/tmp/zentrovel-streamXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("abcdef", 6);
        f.SetSize(4);
        EXPECT_EQ(f.Size(), 4);
    }
    TFileStream f(name, fmOpenRead);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "abcd");
    std::remove(name);
    EXPECT_THROW(TFileStream("/nonexistent/dir/file", fmOpenRead), EStreamError);
}

TEST(DateTime, EncodesDayCountsFrom30December1899) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(1994, 11, 6), 34644.0);
    int y, m, d;
    DecodeDate(EncodeDate(2000, 2, 29), y, m, d);
    EXPECT_EQ(std::tie(y, m, d), std::make_tuple(2000, 2, 29));
    EXPECT_EQ(DayOfWeek(EncodeDate(1994, 11, 6)), 1); // a Sunday
    int h, n, s, ms;
    DecodeTime(EncodeTime(8, 49, 37, 0), h, n, s, ms);
    EXPECT_EQ(std::tie(h, n, s, ms), std::make_tuple(8, 49, 37, 0));
    EXPECT_THROW(EncodeDate(1994, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(Sync, WriterMayReenterAndReadWhileOthersWait) {
    TMultiReadExclusiveWriteSynchronizer lock;
    lock.BeginWrite();
    lock.BeginWrite();
    lock.BeginRead();
    std::atomic<bool> readerIn{false};
    struct TReader : TThread {
        TMultiReadExclusiveWriteSynchronizer *Lock;
        std::atomic<bool> *In;
        void Execute() override {
            TReadGuard guard(*Lock);
            *In = true;
        }
    } reader;
    reader.Lock = &lock;
    reader.In = &readerIn;
    reader.Start();
    lock.EndRead();
    lock.EndWrite();
    EXPECT_FALSE(readerIn.load()); // still one write level held
    lock.EndWrite();
    reader.WaitFor();
    EXPECT_TRUE(readerIn.load());
}

TEST(Thread, OnlyTheStartingThreadIsTheMainThread) {
    EXPECT_TRUE(OnMainThread());
    EXPECT_FALSE(std::async(std::launch::async, [] { return OnMainThread(); }).get());
}
