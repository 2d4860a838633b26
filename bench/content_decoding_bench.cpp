// Decoding a compressed body as it streams in, against the library alone.
// Ours: the coded bytes go through a TIdDecodingStream in 256 KiB writes,
// as the connection hands a body to its sink, and the decoded bytes go to a
// stream that counts them. The library alone: the same coded bytes whole in
// memory, decoded by the library's streaming call into one reused output
// block of the size ours uses, and dropped: the limit for a decoder that
// keeps nothing whole. The body is 64 MiB of page-like text, coded once as
// a server would (gzip and deflate level 6, br quality 5, zstd level 3);
// each iteration decodes all of it, 16 iterations make 1 GiB. Rates are of
// decoded bytes, over CPU time.

#include "coding/decoding_stream.h"
#include "coding/encoders.h"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kBodySize = 64 << 20;
// 16 times the body: 1 GiB decoded per row.
constexpr int kIterations = 16;
// What one receive of the connection hands to the body sink.
constexpr size_t kWriteSize = 256 * 1024;

enum TFraming { fGzip, fZlib, fRaw, fBrotli, fZstd };

const std::string &Body() {
    static const std::string body = coding_test::SampleBody(kBodySize);
    return body;
}

const std::string &Coded(TFraming framing) {
    static std::map<TFraming, std::string> cache;
    auto found = cache.find(framing);
    if (found != cache.end())
        return found->second;
    const std::string &body = Body();
    std::string out;
    switch (framing) {
    case fGzip:
        out = coding_test::Deflate(body, coding_test::kGzipWindow);
        break;
    case fZlib:
        out = coding_test::Deflate(body, coding_test::kZlibWindow);
        break;
    case fRaw:
        out = coding_test::Deflate(body, coding_test::kRawWindow);
        break;
    case fBrotli:
        out = coding_test::Brotli(body, 5, 22);
        break;
    case fZstd:
        out = coding_test::Zstd(body, 3);
        break;
    }
    return cache.emplace(framing, std::move(out)).first->second;
}

const char *ContentEncoding(TFraming framing) {
    switch (framing) {
    case fGzip:
        return "gzip";
    case fZlib:
    case fRaw:
        return "deflate";
    case fBrotli:
        return "br";
    case fZstd:
        return "zstd";
    }
    return "";
}

class TCountingStream : public TStream {
public:
    int64_t Read(void *, int64_t) override { return 0; }
    int64_t Write(const void *buffer, int64_t count) override {
        benchmark::DoNotOptimize(buffer);
        FSize += count;
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    int64_t Size() override { return FSize; }
    void SetSize(int64_t size) override { FSize = size; }

private:
    int64_t FSize = 0;
};

void Report(benchmark::State &state, int64_t decoded, const std::string &coded) {
    if (decoded != static_cast<int64_t>(kBodySize))
        state.SkipWithError("decoded size differs");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBodySize));
    state.counters["ratio"] = static_cast<double>(kBodySize) / static_cast<double>(coded.size());
}

void BM_Ours(benchmark::State &state, TFraming framing) {
    const std::string &coded = Coded(framing);
    const std::vector<TIdContentCoding> codings =
        ParseContentEncoding(ContentEncoding(framing)).Codings;
    int64_t decoded = 0;
    for (auto _ : state) {
        TCountingStream target;
        TIdDecodingStream stream(codings, target);
        for (size_t at = 0; at < coded.size(); at += kWriteSize)
            stream.WriteBuffer(coded.data() + at,
                               static_cast<int64_t>(std::min(kWriteSize, coded.size() - at)));
        stream.Finish();
        decoded = stream.DecodedBytes();
    }
    Report(state, decoded, coded);
}

int64_t ZlibAlone(const std::string &coded, int windowBits, char *out) {
    z_stream z{};
    inflateInit2(&z, windowBits);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(coded.data()));
    z.avail_in = static_cast<uInt>(coded.size());
    int64_t total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = static_cast<uInt>(kDecodedPieceSize);
        result = inflate(&z, Z_NO_FLUSH);
        total += static_cast<int64_t>(kDecodedPieceSize - z.avail_out);
        benchmark::DoNotOptimize(out);
    }
    inflateEnd(&z);
    return total;
}

int64_t BrotliAlone(const std::string &coded, char *out) {
    BrotliDecoderState *s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    auto next = reinterpret_cast<const uint8_t *>(coded.data());
    size_t available = coded.size();
    int64_t total = 0;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        auto to = reinterpret_cast<uint8_t *>(out);
        size_t room = kDecodedPieceSize;
        result = BrotliDecoderDecompressStream(s, &available, &next, &room, &to, nullptr);
        total += static_cast<int64_t>(kDecodedPieceSize - room);
        benchmark::DoNotOptimize(out);
    }
    BrotliDecoderDestroyInstance(s);
    return total;
}

int64_t ZstdAlone(const std::string &coded, char *out) {
    ZSTD_DCtx *d = ZSTD_createDCtx();
    ZSTD_inBuffer in{coded.data(), coded.size(), 0};
    int64_t total = 0;
    for (;;) {
        ZSTD_outBuffer o{out, kDecodedPieceSize, 0};
        const size_t hint = ZSTD_decompressStream(d, &o, &in);
        total += static_cast<int64_t>(o.pos);
        benchmark::DoNotOptimize(out);
        if (ZSTD_isError(hint) || hint == 0)
            break;
    }
    ZSTD_freeDCtx(d);
    return total;
}

void BM_LibraryAlone(benchmark::State &state, TFraming framing) {
    const std::string &coded = Coded(framing);
    auto out = std::make_unique<char[]>(kDecodedPieceSize);
    int64_t decoded = 0;
    for (auto _ : state) {
        switch (framing) {
        case fGzip:
            decoded = ZlibAlone(coded, 16 + MAX_WBITS, out.get());
            break;
        case fZlib:
            decoded = ZlibAlone(coded, MAX_WBITS, out.get());
            break;
        case fRaw:
            decoded = ZlibAlone(coded, -MAX_WBITS, out.get());
            break;
        case fBrotli:
            decoded = BrotliAlone(coded, out.get());
            break;
        case fZstd:
            decoded = ZstdAlone(coded, out.get());
            break;
        }
    }
    Report(state, decoded, coded);
}

// Each coding's two rows side by side, so both see the same load.
const bool kRegistered = [] {
    const std::pair<TFraming, const char *> framings[] = {{fGzip, "gzip"},
                                                          {fZlib, "deflate_zlib"},
                                                          {fRaw, "deflate_raw"},
                                                          {fBrotli, "br"},
                                                          {fZstd, "zstd"}};
    for (const auto &[framing, name] : framings) {
        benchmark::RegisterBenchmark((std::string("ours/") + name).c_str(), BM_Ours, framing)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kIterations);
        benchmark::RegisterBenchmark((std::string("library_alone/") + name).c_str(),
                                     BM_LibraryAlone, framing)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kIterations);
    }
    return true;
}();

} // namespace
