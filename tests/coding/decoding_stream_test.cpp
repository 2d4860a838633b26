#include "coding/decoding_stream.h"

#include "coding/encoders.h"
#include "core/exception.h"
#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace coding_test;

namespace {

// A sink that keeps nothing: it counts the bytes and remembers the largest
// write.
class TCountingStream : public TStream {
public:
    int64_t Read(void *, int64_t) override { return 0; }
    int64_t Write(const void *, int64_t count) override {
        FSize += count;
        Largest = std::max(Largest, count);
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    int64_t Size() override { return FSize; }
    void SetSize(int64_t size) override { FSize = size; }

    int64_t Largest = 0;

private:
    int64_t FSize = 0;
};

void WriteInPieces(TStream &stream, std::string_view bytes, uint32_t seed) {
    for (std::string_view piece : Pieces(bytes, seed))
        stream.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
}

// A gzip member of `mebibytes` MiB of zeros, handed to take piece by piece
// as it is made, so neither it nor its decoded form is ever whole. Each MiB
// is the same run of deflate blocks: after a full flush the blocks are
// byte-aligned and refer to nothing before them, so the run decodes to one
// more MiB wherever it stands (RFC 1951 3.2). The trailer's CRC-32 is
// combined from the one of a MiB.
void ZerosAsGzip(int mebibytes, const std::function<void(std::string_view)> &take) {
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, kRawWindow, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string run(64 * 1024, '\0'), last(64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef *>(run.data());
    z.avail_out = static_cast<uInt>(run.size());
    ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    ASSERT_EQ(z.avail_in, 0u);
    run.resize(run.size() - z.avail_out);
    z.next_out = reinterpret_cast<Bytef *>(last.data());
    z.avail_out = static_cast<uInt>(last.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END); // the final, empty block
    last.resize(last.size() - z.avail_out);
    deflateEnd(&z);

    const uLong mibCrc =
        crc32(0, reinterpret_cast<const Bytef *>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong crc = 0;
    for (int i = 0; i < mebibytes; ++i)
        crc = crc32_combine(crc, mibCrc, static_cast<z_off_t>(zeros.size()));
    const uint32_t size = static_cast<uint32_t>(uint64_t(mebibytes) << 20); // ISIZE: modulo 2^32
    std::string trailer;
    for (uint32_t v : {static_cast<uint32_t>(crc), size})
        for (int shift = 0; shift < 32; shift += 8)
            trailer += static_cast<char>((v >> shift) & 0xff);

    // RFC 1952 2.3: magic, method 8, no flags, no time, no extra flags, Unix.
    take(std::string_view("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10));
    for (int i = 0; i < mebibytes; ++i)
        take(run);
    take(last);
    take(trailer);
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(DecodingStream, WritesTheDecodedBodyToItsTargetAndCountsBothSides) {
    const std::string body = SampleBody(200000);
    struct Case {
        const char *contentEncoding;
        std::vector<TIdContentCoding> applied;
    } cases[] = {
        {"gzip", {ccGzip}},
        {"deflate", {ccDeflate}},
        {"br", {ccBrotli}},
        {"zstd", {ccZstd}},
        {"deflate, zstd", {ccDeflate, ccZstd}},
        {"identity", {}},
    };
    for (const Case &c : cases)
        for (uint32_t seed : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(c.contentEncoding) + ", seed " + std::to_string(seed));
            const std::string coded = EncodeAll(c.applied, body);
            // The target already holds a start of its own; the body goes after it.
            TStringStream target("HEAD");
            target.Seek(0, soEnd);
            TIdDecodingStream stream(ParseContentEncoding(c.contentEncoding).Codings, target);
            WriteInPieces(stream, coded, seed);
            stream.Finish();
            EXPECT_TRUE(target.DataString() == "HEAD" + body);
            EXPECT_EQ(stream.ReceivedBytes(), static_cast<int64_t>(coded.size()));
            EXPECT_EQ(stream.DecodedBytes(), static_cast<int64_t>(body.size()));
            // A writer that asks where it is, as the connection does, sees
            // the coded bytes it wrote.
            EXPECT_EQ(stream.Position(), static_cast<int64_t>(coded.size()));
            EXPECT_EQ(stream.Size(), static_cast<int64_t>(coded.size()));
            EXPECT_EQ(&stream.Target(), &target);
        }
}

TEST(DecodingStream, StartsAgainFromZeroAndMovesNowhereElse) {
    const std::string first = SampleBody(50000, 1), second = SampleBody(40000, 2);
    const std::string coded = Deflate(first, kGzipWindow);
    TStringStream target("HEAD");
    target.Seek(0, soEnd);
    TIdDecodingStream stream({ccGzip}, target);
    stream.WriteBuffer(coded.data(), static_cast<int64_t>(coded.size() / 2));
    ASSERT_GT(stream.DecodedBytes(), 0);

    // Moving to where it is changes nothing.
    const auto half = static_cast<int64_t>(coded.size() / 2);
    EXPECT_EQ(stream.Seek(0, soCurrent), half);
    EXPECT_EQ(stream.Seek(0, soEnd), half);
    stream.SetSize(half);
    EXPECT_EQ(stream.ReceivedBytes(), half);
    EXPECT_EQ(FailureOf([&] { stream.SetPosition(10); }),
              "EStreamError: A decoding stream moves only to its start or its end");
    EXPECT_EQ(FailureOf([&] { stream.SetSize(half + 1); }),
              "EStreamError: A decoding stream moves only to its start or its end");

    // A writer that drops the body (a redirect's) rewinds and cuts its sink.
    stream.SetPosition(0);
    stream.SetSize(0);
    EXPECT_EQ(target.DataString(), "HEAD");
    EXPECT_EQ(stream.ReceivedBytes(), 0);
    EXPECT_EQ(stream.DecodedBytes(), 0);
    const std::string again = Deflate(second, kGzipWindow);
    WriteInPieces(stream, again, 3);
    stream.Finish();
    EXPECT_TRUE(target.DataString() == "HEAD" + second);
    EXPECT_EQ(stream.ReceivedBytes(), static_cast<int64_t>(again.size()));
}

TEST(DecodingStream, PassesDecodingFailuresToItsWriter) {
    const std::string coded = Zstd(SampleBody(50000));
    TStringStream target;
    char byte = 0;

    TIdDecodingStream cut({ccZstd}, target);
    cut.WriteBuffer(coded.data(), static_cast<int64_t>(coded.size() - 1));
    EXPECT_EQ(cut.Read(&byte, 1), 0);
    EXPECT_EQ(FailureOf([&] { cut.Finish(); }),
              "EIdContentDecodingError: Content decoding failed: truncated zstd stream");

    TIdDecodingStream corrupt({ccBrotli}, target);
    EXPECT_EQ(FailureOf([&] { corrupt.WriteBuffer("\x11\x00\x00\x00", 4); }),
              "EIdContentDecodingError: Content decoding failed: corrupt br stream");

    EXPECT_EQ(
        FailureOf([&] { TIdDecodingStream(std::vector<TIdContentCoding>(6, ccGzip), target); }),
        "EIdContentDecodingError: Content decoding failed: more than 5 content codings");
}

TEST(DecodingStream, DecodesAGibibyteOfZerosInBoundedMemory) {
    constexpr int kMebibytes = 1024;
    const long rssBefore = PeakRssKiB();
    TCountingStream target;
    TIdDecodingStream stream({ccGzip}, target);
    int64_t coded = 0;
    ZerosAsGzip(kMebibytes, [&](std::string_view piece) {
        stream.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
        coded += static_cast<int64_t>(piece.size());
    });
    stream.Finish();

    EXPECT_EQ(target.Size(), int64_t(kMebibytes) << 20);
    EXPECT_EQ(stream.DecodedBytes(), int64_t(kMebibytes) << 20);
    EXPECT_EQ(stream.ReceivedBytes(), coded);
    EXPECT_LT(coded, 2 << 20); // over 1000 to 1: a bomb
    EXPECT_LE(target.Largest, static_cast<int64_t>(kDecodedPieceSize));
    // The peak grew by the decoder's state and output block, not by the body.
    EXPECT_LT(PeakRssKiB() - rssBefore, 32 * 1024);
}
