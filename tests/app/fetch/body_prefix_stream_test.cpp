/*
 * Checks a stream that keeps the first bytes of a body while handing every byte on to the stream
 * it wraps. A hashing stream sits underneath, so its digest shows whether the whole body got
 * through, whatever was kept. A rewind has to reach both layers, or a retried answer would be
 * mixed with the first one.
 */
#include "app/fetch/body_prefix_stream.h"

#include "app/fetch/hashing_stream.h"

#include <gtest/gtest.h>

namespace {

// FIPS 180-2's two-block example and its SHA-256.
const std::string kTwoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const char *const kTwoBlocksSha =
    "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
const char *const kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

} // namespace

TEST(BodyPrefixStream, KeepsTheStartAndPassesEveryByteOn) {
    struct Case {
        const char *name;
        size_t keep;
        size_t piece;
    };
    // The body is 56 bytes long. With keep 10 and pieces of 7, the cut falls three bytes into the
    // second piece; with keep 14 it falls exactly after it.
    const Case cases[] = {
        {"keep nothing", 0, 5},
        {"cut inside a piece", 10, 7},
        {"cut at a piece's end", 14, 7},
        {"keep more than the body", 1000, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto hashing = std::make_unique<THashingStream>();
        // The pointer is taken before ownership moves into the prefix stream, and it may be used
        // only while that stream lives.
        THashingStream *hash = hashing.get();
        TBodyPrefixStream s(std::move(hashing), c.keep);
        for (size_t at = 0; at < kTwoBlocks.size(); at += c.piece)
            s.WriteBuffer(kTwoBlocks.data() + at,
                          static_cast<int64_t>(std::min(c.piece, kTwoBlocks.size() - at)));
        // substr stops at the end of the text, so keep 1000 expects the whole body.
        EXPECT_EQ(s.Prefix(), kTwoBlocks.substr(0, c.keep));
        EXPECT_EQ(hash->HexDigest(), kTwoBlocksSha);
        EXPECT_EQ(s.Size(), static_cast<int64_t>(kTwoBlocks.size()));
    }
}

TEST(BodyPrefixStream, ARewindForARetryStartsTheKeptBodyAnew) {
    auto hashing = std::make_unique<THashingStream>();
    THashingStream *hash = hashing.get();
    TBodyPrefixStream s(std::move(hashing), 16);
    // These 17 bytes overfill the limit of 16, so the rewind has to empty a prefix that is already
    // full.
    s.WriteBuffer("first answer body", 17);
    s.SetPosition(0);
    s.SetSize(0);
    s.WriteBuffer("abc", 3);
    EXPECT_EQ(s.Prefix(), "abc");
    EXPECT_EQ(hash->HexDigest(), kAbcSha);
}
