// Any bytes as a coded body. The first byte picks the Content-Encoding
// value, the second seeds the sizes of the pieces, the rest is the body. It
// is decoded twice, whole by a decoder and in pieces through a decoding
// stream: both must succeed with the same bytes or both fail, for one
// coding with the same message. Only EIdContentDecodingError may come out of decoding. Bombs are
// stopped once their output passes a budget, by a sink that raises, which
// also shows that a decoder cleans up after its sink fails.
#include "coding/decoding_stream.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const char *const kContentEncodings[] = {
    "gzip",          "x-gzip",
    "deflate",       "br",
    "zstd",          "identity",
    "gzip, br",      "br, gzip",
    "deflate, zstd", "zstd, deflate",
    "gzip, gzip",    "br, br",
    "zstd, zstd",    "gzip, deflate, br, zstd",
    " GZip ,,BR ",   "compress",
};

// Two output blocks, so a block boundary is crossed; past it a body is a
// bomb, and decoding it to the end would only cost time (the tests decode a
// bomb of 1 GiB whole).
constexpr int64_t kBudget = 2 * static_cast<int64_t>(kDecodedPieceSize);

struct TBudgetSpent {};

// What one decoding produced: a CRC-32 of the bytes (the same however they
// were split), their count, and how it ended ("" when it succeeded).
struct TResult {
    uLong Hash = crc32(0, nullptr, 0);
    int64_t Count = 0;
    std::string Failure;
    bool OverBudget = false;

    void Take(const char *data, size_t size) {
        Hash = crc32(Hash, reinterpret_cast<const Bytef *>(data), static_cast<uInt>(size));
        Count += static_cast<int64_t>(size);
        if (Count > kBudget)
            throw TBudgetSpent();
    }
};

class THashingStream : public TStream {
public:
    explicit THashingStream(TResult &result) : FResult(result) {}
    int64_t Read(void *, int64_t) override { return 0; }
    int64_t Write(const void *buffer, int64_t count) override {
        FResult.Take(static_cast<const char *>(buffer), static_cast<size_t>(count));
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return FResult.Count; }
    void SetSize(int64_t) override {}

private:
    TResult &FResult;
};

template <typename Run> void Capture(TResult &result, Run run) {
    try {
        run();
    } catch (const EIdContentDecodingError &e) {
        result.Failure = e.Message();
    } catch (const TBudgetSpent &) {
        result.OverBudget = true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const TIdContentCodings codings =
        ParseContentEncoding(kContentEncodings[data[0] % std::size(kContentEncodings)]);
    if (!codings.Known())
        return 0;
    uint32_t random = data[1] * 2654435761u + 1;
    const std::string_view body(reinterpret_cast<const char *>(data + 2), size - 2);

    TResult whole;
    Capture(whole, [&] {
        auto decoder = MakeContentDecoder(
            codings.Codings, [&](const char *bytes, size_t n) { whole.Take(bytes, n); });
        decoder->Write(body.data(), body.size());
        decoder->Finish();
    });

    TResult pieces;
    THashingStream target(pieces);
    TIdDecodingStream stream(codings.Codings, target);
    Capture(pieces, [&] {
        for (size_t at = 0; at < body.size();) {
            random = random * 1103515245u + 12345u;
            // Mostly short pieces, some single bytes, some empty.
            const size_t n = std::min<size_t>(body.size() - at, (random >> 16) % 97);
            stream.WriteBuffer(body.data() + at, static_cast<int64_t>(n));
            at += n;
        }
        stream.Finish();
    });

    if (whole.OverBudget || pieces.OverBudget)
        return 0;
    // A stack may fail in another layer when split otherwise: an outer
    // layer passes on more or less before its own fault shows.
    if (whole.Failure.empty() != pieces.Failure.empty())
        std::abort();
    if (codings.Codings.size() <= 1 && whole.Failure != pieces.Failure)
        std::abort();
    if (stream.DecodedBytes() != pieces.Count)
        std::abort();
    if (whole.Failure.empty()) {
        if (whole.Hash != pieces.Hash || whole.Count != pieces.Count)
            std::abort();
        if (stream.ReceivedBytes() != static_cast<int64_t>(body.size()))
            std::abort();
        // Nothing to undo: the body comes out as it went in.
        if (codings.Codings.empty() && whole.Count != static_cast<int64_t>(body.size()))
            std::abort();
    }
    return 0;
}
