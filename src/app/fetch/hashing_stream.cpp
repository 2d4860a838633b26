/*
 * Feeds written bytes to a running OpenSSL SHA-256 context and tracks only their count and a
 * position. Writes must append, so a retry has to set the size to 0, which starts a fresh digest.
 * HexDigest can be called at any point between writes. OpenSSL failures are raised as exceptions.
 */
#include "app/fetch/hashing_stream.h"

#include <openssl/evp.h>

#include <algorithm>

const char *const SHashCannotRewind = "A hashed body can only go back to its start.";

namespace {

const char *const SHashFailed = "The SHA-256 digest could not be computed.";

void Check(int ok) {
    if (ok != 1)
        throw EIdException(SHashFailed);
}

} // namespace

void THashingStream::TContextFree::operator()(evp_md_ctx_st *context) const {
    EVP_MD_CTX_free(context);
}

THashingStream::THashingStream() : FContext(EVP_MD_CTX_new()) {
    if (!FContext)
        throw EIdException(SHashFailed);
    Restart();
}

THashingStream::~THashingStream() = default;

void THashingStream::Restart() {
    Check(EVP_DigestInit_ex(FContext.get(), EVP_sha256(), nullptr));
    FSize = 0;
    FPosition = 0;
}

int64_t THashingStream::Read(void *, int64_t) {
    return 0;
}

int64_t THashingStream::Write(const void *buffer, int64_t count) {
    if (count <= 0)
        return 0;
    // After 10 bytes and a seek to 0, a write fails here until SetSize(0) has restarted the
    // digest.
    if (FPosition != FSize)
        throw EHashCannotRewind(SHashCannotRewind);
    Check(EVP_DigestUpdate(FContext.get(), buffer, static_cast<size_t>(count)));
    FSize += count;
    FPosition = FSize;
    return count;
}

int64_t THashingStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FSize;
    // Seeking moves only the position and leaves the digest alone; a target before the start is
    // clamped to 0.
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

void THashingStream::SetSize(int64_t size) {
    // Setting the size it already has keeps the digest as it is.
    if (size == FSize)
        return;
    if (size > 0)
        throw EHashCannotRewind(SHashCannotRewind);
    Restart();
}

std::string THashingStream::HexDigest() const {
    // A copy is finished, so the running digest can take more bytes.
    std::unique_ptr<evp_md_ctx_st, TContextFree> copy(EVP_MD_CTX_new());
    if (!copy)
        throw EIdException(SHashFailed);
    Check(EVP_MD_CTX_copy_ex(copy.get(), FContext.get()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Check(EVP_DigestFinal_ex(copy.get(), digest, &length));
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: the byte 0xAF becomes "af".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}
