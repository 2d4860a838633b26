#include "tcp/buffers.h"

#include <algorithm>
#include <cstring>

const char *const RSNotEnoughDataInBuffer = "Not enough data in buffer.";

std::string TIdSimpleBuffer::TakeText(int64_t n) {
    if (n > Size() || n < 0)
        throw EIdNotEnoughDataInBuffer(RSNotEnoughDataInBuffer);
    std::string text(DataStart(), static_cast<size_t>(n));
    Discard(n);
    return text;
}

void TIdSimpleBuffer::Discard(int64_t n) {
    if (n > Size() || n < 0)
        throw EIdNotEnoughDataInBuffer(RSNotEnoughDataInBuffer);
    if (n == Size())
        SetSize(0);
    else {
        std::memmove(FMemory, FMemory + n, static_cast<size_t>(FSize - n));
        SetSize(FSize - n);
    }
    if (OnConsumed)
        OnConsumed(*this, n);
}

void TIdSimpleBuffer::Append(const void *bytes, int64_t count) {
    if (count <= 0)
        return;
    Seek(0, soEnd);
    WriteBuffer(bytes, count);
}

int64_t TIdManagedBuffer::Seek(int64_t offset, TSeekOrigin origin) {
    if (origin == soBeginning)
        offset += FConsumedPrefix;
    return TIdSimpleBuffer::Seek(offset, origin) - FConsumedPrefix;
}

void TIdManagedBuffer::SetSize(int64_t size) {
    TIdSimpleBuffer::SetSize(std::max<int64_t>(size, 0) + FConsumedPrefix);
}

void TIdManagedBuffer::Discard(int64_t n) {
    if (n > Size() || n < 0)
        throw EIdNotEnoughDataInBuffer(RSNotEnoughDataInBuffer);
    if (n == Size())
        Clear();
    else {
        FConsumedPrefix += static_cast<int32_t>(n);
        // Consumed bytes are gone: the position never points into them.
        FPosition = std::max<int64_t>(FPosition, FConsumedPrefix);
        // Compacting moves every live byte, so it waits until at least as
        // many bytes were consumed: then each byte is moved at most once per
        // byte consumed, however much the block holds, and the block stays
        // within twice the live bytes plus the threshold.
        if (FConsumedPrefix >= CompactThreshold && FConsumedPrefix >= Size())
            Compact();
    }
    if (OnConsumed)
        OnConsumed(*this, n);
}

void TIdManagedBuffer::Compact() {
    if (FConsumedPrefix == 0)
        return;
    const int64_t live = Size();
    std::memmove(FMemory, FMemory + FConsumedPrefix, static_cast<size_t>(live));
    FPosition = std::max<int64_t>(FPosition - FConsumedPrefix, 0);
    FConsumedPrefix = 0;
    TIdSimpleBuffer::SetSize(live);
}

void TIdManagedBuffer::Clear() {
    FConsumedPrefix = 0;
    if (Capacity() > kKeepCapacity)
        TMemoryStream::Clear();
    else
        TIdSimpleBuffer::SetSize(0);
    FPosition = 0;
}

char *TIdManagedBuffer::BeginAppend(int64_t count) {
    int64_t need = FSize + count;
    if (need > Capacity() && FConsumedPrefix > 0) {
        // Growing moves the bytes anyway: drop the consumed prefix first.
        Compact();
        need = FSize + count;
    }
    if (need > Capacity())
        Reserve(std::max(need, Capacity() * 2));
    return FMemory + FSize;
}

void TIdManagedBuffer::EndAppend(int64_t count) {
    if (count > 0)
        TIdSimpleBuffer::SetSize(FSize + count);
}
