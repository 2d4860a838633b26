#include "app/fetch/counting_stream.h"

#include <gtest/gtest.h>

#include <vector>

// The client writes a body at its destination's position and, before a
// redirect's or retry's answer, sets position and size back to where it began.
TEST(CountingStream, CountsLikeAStoreButKeepsNothing) {
    TCountingStream s;
    std::vector<char> block(1 << 20, 'x');
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.Write(block.data(), static_cast<int64_t>(block.size())), 1 << 20);
    EXPECT_EQ(s.Size(), 3 << 20);
    EXPECT_EQ(s.Position(), 3 << 20);

    s.SetPosition(0);
    s.SetSize(0);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Write("abc", 3), 3);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.BytesWritten(), (3 << 20) + 3);

    char c;
    s.SetPosition(0);
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Seek(-10, soCurrent), 0);
    EXPECT_EQ(s.Seek(-1, soEnd), 2);
    s.SetSize(1);
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(s.Write("", 0), 0);
    EXPECT_EQ(s.Size(), 1);
}
