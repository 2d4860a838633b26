#pragma once
// The zstd coding (RFC 8878), undone by libzstd.

#include "coding/content_decoder.h"

#include <memory>

struct ZSTD_DCtx_s;

extern const char *const RSCorruptZstd;
extern const char *const RSTruncatedZstd;
extern const char *const RSZstdWindowTooLarge;

// RFC 9659 3: a recipient of the zstd content coding need not accept a
// window above 8 MiB, and servers keep to it. A larger one is refused, so a
// response never makes the client hold more than that.
inline constexpr int kZstdWindowLogMax = 23;

// Frames back to back decode as one body, as the zstd format defines
// (RFC 8878 3); skippable frames are passed over. Anything after a frame
// that is not another frame is corrupt: the format leaves no room for junk.
// Only the standard format is taken: the library also reads the frames of
// its pre-standard versions (v0.x), which are no zstd content coding.
class TIdZstdDecoder final : public TIdContentDecoder {
public:
    explicit TIdZstdDecoder(TIdDecodedSink sink);
    ~TIdZstdDecoder() override;

protected:
    void Decode(const char *data, size_t size) override;
    void End() override;

private:
    // Decodes within the open frame; returns how many bytes it took, which
    // stops at the frame's end.
    size_t Stream(const char *data, size_t size);

    ZSTD_DCtx_s *FContext;   // owned; freed by the destructor
    bool FFrameOpen = false; // a frame's header went to the library and the frame has not ended
    char FHeader[18]; // the next frame's header as it arrives (RFC 8878 3.1.1: at most 18 bytes)
    size_t FHeaderSize = 0;
    std::unique_ptr<char[]> FOut; // output block, kDecodedPieceSize bytes
};
