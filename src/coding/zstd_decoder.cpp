#include "coding/zstd_decoder.h"

#define ZSTD_STATIC_LINKING_ONLY // ZSTD_getFrameHeader
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdint>
#include <new>

const char *const RSCorruptZstd = "corrupt zstd stream";
const char *const RSTruncatedZstd = "truncated zstd stream";
const char *const RSZstdWindowTooLarge = "zstd window above 8 MiB";

TIdZstdDecoder::TIdZstdDecoder(TIdDecodedSink sink)
    : TIdContentDecoder(std::move(sink)), FContext(ZSTD_createDCtx()),
      FOut(std::make_unique_for_overwrite<char[]>(kDecodedPieceSize)) {
    if (FContext == nullptr)
        throw std::bad_alloc();
    ZSTD_DCtx_setParameter(FContext, ZSTD_d_windowLogMax, kZstdWindowLogMax);
}

TIdZstdDecoder::~TIdZstdDecoder() {
    ZSTD_freeDCtx(FContext);
}

// The library decides some frames by the bytes that one call happens to
// hold: a small frame whose header and body come in one call is decoded in a
// single pass that skips the window limit, and a header it cannot read is
// tried again as a pre-standard (v0.x) frame from the start of the call.
// So each frame's header is gathered here and judged whole (RFC 8878 3.1.1),
// then handed over in a call of its own: the verdict does not depend on how
// the socket cut the body.
void TIdZstdDecoder::Decode(const char *data, size_t size) {
    while (size > 0) {
        if (FFrameOpen) {
            const size_t taken = Stream(data, size);
            data += taken;
            size -= taken;
            continue;
        }
        FHeader[FHeaderSize++] = *data++;
        --size;
        ZSTD_frameHeader header;
        const size_t need = ZSTD_getFrameHeader(&header, FHeader, FHeaderSize);
        if (ZSTD_isError(need) || need > sizeof FHeader)
            throw EIdContentDecodingError(RSCorruptZstd);
        if (need > 0)
            continue;
        if (header.frameType == ZSTD_frame &&
            header.windowSize > (uint64_t(1) << kZstdWindowLogMax))
            throw EIdContentDecodingError(RSZstdWindowTooLarge);
        const size_t headerSize = FHeaderSize;
        FHeaderSize = 0;
        FFrameOpen = true;
        Stream(FHeader, headerSize);
    }
}

size_t TIdZstdDecoder::Stream(const char *data, size_t size) {
    ZSTD_inBuffer in{data, size, 0};
    for (;;) {
        ZSTD_outBuffer out{FOut.get(), kDecodedPieceSize, 0};
        const size_t hint = ZSTD_decompressStream(FContext, &out, &in);
        Emit(FOut.get(), out.pos);
        if (ZSTD_isError(hint)) {
            switch (ZSTD_getErrorCode(hint)) {
            case ZSTD_error_memory_allocation:
                throw std::bad_alloc();
            case ZSTD_error_frameParameter_windowTooLarge:
                throw EIdContentDecodingError(RSZstdWindowTooLarge);
            default:
                throw EIdContentDecodingError(RSCorruptZstd);
            }
        }
        // 0: the frame ended and all of it is out; the next one's header is
        // judged here first.
        if (hint == 0) {
            FFrameOpen = false;
            return in.pos;
        }
        if (in.pos == in.size && out.pos < out.size)
            return in.pos;
    }
}

void TIdZstdDecoder::End() {
    if (FFrameOpen || FHeaderSize > 0)
        throw EIdContentDecodingError(RSTruncatedZstd);
}
