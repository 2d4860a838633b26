#pragma once
// The connection's byte buffers. A simple buffer is a memory stream from
// whose front bytes are taken; a managed buffer takes them without moving
// the rest until enough consumed bytes have gathered, so reading many short
// lines out of one large receive costs no quadratic copying.

#include "core/id_exceptions.h"
#include "core/stream.h"

#include <cstdint>
#include <functional>
#include <string>

extern const char *const RSNotEnoughDataInBuffer;

class TIdSimpleBuffer;
// Told how many bytes were taken from the front of a buffer.
using TIdBufferConsumedEvent = std::function<void(TIdSimpleBuffer &sender, int64_t count)>;

class TIdSimpleBuffer : public TMemoryStream {
public:
    TIdBufferConsumedEvent OnConsumed;

    // The first n bytes as text, then Discard(n). EIdNotEnoughDataInBuffer
    // when fewer are held.
    virtual std::string TakeText(int64_t n);
    // Removes n bytes from the front, then tells OnConsumed.
    virtual void Discard(int64_t n);

    // The first byte held.
    virtual const char *DataStart() const { return Memory(); }
    // Appends at the end, whatever the position.
    void Append(const void *bytes, int64_t count);
};

class TIdManagedBuffer : public TIdSimpleBuffer {
public:
    static constexpr int32_t kDefaultCompactThreshold = 32768;
    // A block this large is given back when the buffer empties; smaller ones
    // are kept for the next receive.
    static constexpr int64_t kKeepCapacity = 1 << 20;

    // Consumed bytes that trigger Compact, once they are also no fewer than
    // the live bytes.
    int32_t CompactThreshold = kDefaultCompactThreshold;
    int32_t ConsumedPrefix() const { return FConsumedPrefix; }

    // The held bytes are the block less its consumed prefix.
    int64_t Size() override { return FSize - FConsumedPrefix; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    const char *DataStart() const override { return Memory() + FConsumedPrefix; }
    void Discard(int64_t n) override;
    // Moves the held bytes to the front of the block.
    void Compact();
    // Empties the buffer.
    void Clear();

    // Room for `count` more bytes at the end: receive into the returned
    // address, then EndAppend with what arrived. No byte moves unless the
    // block must grow.
    char *BeginAppend(int64_t count);
    void EndAppend(int64_t count);

private:
    int32_t FConsumedPrefix = 0;
};
