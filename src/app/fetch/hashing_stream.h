#pragma once
// A stream that hashes what is written to it with SHA-256 and keeps none of
// it: a body is compared by its digest, and a body of several gigabytes
// must not cost memory.

#include "core/id_exceptions.h"
#include "core/stream.h"

#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

// A hashed body that was asked to go back to a point other than its start:
// the bytes are gone, so the digest cannot follow.
extern const char *const SHashCannotRewind;
class EHashCannotRewind : public EIdException {
public:
    using EIdException::EIdException;
};

class THashingStream : public TStream {
public:
    THashingStream();
    ~THashingStream() override;
    THashingStream(const THashingStream &) = delete;
    THashingStream &operator=(const THashingStream &) = delete;

    // Nothing is kept, so nothing can be read back.
    int64_t Read(void *buffer, int64_t count) override;
    // Hashes the bytes; they must follow the ones before (the client writes
    // a body in order), else EHashCannotRewind.
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }
    // The client rewinds its destination to the start before it reads a
    // retry's answer into it: size 0 starts the digest anew. Any other cut
    // raises EHashCannotRewind.
    void SetSize(int64_t size) override;

    // The SHA-256 of the bytes so far, as 64 lower-case hex digits. More
    // bytes may still be written afterwards.
    std::string HexDigest() const;

private:
    void Restart();

    // Owned; freed with EVP_MD_CTX_free.
    struct TContextFree {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, TContextFree> FContext;
    int64_t FSize = 0;     // bytes hashed
    int64_t FPosition = 0; // where the next byte would go; equals FSize for a write
};
