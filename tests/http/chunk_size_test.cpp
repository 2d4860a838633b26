/*
 * Checks how ParseChunkSize reads the size from a chunk-size line, or gives nullopt when the line
 * has no usable one.
 */
#include "http/chunk_size.h"

#include <gtest/gtest.h>

TEST(ChunkSize, ReadsHexadecimalSizesWithExtensionsAndBlanks) {
    struct Case {
        const char *line;
        // A size of 0 is a valid result, distinct from nullopt. A blank or semicolon ends the
        // digits, so "1a junk" gives 26, but "1g" is refused whole, not read as 1.
        std::optional<int32_t> size;
    } cases[] = {
        {"1a", 26},
        {"1A", 26},
        {"0", 0},
        {"000000000000001a", 26}, // leading zeros never overflow
        {"1a;name=value", 26},
        {"1a ; name=\"quoted value\"", 26},
        {" 1a", 26},
        {"1a ", 26},
        {"\t1a\t", 26},
        {"1a junk", 26},
        {"7fffffff", 2147483647},
        {"80000000", std::nullopt}, // beyond what one read can count
        {"ffffffff", std::nullopt},
        {"1000000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {";ext", std::nullopt},
        {"zz", std::nullopt},
        {"1g", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x1a", std::nullopt},
        {"$1a", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseChunkSize(c.line), c.size);
    }
}
