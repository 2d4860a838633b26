/*
 * Checks a write-only stream that keeps a running SHA-256 of what passes through, against
 * published digests. The digest must not depend on how the writes are cut up, and reading it must
 * not end it. A body can be started over by setting position and size to 0, but going back to any
 * other place is an error.
 */
#include "app/fetch/hashing_stream.h"

#include "support/exception_text.h"

#include <gtest/gtest.h>

namespace {

// FIPS 180-2 examples and the empty message.
const char *const kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char *const kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char *const kTwoBlocksDigest =
    "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";

} // namespace

TEST(HashingStream, DigestsWhatIsWrittenInAnyPieces) {
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    THashingStream empty;
    EXPECT_EQ(empty.HexDigest(), kEmpty);
    // The text is 56 bytes, written singly, in eight pieces of 7 and all at once. SHA-256 padding
    // needs at least 9 more bytes, which no longer fit in one 64-byte block, so finishing the
    // digest takes a second block.
    for (size_t piece : {size_t{1}, size_t{7}, twoBlocks.size()}) {
        SCOPED_TRACE(piece);
        THashingStream s;
        for (size_t at = 0; at < twoBlocks.size(); at += piece)
            s.WriteBuffer(twoBlocks.data() + at,
                          static_cast<int64_t>(std::min(piece, twoBlocks.size() - at)));
        EXPECT_EQ(s.HexDigest(), kTwoBlocksDigest);
        EXPECT_EQ(s.Size(), static_cast<int64_t>(twoBlocks.size()));
    }
}

TEST(HashingStream, RewindToTheStartBeginsAnewAndNothingElseRewinds) {
    THashingStream s;
    s.WriteBuffer("xyz", 3);
    EXPECT_EQ(s.HexDigest(), s.HexDigest()) << "reading the digest does not end it";
    s.SetPosition(0);
    s.SetSize(0);
    s.WriteBuffer("abc", 3);
    EXPECT_EQ(s.HexDigest(), kAbc);
    char none[1];
    EXPECT_EQ(s.Read(none, 1), 0);

    EXPECT_EQ(MessageOf<EHashCannotRewind>([&] { s.SetSize(1); }),
              "A hashed body can only go back to its start.");
    // Moving the position is allowed in itself; the write that follows at offset 1 is what throws.
    s.SetPosition(1);
    EXPECT_EQ(MessageOf<EHashCannotRewind>([&] { s.WriteBuffer("q", 1); }),
              "A hashed body can only go back to its start.");
}
