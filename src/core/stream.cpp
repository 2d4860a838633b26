/*
 * Builds size queries, exact-count transfers and stream-to-stream copying on the virtual Read,
 * Write and Seek, then supplies those for memory, text and files. The memory and text streams keep
 * their own position and copy with memcpy, while the file stream leaves the position to the
 * operating system's descriptor. Read and Write report a short transfer through their result;
 * ReadBuffer and WriteBuffer turn it into EStreamError.
 */
#include "core/stream.h"

#include "core/exception.h"
#include "core/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {
const char *const SReadError = "Stream read error";
const char *const SWriteError = "Stream write error";
const char *const SFCreateError = "Cannot create file %s";
const char *const SFOpenError = "Cannot open file %s";

// The position a seek from the given origin asks for.
int64_t SeekTarget(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
    // With size 10, offset -3 from soEnd gives 7. The result is not limited to the stream's range
    // here: TStringStream clamps it afterwards, TCustomMemoryStream stores it as it is.
    switch (origin) {
    case soBeginning:
        return offset;
    case soCurrent:
        return position + offset;
    case soEnd:
        return size + offset;
    }
    return position;
}
} // namespace

int64_t TStream::Size() {
    // The size is found by really moving to the end, so the old position is saved first and
    // restored afterwards.
    const int64_t pos = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void *buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count)
        throw EStreamError(SReadError);
}

void TStream::WriteBuffer(const void *buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EStreamError(SWriteError);
}

int64_t TStream::CopyFrom(TStream &source, int64_t count) {
    // A count of 0 is replaced by the source's full size, so an empty source copies nothing and
    // the result is 0.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const int64_t total = count;
    char block[65536];
    while (count > 0) {
        // 150000 bytes travel as blocks of 65536, 65536 and 18928. Asking for no more than what is
        // left matters, because ReadBuffer raises when it gets less than it asked for.
        const int64_t n = std::min<int64_t>(count, sizeof block);
        source.ReadBuffer(block, n);
        WriteBuffer(block, n);
        count -= n;
    }
    return total;
}

void TCustomMemoryStream::SetPointer(char *memory, int64_t size) {
    FMemory = memory;
    FSize = size;
}

int64_t TCustomMemoryStream::Read(void *buffer, int64_t count) {
    if (FPosition < 0 || count <= 0)
        return 0;
    // With size 10, position 8 and count 5 this gives 2. It is zero or negative once the position
    // is at or past the end.
    const int64_t n = std::min(count, FSize - FPosition);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = SeekTarget(FPosition, FSize, offset, origin);
    return FPosition;
}

TMemoryStream::~TMemoryStream() {
    std::free(FMemory);
}

void TMemoryStream::Reserve(int64_t capacity) {
    if (capacity <= FCapacity)
        return;
    // A failed realloc leaves the old block valid, so FMemory and FCapacity change only after the
    // check and the stream keeps its data when bad_alloc is thrown.
    void *block = std::realloc(FMemory, static_cast<size_t>(capacity));
    if (!block)
        throw std::bad_alloc();
    FMemory = static_cast<char *>(block);
    FCapacity = capacity;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0)
        size = 0;
    // Growing by at least half keeps repeated small extensions cheap: from capacity 100, size 101
    // reserves 150 and size 400 reserves 400. Cutting the stream keeps the capacity.
    if (size > FCapacity)
        Reserve(std::max(size, FCapacity + FCapacity / 2));
    FSize = size;
    if (FPosition > size)
        FPosition = size;
}

void TMemoryStream::Clear() {
    std::free(FMemory);
    FMemory = nullptr;
    FSize = FPosition = FCapacity = 0;
}

int64_t TMemoryStream::Write(const void *buffer, int64_t count) {
    if (FPosition < 0 || count <= 0)
        return 0;
    const int64_t end = FPosition + count;
    // FSize stays within FCapacity, so room has to be checked only when the write passes the
    // current end. A write that ends earlier overwrites bytes and leaves the size alone.
    if (end > FSize) {
        if (end > FCapacity)
            Reserve(std::max(end, FCapacity + FCapacity / 2));
        FSize = end;
    }
    std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TStringStream::Read(void *buffer, int64_t count) {
    const int64_t n = std::min(count, Size() - FPosition);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TStringStream::Write(const void *buffer, int64_t count) {
    if (count <= 0 || FPosition < 0)
        return 0;
    const auto pos = static_cast<size_t>(FPosition);
    // The string grows only by the part that passes its end; bytes already there are overwritten.
    if (pos + static_cast<size_t>(count) > FData.size())
        FData.resize(pos + static_cast<size_t>(count));
    std::memcpy(FData.data() + pos, buffer, static_cast<size_t>(count));
    FPosition += count;
    return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = SeekTarget(FPosition, Size(), offset, origin);
    // Keeping the position within 0 .. Size() is what lets Read use it without testing for a
    // negative value.
    FPosition = std::clamp<int64_t>(FPosition, 0, Size());
    return FPosition;
}

void TStringStream::SetSize(int64_t size) {
    FData.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    FPosition = std::min(FPosition, Size());
}

TFileStream::TFileStream(const std::string &fileName, TFileMode mode) {
    // The descriptor is closed automatically when the process executes another program.
    int flags = O_CLOEXEC;
    switch (mode) {
    case fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case fmOpenRead:
        flags |= O_RDONLY;
        break;
    case fmOpenWrite:
        flags |= O_WRONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    }
    // The 0666 permissions count only when the file is created, and the process umask reduces
    // them.
    FHandle = ::open(fileName.c_str(), flags, 0666);
    if (FHandle < 0)
        throw EStreamError(
            Format(mode == fmCreate ? SFCreateError : SFOpenError, fileName.c_str()));
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

namespace {
// Moves the whole count unless the file ends or fails; a signal is no reason
// to stop half-way.
template <typename Buffer, typename Op>
int64_t TransferAll(int handle, Buffer *buffer, int64_t count, Op op) {
    // If 10 bytes are wanted and the file ends after 6, the result is 6. An error part-way also
    // returns what was moved so far, so callers see a short count and not a negative one.
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = op(handle, buffer + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}
} // namespace

int64_t TFileStream::Read(void *buffer, int64_t count) {
    return TransferAll(FHandle, static_cast<char *>(buffer), count, ::read);
}

int64_t TFileStream::Write(const void *buffer, int64_t count) {
    return TransferAll(FHandle, static_cast<const char *>(buffer), count, ::write);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(FHandle, offset, whence);
}

void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(FHandle, size) != 0)
        throw EStreamError(SWriteError);
    // ftruncate does not move the file offset, so a position past the new end is pulled back here.
    if (Position() > size)
        SetPosition(size);
}
