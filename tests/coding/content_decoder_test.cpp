#include "coding/content_decoder.h"

#include "coding/encoders.h"
#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace coding_test;

namespace {

// What a decoder made of a coded body fed in pieces, Finish included.
struct TOutcome {
    std::string Decoded;
    std::string Failure; // as FailureOf gives it
    size_t LargestPiece = 0;
};

// seed as Pieces takes it; most bounds the pieces' size.
TOutcome Decode(std::string_view contentEncoding, std::string_view coded, uint32_t seed,
                size_t most = 5000) {
    TOutcome o;
    const TIdContentCodings codings = ParseContentEncoding(contentEncoding);
    if (!codings.Known()) {
        o.Failure = "unknown coding " + codings.Unknown;
        return o;
    }
    o.Failure = FailureOf([&] {
        auto decoder = MakeContentDecoder(codings.Codings, [&](const char *data, size_t size) {
            o.Decoded.append(data, size);
            o.LargestPiece = std::max(o.LargestPiece, size);
        });
        for (std::string_view piece : Pieces(coded, seed, most))
            decoder->Write(piece.data(), piece.size());
        decoder->Finish();
    });
    return o;
}

// Whole, in random pieces, and byte by byte or nearly: the splits must not
// change what comes out.
struct TFeeding {
    uint32_t Seed;
    size_t Most;
} const kFeedings[] = {{0, 0}, {1, 5000}, {2, 70000}, {3, 3}};

const char *const kNoException = "no exception";

std::string Failed(const char *reason) {
    return std::string("EIdContentDecodingError: Content decoding failed: ") + reason;
}

const std::string &Body() {
    // Past two output blocks, so the sink gets several.
    static const std::string body = SampleBody(160000);
    return body;
}

} // namespace

TEST(ContentDecoder, DecodesBodiesCodedByTheRealLibraries) {
    const std::string &body = Body();
    const std::string small = "<html>hello</html>\n";
    struct Case {
        const char *name;
        const char *contentEncoding;
        std::string coded;
        const std::string &decoded;
    } cases[] = {
        {"gzip", "gzip", Deflate(body, kGzipWindow), body},
        {"x-gzip", "x-gzip", Deflate(body, kGzipWindow), body},
        {"gzip, fastest", "gzip", Deflate(body, kGzipWindow, 1), body},
        {"gzip, small body", "GZIP", Deflate(small, kGzipWindow), small},
        {"deflate, zlib format", "deflate", Deflate(body, kZlibWindow), body},
        {"deflate, zlib format, best", "deflate", Deflate(body, kZlibWindow, 9), body},
        {"deflate, raw", "deflate", Deflate(body, kRawWindow), body},
        {"deflate, raw, small body", "deflate", Deflate(small, kRawWindow), small},
        {"br", "br", Brotli(body), body},
        {"br, 16 MiB window, best", "br", Brotli(small, 11, 24), small},
        {"zstd", "zstd", Zstd(body), body},
        {"zstd, level 19", "zstd", Zstd(body, 19), body},
        {"gzip then br", "gzip, br", EncodeAll({ccGzip, ccBrotli}, body), body},
        {"br then gzip", " br ,GZip", EncodeAll({ccBrotli, ccGzip}, body), body},
        {"zstd then deflate", "zstd, deflate", EncodeAll({ccZstd, ccDeflate}, body), body},
        {"identity between", "gzip, identity, zstd", EncodeAll({ccGzip, ccZstd}, body), body},
        {"identity", "identity", body, body},
        {"no coding", "", body, body},
    };
    for (const Case &c : cases)
        for (const TFeeding &f : kFeedings) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(f.Seed));
            const TOutcome o = Decode(c.contentEncoding, c.coded, f.Seed, f.Most);
            EXPECT_EQ(o.Failure, kNoException);
            EXPECT_EQ(o.Decoded.size(), c.decoded.size());
            EXPECT_TRUE(o.Decoded == c.decoded);
            EXPECT_LE(o.LargestPiece, kDecodedPieceSize);
        }
}

TEST(ContentDecoder, TakesWhatBrowsersTakeAroundAStream) {
    const std::string a = SampleBody(70000, 1), b = SampleBody(5000, 2);
    const std::string gzipA = Deflate(a, kGzipWindow);
    struct Case {
        const char *name;
        const char *contentEncoding;
        std::string coded;
        std::string decoded;
        std::string failure;
    } cases[] = {
        {"gzip members back to back", "gzip",
         gzipA + Deflate(b, kGzipWindow) + Deflate("", kGzipWindow) + Deflate(a, kGzipWindow),
         a + b + a, kNoException},
        {"junk after a gzip member", "gzip", gzipA + "<!-- junk -->\n", a, kNoException},
        {"zeros after a gzip member", "gzip", gzipA + std::string(8, '\0'), a, kNoException},
        {"half a magic after a gzip member", "gzip", gzipA + "\x1f", a, kNoException},
        {"a second member cut in its magic's wake", "gzip", gzipA + "\x1f\x8b", a,
         Failed("truncated gzip stream")},
        {"a second member that is no gzip", "gzip", gzipA + "\x1f\x8bjunk", a,
         Failed("corrupt gzip stream")},
        {"junk after a zlib stream", "deflate", Deflate(a, kZlibWindow) + "junk", a, kNoException},
        {"junk after a raw deflate stream", "deflate", Deflate(a, kRawWindow) + "junk", a,
         kNoException},
        {"junk after a br stream", "br", Brotli(a) + "junk", a, kNoException},
        {"zstd frames back to back", "zstd", Zstd(a) + Zstd(b), a + b, kNoException},
        // A frame is announced by its magic; what has none is no frame.
        {"junk after a zstd frame", "zstd", Zstd(a) + "junk", a, Failed("corrupt zstd stream")},
        // The empty answers to HEAD, 204 and 304 carry the full answer's coding.
        {"gzip, no byte at all", "gzip", "", "", kNoException},
        {"deflate, no byte at all", "deflate", "", "", kNoException},
        {"br, no byte at all", "br", "", "", kNoException},
        {"zstd, no byte at all", "zstd", "", "", kNoException},
        {"stacked, no byte at all", "gzip, br", "", "", kNoException},
    };
    for (const Case &c : cases)
        for (const TFeeding &f : kFeedings) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(f.Seed));
            const TOutcome o = Decode(c.contentEncoding, c.coded, f.Seed, f.Most);
            EXPECT_EQ(o.Failure, c.failure);
            EXPECT_EQ(o.Decoded.size(), c.decoded.size());
            EXPECT_TRUE(o.Decoded == c.decoded);
        }
}

TEST(ContentDecoder, FailsOnAStreamCutShort) {
    const std::string &body = Body();
    struct Case {
        const char *name;
        const char *contentEncoding;
        std::string coded;
        const char *reason;
        // Where the coded body is cut; none: at its first byte, its half,
        // and all but its last byte (for gzip, inside the trailer).
        std::vector<size_t> cuts = {};
    } cases[] = {
        {"gzip", "gzip", Deflate(body, kGzipWindow), "truncated gzip stream"},
        {"deflate, zlib format", "deflate", Deflate(body, kZlibWindow), "truncated deflate stream"},
        {"deflate, raw", "deflate", Deflate(body, kRawWindow), "truncated deflate stream"},
        {"br", "br", Brotli(body), "truncated br stream"},
        {"zstd", "zstd", Zstd(body), "truncated zstd stream"},
        {"gzip then br, br cut", "gzip, br", EncodeAll({ccGzip, ccBrotli}, body),
         "truncated br stream"},
        // The br stream is whole; the gzip stream inside it is not.
        {"gzip then br, gzip cut",
         "gzip, br",
         Brotli(Deflate(body, kGzipWindow).substr(0, 9000)),
         "truncated gzip stream",
         {std::string::npos}},
    };
    for (const Case &c : cases) {
        std::vector<size_t> cuts = c.cuts;
        if (cuts.empty())
            cuts = {1, c.coded.size() / 2, c.coded.size() - 1};
        for (size_t cut : cuts)
            for (const TFeeding &f : kFeedings) {
                SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut) + ", seed " +
                             std::to_string(f.Seed));
                const TOutcome o = Decode(c.contentEncoding,
                                          std::string_view(c.coded).substr(0, cut), f.Seed, f.Most);
                EXPECT_EQ(o.Failure, Failed(c.reason));
                // What came before the cut is the body's start.
                EXPECT_TRUE(std::string_view(body).starts_with(o.Decoded));
            }
    }
}

TEST(ContentDecoder, FailsOnACorruptStream) {
    const std::string &body = Body();
    const auto flipped = [](std::string coded, size_t fromEnd) {
        coded[coded.size() - fromEnd] ^= 0x01;
        return coded;
    };
    struct Case {
        const char *name;
        const char *contentEncoding;
        std::string coded;
        const char *reason;
        // The bytes the sink must have had before the fault.
        std::string before = {};
    } cases[] = {
        {"gzip, CRC-32 off (RFC 1952 2.3.1)", "gzip", flipped(Deflate(body, kGzipWindow), 8),
         "corrupt gzip stream"},
        {"gzip, length off", "gzip", flipped(Deflate(body, kGzipWindow), 1), "corrupt gzip stream"},
        {"gzip, method 7", "gzip", std::string("\x1f\x8b\x07\x00\x00\x00\x00\x00\x00\x03", 10),
         "corrupt gzip stream"},
        {"gzip, a page sent as it is", "gzip", "<html></html>", "corrupt gzip stream"},
        {"zlib, Adler-32 off (RFC 1950 2.2)", "deflate", flipped(Deflate(body, kZlibWindow), 1),
         "corrupt deflate stream"},
        {"zlib, asks for a preset dictionary", "deflate",
         std::string("\x78\x20\x00\x00\x00\x01\x03\x00", 8), "corrupt deflate stream"},
        {"raw deflate, reserved block type (RFC 1951 3.2.3)", "deflate", std::string("\x07\x00", 2),
         "corrupt deflate stream"},
        {"raw deflate, stored block's NLEN off (RFC 1951 3.2.4)", "deflate",
         DeflateFlushed(body, kRawWindow) + std::string("\x00\x05\x00\x00\x00", 5),
         "corrupt deflate stream", body},
        {"zlib, stored block's NLEN off", "deflate",
         DeflateFlushed(body, kZlibWindow) + std::string("\x00\x05\x00\x00\x00", 5),
         "corrupt deflate stream", body},
        {"br, reserved window bits (RFC 7932 9.1)", "br", std::string("\x11\x00\x00\x00", 4),
         "corrupt br stream"},
        // Not checked for what came before: the library keeps what it decoded
        // in its window until it needs input, and drops it on a fault.
        {"br, reserved meta-block bit (RFC 7932 9.2)", "br",
         BrotliFlushed(body) + std::string("\x0e\x00", 2), "corrupt br stream"},
        {"zstd, no magic number", "zstd", std::string(8, '\0'), "corrupt zstd stream"},
        {"zstd, checksum off (RFC 8878 3.1.1)", "zstd", flipped(Zstd(body), 1),
         "corrupt zstd stream"},
        // The magic of a pre-standard version, which the library still reads.
        {"zstd, a v0.6 frame's magic (RFC 8878 3.1.1)", "zstd",
         std::string("\x26\xb5\x2f\xfd\x00\x30\x02\x00\xe2", 9), "corrupt zstd stream"},
        {"zstd, a v0.6 frame after a frame", "zstd",
         Zstd(body) + std::string("\x26\xb5\x2f\xfd\x00\x30\x02\x00\xe2", 9), "corrupt zstd stream",
         body},
        {"gzip then br, gzip off", "gzip, br", Brotli(flipped(Deflate(body, kGzipWindow), 8)),
         "corrupt gzip stream"},
        {"gzip then br, br off", "gzip, br", std::string("\x11\x00\x00\x00", 4),
         "corrupt br stream"},
    };
    for (const Case &c : cases)
        for (const TFeeding &f : kFeedings) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(f.Seed));
            const TOutcome o = Decode(c.contentEncoding, c.coded, f.Seed, f.Most);
            EXPECT_EQ(o.Failure, Failed(c.reason));
            if (!c.before.empty()) {
                EXPECT_EQ(o.Decoded.size(), c.before.size());
                EXPECT_TRUE(o.Decoded == c.before);
            }
        }
}

TEST(ContentDecoder, RefusesAZstdWindowAbove8MiB) {
    // Over 8 MiB, so the encoder keeps the window it is given: a MiB of
    // text over and over, each copy 1 MiB back.
    std::string body;
    const std::string mebibyte = SampleBody(1 << 20, 3);
    for (int i = 0; i < 9; ++i)
        body += mebibyte;
    body += "end";
    const TOutcome at8 = Decode("zstd", Zstd(body, 3, 23), 1, 70000);
    EXPECT_EQ(at8.Failure, kNoException);
    EXPECT_TRUE(at8.Decoded == body);

    const TOutcome at16 = Decode("zstd", Zstd(body, 3, 24), 1, 70000);
    EXPECT_EQ(at16.Failure, Failed("zstd window above 8 MiB"));
    EXPECT_EQ(at16.Decoded, "");
}

TEST(ContentDecoder, RefusesTheWindowOfASmallWholeFrameToo) {
    // RFC 8878 3.1.1: magic, a header with a 2-byte content size (FHD 0x40)
    // and the window descriptor given, then one last raw block of 300
    // bytes. The content would fit any output block, but the frame still
    // asks for its window, whether it comes whole or in pieces.
    const std::string content = SampleBody(300, 5);
    const auto frame = [&](char windowDescriptor) {
        std::string f("\x28\xb5\x2f\xfd\x40", 5);
        f += windowDescriptor;
        f += std::string("\x2c\x00", 2);     // 300 - 256
        f += std::string("\x61\x09\x00", 3); // last, raw, 300 bytes
        return f + content;
    };
    for (const TFeeding &f : kFeedings) {
        SCOPED_TRACE("seed " + std::to_string(f.Seed));
        const TOutcome at8 = Decode("zstd", frame('\x68'), f.Seed, f.Most); // 2^23
        EXPECT_EQ(at8.Failure, kNoException);
        EXPECT_EQ(at8.Decoded, content);
        const TOutcome at16 = Decode("zstd", frame('\x70'), f.Seed, f.Most); // 2^24
        EXPECT_EQ(at16.Failure, Failed("zstd window above 8 MiB"));
        EXPECT_EQ(at16.Decoded, "");
    }
}

TEST(ContentDecoder, StacksAtMostFiveCodings) {
    const std::string body = SampleBody(20000);
    const std::vector<TIdContentCoding> five(5, ccGzip), six(6, ccGzip);
    const TOutcome o = Decode("gzip, gzip, gzip, gzip, gzip", EncodeAll(five, body), 1);
    EXPECT_EQ(o.Failure, kNoException);
    EXPECT_TRUE(o.Decoded == body);

    EXPECT_EQ(FailureOf([&] { MakeContentDecoder(six, [](const char *, size_t) {}); }),
              Failed("more than 5 content codings"));
}

TEST(ContentDecoder, IsSpentAfterAFailure) {
    const std::string coded = Deflate(Body(), kGzipWindow);
    const std::string kSpent = Failed("decoding already failed");

    // Corrupt data, then a good piece: the decoder does not pick up again.
    auto corrupt = MakeContentDecoder({ccGzip}, [](const char *, size_t) {});
    EXPECT_EQ(FailureOf([&] { corrupt->Write("\x1f\x8b\x07\x00", 4); }),
              Failed("corrupt gzip stream"));
    EXPECT_EQ(FailureOf([&] { corrupt->Write(coded.data(), coded.size()); }), kSpent);
    EXPECT_EQ(FailureOf([&] { corrupt->Finish(); }), kSpent);

    // A sink that raises (a full disk, a cancelled fetch): its own exception
    // passes through, and the decoder stops there.
    int calls = 0;
    auto refusing = MakeContentDecoder({ccBrotli, ccGzip}, [&](const char *, size_t) {
        ++calls;
        throw std::runtime_error("sink refused");
    });
    const std::string stacked = EncodeAll({ccBrotli, ccGzip}, Body());
    EXPECT_EQ(FailureOf([&] { refusing->Write(stacked.data(), stacked.size()); }),
              "std::runtime_error: sink refused");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(FailureOf([&] { refusing->Write(stacked.data(), stacked.size()); }), kSpent);
}
