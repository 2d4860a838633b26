/*
 * Gathers text until kLargeWrite bytes are kept, then sends it through WriteAll, which loops over
 * short writes.
 */
#include "app/batch/output_buffer.h"

#include <cerrno>

#include <unistd.h>

TOutputBuffer::TOutputBuffer(int fd, bool passThrough) : FFd(fd), FPassThrough(passThrough) {}

bool TOutputBuffer::Write(std::string_view text) {
    if (FPassThrough)
        return WriteAll(FFd, text);
    FKept.append(text);
    return FKept.size() < kLargeWrite || Flush();
}

bool TOutputBuffer::Flush() {
    if (FKept.empty())
        return true;
    const bool written = WriteAll(FFd, FKept);
    // Dropped even when the write failed, so no later Flush repeats bytes already sent.
    FKept.clear();
    return written;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // With 10 of 64 bytes taken, 54 remain for the next turn.
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
