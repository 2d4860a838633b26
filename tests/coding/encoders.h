#pragma once
// Bodies for the decoding tests, coded at test time by the real encoders
// (zlib, libbrotlienc, libzstd), and the random pieces they are fed in.

#include "coding/content_coding.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace coding_test {

// zlib's windowBits for each deflate framing.
inline constexpr int kGzipWindow = 16 + MAX_WBITS;
inline constexpr int kZlibWindow = MAX_WBITS;
inline constexpr int kRawWindow = -MAX_WBITS;

// One whole deflate stream of data, framed as windowBits says.
inline std::string Deflate(std::string_view data, int windowBits, int level = 6) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A deflate stream of data that stops after a full flush: its blocks are
// byte-aligned and none is final, so appended bytes stand where the next
// block's header would.
inline std::string DeflateFlushed(std::string_view data, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FULL_FLUSH) != Z_OK || z.avail_in != 0)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A br stream of data that stops after a flush: byte-aligned, no last
// meta-block, so appended bytes stand where the next meta-block's header
// would.
inline std::string BrotliFlushed(std::string_view data) {
    BrotliEncoderState *s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(s, BROTLI_PARAM_QUALITY, 5);
    auto next = reinterpret_cast<const uint8_t *>(data.data());
    size_t available = data.size();
    std::string out;
    do {
        uint8_t block[65536];
        uint8_t *to = block;
        size_t room = sizeof block;
        if (!BrotliEncoderCompressStream(s, BROTLI_OPERATION_FLUSH, &available, &next, &room, &to,
                                         nullptr))
            throw std::runtime_error("BrotliEncoderCompressStream");
        out.append(reinterpret_cast<char *>(block), sizeof block - room);
    } while (available > 0 || BrotliEncoderHasMoreOutput(s));
    BrotliEncoderDestroyInstance(s);
    return out;
}

inline std::string Brotli(std::string_view data, int quality = 5, int lgwin = 22) {
    size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, lgwin, BROTLI_MODE_TEXT, data.size(),
                               reinterpret_cast<const uint8_t *>(data.data()), &size,
                               reinterpret_cast<uint8_t *>(out.data())))
        throw std::runtime_error("BrotliEncoderCompress");
    out.resize(size);
    return out;
}

// windowLog 0 leaves the level's own window.
inline std::string Zstd(std::string_view data, int level = 3, int windowLog = 0) {
    ZSTD_CCtx *c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    if (windowLog != 0)
        ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const size_t n = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
    ZSTD_freeCCtx(c);
    if (ZSTD_isError(n))
        throw std::runtime_error("ZSTD_compress2");
    out.resize(n);
    return out;
}

// The coding as a server applies it; deflate is the zlib format.
inline std::string Encode(TIdContentCoding coding, std::string_view data) {
    switch (coding) {
    case ccGzip:
        return Deflate(data, kGzipWindow);
    case ccDeflate:
        return Deflate(data, kZlibWindow);
    case ccBrotli:
        return Brotli(data);
    case ccZstd:
        return Zstd(data);
    }
    return {};
}

// Codings applied in the order listed, as a server that lists them did.
inline std::string EncodeAll(const std::vector<TIdContentCoding> &codings, std::string data) {
    for (TIdContentCoding coding : codings)
        data = Encode(coding, data);
    return data;
}

// Text like a page's: words and tags from a small vocabulary, so the codings
// find repeats but not one long run. Deterministic for a seed.
inline std::string SampleBody(size_t size, uint32_t seed = 7) {
    static const char *const kWords[] = {"<div class=\"item\">",
                                         "</div>",
                                         "<p>",
                                         "</p>",
                                         "agent",
                                         "server",
                                         "answer",
                                         "compressed",
                                         "the",
                                         "a",
                                         "body",
                                         "stream",
                                         "window",
                                         "<a href=\"/x?id=",
                                         "\">",
                                         "</a>",
                                         "\n",
                                         "  ",
                                         "Lorem",
                                         "ipsum",
                                         "dolor",
                                         "sit",
                                         "amet,",
                                         "0123456789"};
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::string text;
    text.reserve(size + 32);
    while (text.size() < size) {
        text += kWords[pick(random)];
        text += ' ';
        if (random() % 17 == 0)
            text += std::to_string(random());
    }
    text.resize(size);
    return text;
}

// Cuts bytes into pieces of random size as socket reads would bring them:
// empty pieces, single bytes and runs up to `most` bytes. Seed 0 gives the
// whole text as one piece.
inline std::vector<std::string_view> Pieces(std::string_view bytes, uint32_t seed,
                                            size_t most = 5000) {
    std::vector<std::string_view> pieces;
    if (seed == 0) {
        pieces.push_back(bytes);
        return pieces;
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> size(0, most);
    while (!bytes.empty()) {
        size_t n = random() % 4 == 0 ? random() % 3 : size(random);
        n = std::min(n, bytes.size());
        pieces.push_back(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    return pieces;
}

} // namespace coding_test
