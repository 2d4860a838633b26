#pragma once
// Byte streams with a size and a position: the abstract stream, a memory
// stream (one growable contiguous block), a text stream and a file stream.

#include "core/object.h"

#include <cstdint>
#include <string>
#include <string_view>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    // Copies up to count bytes at the position into buffer; returns how many.
    virtual int64_t Read(void *buffer, int64_t count) = 0;
    // Stores count bytes at the position (growing the stream); returns how many.
    virtual int64_t Write(const void *buffer, int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    // Grows or cuts the stream; the position is kept unless it now lies past the end.
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }

    // Read or write exactly count bytes, or raise EStreamError.
    void ReadBuffer(void *buffer, int64_t count);
    void WriteBuffer(const void *buffer, int64_t count);
    // Copies count bytes from source's position (0: all of source from its
    // start); returns the bytes copied.
    int64_t CopyFrom(TStream &source, int64_t count);
};

// A stream over one contiguous block whose address can be taken.
class TCustomMemoryStream : public TStream {
public:
    int64_t Read(void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }
    char *Memory() const { return FMemory; }

protected:
    void SetPointer(char *memory, int64_t size);
    char *FMemory = nullptr; // the block; owned by the concrete class that sets it
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// A memory stream that owns its block and grows it as it is written.
class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;

    int64_t Write(const void *buffer, int64_t count) override;
    // New bytes are not cleared.
    void SetSize(int64_t size) override;
    void Clear();
    // Room for at least `capacity` bytes without moving the block.
    void Reserve(int64_t capacity);
    int64_t Capacity() const { return FCapacity; }

private:
    int64_t FCapacity = 0;
};

// A stream that collects its bytes as text.
class TStringStream : public TStream {
public:
    explicit TStringStream(std::string text = {}) : FData(std::move(text)) {}

    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t size) override;

    const std::string &DataString() const { return FData; }

private:
    std::string FData;
    int64_t FPosition = 0;
};

enum TFileMode { fmCreate, fmOpenRead, fmOpenWrite, fmOpenReadWrite };

// A stream over a file; a file that cannot be opened raises EStreamError.
class TFileStream : public TStream {
public:
    TFileStream(const std::string &fileName, TFileMode mode);
    ~TFileStream() override;

    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

private:
    int FHandle = -1; // owned file descriptor
};
