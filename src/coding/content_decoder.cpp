#include "coding/content_decoder.h"

#include "coding/brotli_decoder.h"
#include "coding/zlib_decoder.h"
#include "coding/zstd_decoder.h"
#include "core/text.h"

#include <algorithm>
#include <string>

const char *const RSContentDecodingFailed = "Content decoding failed: %s";
const char *const RSDecodingAfterFailure = "decoding already failed";
const char *const RSTooManyCodings = "more than 5 content codings";

EIdContentDecodingError::EIdContentDecodingError(std::string_view reason)
    : EIdException(Format(RSContentDecodingFailed, std::string(reason).c_str())) {}

void TIdContentDecoder::Write(const char *data, size_t size) {
    if (FFailed)
        throw EIdContentDecodingError(RSDecodingAfterFailure);
    if (size == 0)
        return;
    FStarted = true;
    try {
        Decode(data, size);
    } catch (...) {
        FFailed = true;
        throw;
    }
}

void TIdContentDecoder::Finish() {
    if (FFailed)
        throw EIdContentDecodingError(RSDecodingAfterFailure);
    if (!FStarted)
        return;
    try {
        End();
    } catch (...) {
        FFailed = true;
        throw;
    }
}

namespace {

std::unique_ptr<TIdContentDecoder> MakeOne(TIdContentCoding coding, TIdDecodedSink sink) {
    switch (coding) {
    case ccGzip:
        return std::make_unique<TIdGzipDecoder>(std::move(sink));
    case ccDeflate:
        return std::make_unique<TIdDeflateDecoder>(std::move(sink));
    case ccBrotli:
        return std::make_unique<TIdBrotliDecoder>(std::move(sink));
    case ccZstd:
        return std::make_unique<TIdZstdDecoder>(std::move(sink));
    }
    return nullptr;
}

class TIdentityDecoder final : public TIdContentDecoder {
public:
    explicit TIdentityDecoder(TIdDecodedSink sink) : TIdContentDecoder(std::move(sink)) {}

protected:
    // The sink's pieces stay within kDecodedPieceSize, whatever the writer's.
    void Decode(const char *data, size_t size) override {
        for (size_t at = 0; at < size; at += kDecodedPieceSize)
            Emit(data + at, std::min(kDecodedPieceSize, size - at));
    }
    void End() override {}
};

// Codings applied one over another. The server applied them in the order
// listed (RFC 9110 8.4), so the body reaches the last listed first and each
// layer's output is the next one's input.
class TStackedDecoder final : public TIdContentDecoder {
public:
    TStackedDecoder(const std::vector<TIdContentCoding> &codings, TIdDecodedSink sink)
        : TIdContentDecoder(nullptr) {
        for (TIdContentCoding coding : codings) {
            TIdDecodedSink to = sink;
            if (!FLayers.empty())
                to = [inner = FLayers.back().get()](const char *data, size_t size) {
                    inner->Write(data, size);
                };
            FLayers.push_back(MakeOne(coding, std::move(to)));
        }
    }

protected:
    void Decode(const char *data, size_t size) override { FLayers.back()->Write(data, size); }
    // The outer layers end first: a cut outer stream is the cause of
    // whatever the inner ones miss.
    void End() override {
        for (auto layer = FLayers.rbegin(); layer != FLayers.rend(); ++layer)
            (*layer)->Finish();
    }

private:
    // Owned; FLayers[0] undoes the first coding listed and writes to the
    // sink, each later one writes to the one before it.
    std::vector<std::unique_ptr<TIdContentDecoder>> FLayers;
};

} // namespace

std::unique_ptr<TIdContentDecoder> MakeContentDecoder(const std::vector<TIdContentCoding> &codings,
                                                      TIdDecodedSink sink) {
    if (codings.size() > kMaxContentCodings)
        throw EIdContentDecodingError(RSTooManyCodings);
    if (codings.empty())
        return std::make_unique<TIdentityDecoder>(std::move(sink));
    if (codings.size() == 1)
        return MakeOne(codings[0], std::move(sink));
    return std::make_unique<TStackedDecoder>(codings, std::move(sink));
}
