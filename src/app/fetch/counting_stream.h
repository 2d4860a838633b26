#pragma once
// A stream that takes any number of bytes and keeps none of them: the fetch
// reads a body to its end only to drop it, and a body of several gigabytes
// must not cost memory.

#include "core/stream.h"

#include <cstdint>

class TCountingStream : public TStream {
public:
    // Nothing is kept, so nothing can be read back.
    int64_t Read(void *buffer, int64_t count) override;
    // Counts the bytes as if stored at the position; always takes them all.
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }
    // The client rewinds its destination (position and size) before it reads
    // a redirect's or a retry's answer into it, so the size is honoured.
    void SetSize(int64_t size) override;

    // Bytes written in all, including those later cut off by SetSize.
    int64_t BytesWritten() const { return FBytesWritten; }

private:
    int64_t FSize = 0;         // as if the bytes had been stored
    int64_t FPosition = 0;     // 0 <= FPosition, may lie past FSize after a seek
    int64_t FBytesWritten = 0; // running total of Write
};
