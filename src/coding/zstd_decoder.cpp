#include "coding/zstd_decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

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

void TIdZstdDecoder::Decode(const char *data, size_t size) {
    ZSTD_inBuffer in{data, size, 0};
    size_t taken = 0;
    for (;;) {
        // A frame whose header and body arrive in one call, with a stated
        // size that fits the output block, is decoded in one pass that
        // skips the window limit; the same frame in pieces is refused. So
        // a frame's first byte goes in alone: that one-pass decoding only
        // starts from a frame's first byte, and the verdict no longer
        // depends on how the socket cut the body.
        ZSTD_inBuffer slice = in;
        if (!FFrameOpen && in.size - in.pos > 1)
            slice.size = in.pos + 1;
        ZSTD_outBuffer out{FOut.get(), kDecodedPieceSize, 0};
        const size_t hint = ZSTD_decompressStream(FContext, &out, &slice);
        in.pos = slice.pos;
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
        // 0: the frame ended and all of it is out. A call that moved
        // nothing says only what a next frame would need.
        if (in.pos > taken || out.pos > 0)
            FFrameOpen = hint != 0;
        taken = in.pos;
        if (in.pos == in.size && out.pos < out.size)
            return;
    }
}

void TIdZstdDecoder::End() {
    if (FFrameOpen)
        throw EIdContentDecodingError(RSTruncatedZstd);
}
