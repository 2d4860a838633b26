/*
 * Hands each call to the stream behind and copies written bytes that start below FKeep into
 * FPrefix. FPosition, advanced by Write and set by Seek and SetSize, decides whether and where a
 * write is kept.
 */
#include "app/fetch/body_prefix_stream.h"

#include <algorithm>

TBodyPrefixStream::TBodyPrefixStream(std::unique_ptr<TStream> next, size_t keep)
    : FNext(std::move(next)), FKeep(keep) {}

int64_t TBodyPrefixStream::Read(void *buffer, int64_t count) {
    return FNext->Read(buffer, count);
}

int64_t TBodyPrefixStream::Write(const void *buffer, int64_t count) {
    const int64_t written = FNext->Write(buffer, count);
    if (written > 0 && FPosition >= 0 && static_cast<uint64_t>(FPosition) < FKeep) {
        // A write over bytes already kept replaces them and what followed.
        const size_t at = std::min(FPrefix.size(), static_cast<size_t>(FPosition));
        FPrefix.resize(at);
        // With FKeep 10 and 8 bytes kept, a write of 5 at position 8 adds only 2.
        const size_t take = std::min(FKeep - at, static_cast<size_t>(written));
        FPrefix.append(static_cast<const char *>(buffer), take);
    }
    if (written > 0)
        FPosition += written;
    return written;
}

int64_t TBodyPrefixStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = FNext->Seek(offset, origin);
    return FPosition;
}

int64_t TBodyPrefixStream::Size() {
    return FNext->Size();
}

void TBodyPrefixStream::SetSize(int64_t size) {
    FNext->SetSize(size);
    if (size >= 0 && static_cast<uint64_t>(size) < FPrefix.size())
        FPrefix.resize(static_cast<size_t>(size));
    // Resizing may move the position behind, so it is asked for again.
    FPosition = FNext->Seek(0, soCurrent);
}
