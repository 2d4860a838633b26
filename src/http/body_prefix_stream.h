#pragma once
// A stream that keeps the first bytes written to it and drops the rest. The
// body of an answer the client refuses is read to its end, so the connection
// can serve the next request, but only its start is of use (as the error
// text), and a server chooses how long it is. A caller that wants the whole
// body all the same gives a copy stream, which gets every write as it comes.

#include "core/stream.h"

#include <cstdint>
#include <string>

class TIdBodyPrefixStream : public TStream {
public:
    // Keeps at most limit bytes (0: none); copy, when given, also gets every
    // write. Not owned: the caller's, and it outlives this stream.
    explicit TIdBodyPrefixStream(int64_t limit, TStream *copy = nullptr)
        : FLimit(limit), FCopy(copy) {}

    // Reads back from what was kept.
    int64_t Read(void *buffer, int64_t count) override;
    // Takes every byte: the part below the limit is kept, the rest counted.
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }
    void SetSize(int64_t size) override;

    // The bytes kept: the stream's first min(Size(), limit) bytes.
    const std::string &Kept() const { return FKept; }

private:
    int64_t FLimit;        // the most bytes FKept holds
    TStream *FCopy;        // not owned; null when there is none
    std::string FKept;     // the stream's first bytes, up to FLimit of them
    int64_t FSize = 0;     // as if every byte had been kept
    int64_t FPosition = 0; // 0 <= FPosition
};
