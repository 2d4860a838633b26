/*
 * Passes coded bytes to a decoder whose sink writes to the target, and counts the bytes on both
 * sides. Seek and SetSize work on the coded count, and going back to 0 cuts the target and builds
 * a new decoder.
 */
#include "coding/decoding_stream.h"

#include "core/exception.h"

const char *const SDecodingStreamSeek = "A decoding stream moves only to its start or its end";

TIdDecodingStream::TIdDecodingStream(const std::vector<TIdContentCoding> &codings, TStream &target)
    : FCodings(codings), FTarget(&target), FTargetStart(target.Position()) {
    Restart();
}

void TIdDecodingStream::Restart() {
    FDecoder = MakeContentDecoder(FCodings, [this](const char *data, size_t size) {
        FTarget->WriteBuffer(data, static_cast<int64_t>(size));
        FDecoded += static_cast<int64_t>(size);
    });
    FReceived = 0;
    FDecoded = 0;
}

int64_t TIdDecodingStream::Read(void *, int64_t) {
    return 0;
}

int64_t TIdDecodingStream::Write(const void *buffer, int64_t count) {
    if (count <= 0)
        return 0;
    // Counted before decoding: if the first piece raises, a move to 0 still differs from FReceived
    // and so replaces the spent decoder.
    FReceived += count;
    FDecoder->Write(static_cast<const char *>(buffer), static_cast<size_t>(count));
    return count;
}

int64_t TIdDecodingStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Position and size are both FReceived, so after 500 bytes an offset of -500 from either gives
    // 0.
    const int64_t target = origin == soCurrent || origin == soEnd ? FReceived + offset : offset;
    if (target == FReceived)
        return FReceived;
    if (target != 0)
        throw EStreamError(SDecodingStreamSeek);
    FTarget->SetPosition(FTargetStart);
    FTarget->SetSize(FTargetStart);
    Restart();
    return 0;
}

void TIdDecodingStream::SetSize(int64_t size) {
    Seek(size, soBeginning);
}

void TIdDecodingStream::Finish() {
    FDecoder->Finish();
}
