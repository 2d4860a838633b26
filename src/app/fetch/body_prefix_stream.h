#pragma once
// A stream that keeps the start of a body and passes every byte on to the
// stream behind it: the page facts read at most the first bytes of a body,
// while the hash (or the count) still sees all of it.

#include "core/stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class TBodyPrefixStream : public TStream {
public:
    // next is owned and gets every call; at most keep bytes are kept.
    TBodyPrefixStream(std::unique_ptr<TStream> next, size_t keep);
    TBodyPrefixStream(const TBodyPrefixStream &) = delete;
    TBodyPrefixStream &operator=(const TBodyPrefixStream &) = delete;

    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    // A cut (the client's rewind before a retry's answer) cuts the kept
    // start as well.
    void SetSize(int64_t size) override;

    // The first bytes of the body, at most keep of them.
    const std::string &Prefix() const { return FPrefix; }
    // The same, handed over (the stream keeps nothing after): a reading put
    // off holds it without a copy.
    std::string TakePrefix() { return std::move(FPrefix); }
    // The stream behind; owned by this one.
    TStream &Next() { return *FNext; }

private:
    std::unique_ptr<TStream> FNext;
    size_t FKeep;
    std::string FPrefix;
    int64_t FPosition = 0;
};
