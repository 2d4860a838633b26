/*
 * Undoes the br coding by feeding every piece to one libbrotlidec state that lives as long as the
 * object. Decode drains the output after each library call and remembers when the stream has
 * ended, which lets End tell a complete body from a cut one.
 */
#include "coding/brotli_decoder.h"

#include <brotli/decode.h>

#include <cstdint>
#include <new>

const char *const RSCorruptBrotli = "corrupt br stream";
const char *const RSTruncatedBrotli = "truncated br stream";

TIdBrotliDecoder::TIdBrotliDecoder(TIdDecodedSink sink)
    : TIdContentDecoder(std::move(sink)),
      FState(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
    if (FState == nullptr)
        throw std::bad_alloc();
}

TIdBrotliDecoder::~TIdBrotliDecoder() {
    BrotliDecoderDestroyInstance(FState);
}

void TIdBrotliDecoder::Decode(const char *data, size_t size) {
    if (FStreamEnded)
        return;
    auto next = reinterpret_cast<const uint8_t *>(data);
    size_t available = size;
    for (;;) {
        // The decoder hands out its own ring buffer, so no output block of
        // ours is filled and copied again.
        size_t noRoom = 0;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(FState, &available, &next, &noRoom, nullptr, nullptr);
        // Drained before the result is looked at, because success returns at once and would leave
        // these bytes behind.
        while (BrotliDecoderHasMoreOutput(FState)) {
            size_t take = kDecodedPieceSize;
            const uint8_t *out = BrotliDecoderTakeOutput(FState, &take);
            Emit(reinterpret_cast<const char *>(out), take);
        }
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            FStreamEnded = true;
            return;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            return;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_ERROR:
            // The library's error codes are negative, so the allocation failures run from
            // BLOCK_TYPE_TREES up to CONTEXT_MODES. Running out of memory must not be reported as
            // corrupt data.
            if (BrotliDecoderGetErrorCode(FState) <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES &&
                BrotliDecoderGetErrorCode(FState) >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES)
                throw std::bad_alloc();
            throw EIdContentDecodingError(RSCorruptBrotli);
        }
    }
}

void TIdBrotliDecoder::End() {
    if (!FStreamEnded)
        throw EIdContentDecodingError(RSTruncatedBrotli);
}
