/*
 * Stores written bytes only up to a limit while position and size advance as if all of them had
 * been stored. Reads are therefore bounded by the kept bytes, not by the reported size.
 */
#include "http/body_prefix_stream.h"

#include <algorithm>
#include <cstring>

int64_t TIdBodyPrefixStream::Read(void *buffer, int64_t count) {
    const auto kept = static_cast<int64_t>(FKept.size());
    // With 10 bytes kept and the position at 8, a request for 5 gives 2; a position past the kept
    // bytes gives 0.
    const int64_t n = std::clamp<int64_t>(kept - FPosition, 0, std::max<int64_t>(count, 0));
    if (n > 0)
        std::memcpy(buffer, FKept.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TIdBodyPrefixStream::Write(const void *buffer, int64_t count) {
    if (count <= 0)
        return 0;
    if (FCopy != nullptr)
        FCopy->WriteBuffer(buffer, count);
    if (FPosition < FLimit) {
        const int64_t n = std::min(count, FLimit - FPosition);
        const auto end = static_cast<size_t>(FPosition + n);
        // After a seek past the kept bytes, this also fills the gap with zeros.
        if (FKept.size() < end)
            FKept.resize(end);
        std::memcpy(FKept.data() + FPosition, buffer, static_cast<size_t>(n));
    }
    FPosition += count;
    FSize = std::max(FSize, FPosition);
    return count;
}

int64_t TIdBodyPrefixStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FSize;
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

void TIdBodyPrefixStream::SetSize(int64_t size) {
    FSize = std::max<int64_t>(0, size);
    if (static_cast<int64_t>(FKept.size()) > FSize)
        FKept.resize(static_cast<size_t>(FSize));
    FPosition = std::min(FPosition, FSize);
}
