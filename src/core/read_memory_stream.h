#pragma once
// A stream that reads a memory block it does not own, so a caller's bytes can
// be handed to stream-based code without a copy.

#include "core/stream.h"

#include <cstdint>

class TIdReadMemoryStream : public TCustomMemoryStream {
public:
    // Stores nothing: the block belongs to someone else.
    int64_t Write(const void *buffer, int64_t count) override;
    // The size is that of the attached block; changing it raises EStreamError.
    void SetSize(int64_t size) override;
    // Reads the block from position 0 on. The block is not owned and must
    // outlive the reading; it is never written through.
    void Attach(const void *data, int64_t size);
};

extern const char *const SReadOnlyStreamSize;

// The stream now reads size bytes at data, from position 0.
void AttachBuffer(TIdReadMemoryStream &stream, const void *data, int64_t size);
