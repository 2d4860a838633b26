#include "app/fetch/counting_stream.h"

#include <algorithm>

int64_t TCountingStream::Read(void *, int64_t) {
    return 0;
}

int64_t TCountingStream::Write(const void *, int64_t count) {
    if (count <= 0)
        return 0;
    FPosition += count;
    FSize = std::max(FSize, FPosition);
    FBytesWritten += count;
    return count;
}

int64_t TCountingStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FSize;
    // A seek before the start stays at the start: a negative position has no meaning here.
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

void TCountingStream::SetSize(int64_t size) {
    FSize = std::max<int64_t>(0, size);
    FPosition = std::min(FPosition, FSize);
}
