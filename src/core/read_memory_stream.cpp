/*
 * Presents a caller's memory block as a stream by pointing the inherited memory stream at it.
 */
#include "core/read_memory_stream.h"

#include "core/exception.h"

const char *const SReadOnlyStreamSize = "Cannot change the size of a read-only stream";

// Returning 0 makes WriteBuffer raise EStreamError for a nonzero count.
int64_t TIdReadMemoryStream::Write(const void *, int64_t) {
    return 0;
}

void TIdReadMemoryStream::SetSize(int64_t) {
    throw EStreamError(SReadOnlyStreamSize);
}

void TIdReadMemoryStream::Attach(const void *data, int64_t size) {
    // The block is only ever read: Write stores nothing and SetSize refuses.
    SetPointer(static_cast<char *>(const_cast<void *>(data)), size < 0 ? 0 : size);
    // Without this, a second Attach would keep the position reached in the earlier block.
    Seek(0, soBeginning);
}

void AttachBuffer(TIdReadMemoryStream &stream, const void *data, int64_t size) {
    stream.Attach(data, size);
}
