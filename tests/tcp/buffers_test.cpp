/*
 * Exercises two in-memory byte queues that are filled at the end and emptied from the front, with
 * OnConsumed reporting how many bytes leave. The managed buffer first leaves consumed bytes in
 * place as a prefix, and moves the live bytes down once at least 32768 are consumed and they are
 * no fewer than the live ones. The tests watch ConsumedPrefix, Memory and Capacity to tell such a
 * move from a plain advance. Contents are compared with generated patterns, so a wrong offset
 * shows up as wrong bytes.
 */
#include "tcp/buffers.h"

#include "support/exception_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(SimpleBuffer, TakeAndDiscardFromTheFront) {
    TIdSimpleBuffer b;
    int64_t consumed = 0;
    b.OnConsumed = [&](TIdSimpleBuffer &, int64_t n) { consumed += n; };
    b.Append("hello world", 11);
    EXPECT_EQ(b.TakeText(6), "hello ");
    EXPECT_EQ(b.Size(), 5);
    EXPECT_EQ(std::string(b.DataStart(), 5), "world");
    b.Discard(5);
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(consumed, 11);

    b.Append("ab", 2);
    // Two bytes are held, so 3 asks for too many and -1 is no valid count; both raise the same
    // error before anything is consumed.
    for (int64_t n : {3, -1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(MessageOf<EIdNotEnoughDataInBuffer>([&] { b.TakeText(n); }),
                  "Not enough data in buffer.");
    }
    EXPECT_THROW(b.Discard(3), EIdNotEnoughDataInBuffer);
    EXPECT_EQ(b.Size(), 2); // unchanged by the failures
    EXPECT_EQ(consumed, 11);
}

TEST(ManagedBuffer, MovesNoBytesUntilTheThreshold) {
    TIdManagedBuffer b;
    int64_t consumed = 0;
    b.OnConsumed = [&](TIdSimpleBuffer &, int64_t n) { consumed += n; };
    std::string data(40000, 'x');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    b.Append(data.data(), static_cast<int64_t>(data.size()));
    const char *block = b.Memory();

    int64_t taken = 0;
    // The loop ends with 32000 bytes taken, because one more take would reach 33000 and pass the
    // threshold.
    while (taken + 1000 < 32768) {
        EXPECT_EQ(b.TakeText(1000), data.substr(static_cast<size_t>(taken), 1000));
        taken += 1000;
        EXPECT_EQ(b.ConsumedPrefix(), taken);
        EXPECT_EQ(b.Memory(), block); // nothing moved
    }
    // Crossing 32768 consumed bytes compacts once.
    EXPECT_EQ(b.TakeText(1000), data.substr(static_cast<size_t>(taken), 1000));
    taken += 1000;
    // Now 33000 bytes are consumed and 7000 live, so both conditions for moving hold and the
    // prefix drops to 0.
    EXPECT_EQ(b.ConsumedPrefix(), 0);
    EXPECT_EQ(b.Size(), 40000 - taken);
    EXPECT_EQ(std::string(b.DataStart(), 10), data.substr(static_cast<size_t>(taken), 10));
    EXPECT_EQ(consumed, taken);

    // Positions are those of the held bytes.
    b.Discard(5);
    // Position 0 is the first live byte, which is index 33005 of the original data after the
    // discard.
    b.Seek(0, soBeginning);
    char c;
    b.ReadBuffer(&c, 1);
    EXPECT_EQ(c, data[static_cast<size_t>(taken + 5)]);
    EXPECT_EQ(b.Position(), 1);

    // New bytes go at the end of the held ones; taking all empties the buffer.
    b.Append("END", 3);
    const int64_t size = b.Size();
    EXPECT_EQ(b.TakeText(size).substr(static_cast<size_t>(size - 3)), "END");
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(b.ConsumedPrefix(), 0);
}

TEST(ManagedBuffer, AppendInPlace) {
    TIdManagedBuffer b;
    b.Append("abc", 3);
    b.Discard(1);
    // Room for 100 bytes is requested but EndAppend commits two, so the size goes from 2 to 4.
    char *room = b.BeginAppend(100);
    room[0] = 'd';
    room[1] = 'e';
    b.EndAppend(2);
    EXPECT_EQ(b.Size(), 4);
    EXPECT_EQ(std::string(b.DataStart(), 4), "bcde");
    EXPECT_THROW(b.Discard(5), EIdNotEnoughDataInBuffer);
}

TEST(ManagedBuffer, CompactsOnceAsManyBytesWereConsumedAsAreLive) {
    struct Case {
        const char *name;
        int64_t held;
        int64_t taken;
        bool compacted;
    };
    // In the first case 40000 consumed bytes face 60000 live ones, so nothing moves; at 50000
    // against 50000 the move happens. The last case has just 1000 live bytes, but 31000 consumed
    // is below the threshold.
    const Case cases[] = {
        {"threshold reached, more live than consumed", 100000, 40000, false},
        {"as many consumed as live", 100000, 50000, true},
        {"more consumed than live", 40000, 33000, true},
        {"below the threshold", 32000, 31000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string data(static_cast<size_t>(c.held), '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>('a' + i % 26);
        TIdManagedBuffer b;
        b.Append(data.data(), c.held);
        b.Discard(c.taken);
        EXPECT_EQ(b.ConsumedPrefix(), c.compacted ? 0 : c.taken);
        ASSERT_EQ(b.Size(), c.held - c.taken);
        EXPECT_EQ(std::string(b.DataStart(), static_cast<size_t>(b.Size())),
                  data.substr(static_cast<size_t>(c.taken)));
    }
}

// Large receives drained in pieces that do not divide them, as a body of
// chunks is read: the bytes come out in order and the block stays bounded.
TEST(ManagedBuffer, StaysBoundedWhileLargeReceivesAreDrained) {
    constexpr int64_t kReceive = 262144;
    // Fifteen pieces fit in a full receive and leave 16294 bytes, so later pieces span two
    // receives.
    constexpr int64_t kPiece = 16390;
    constexpr int64_t kBound = 4 * kReceive;
    TIdManagedBuffer b;
    int64_t written = 0;
    int64_t read = 0;
    auto byteAt = [](int64_t i) { return static_cast<char>('a' + i % 251 % 26); };
    for (int round = 0; round < 200; ++round) {
        char *room = b.BeginAppend(kReceive);
        const int64_t n = kReceive - round % 7 * 1000; // receives are not all full
        for (int64_t i = 0; i < n; ++i)
            room[i] = byteAt(written + i);
        b.EndAppend(n);
        written += n;
        while (b.Size() >= kPiece) {
            const std::string piece = b.TakeText(kPiece);
            for (int64_t i = 0; i < kPiece; i += 997)
                ASSERT_EQ(piece[static_cast<size_t>(i)], byteAt(read + i)) << read + i;
            read += kPiece;
        }
        // Draining leaves less than one piece behind, so growth past four receives would mean that
        // consumed space is not being reused.
        ASSERT_LE(b.Capacity(), kBound) << "round " << round;
    }
    EXPECT_EQ(written - read, b.Size());
}

} // namespace
