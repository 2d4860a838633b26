#include "core/read_memory_stream.h"

#include "core/exception.h"

#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(ReadMemoryStream, ReadsTheAttachedBlockWithoutOwningIt) {
    const std::string data = "hello world";
    TIdReadMemoryStream stream;
    EXPECT_EQ(stream.Size(), 0);
    AttachBuffer(stream, data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Memory(), data.data());

    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(stream.Read(buffer, 16), 6);
    EXPECT_EQ(std::string(buffer, 6), " world");
    EXPECT_EQ(stream.Read(buffer, 16), 0);

    stream.Seek(-5, soEnd);
    EXPECT_EQ(stream.Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");

    // Writing never reaches the caller's block.
    stream.SetPosition(0);
    EXPECT_EQ(stream.Write("HELLO", 5), 0);
    EXPECT_EQ(data, "hello world");
    EXPECT_THROW(stream.WriteBuffer("x", 1), EStreamError);
    EXPECT_EQ(MessageOf<EStreamError>([&] { stream.SetSize(3); }),
              "Cannot change the size of a read-only stream");

    // Attaching again starts over on the new block.
    stream.Seek(4, soBeginning);
    AttachBuffer(stream, data.data() + 6, 5);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Read(buffer, 16), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
}
