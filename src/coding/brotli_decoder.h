#pragma once
// The br coding (RFC 7932), undone by libbrotlidec.

#include "coding/content_decoder.h"

struct BrotliDecoderStateStruct;

extern const char *const RSCorruptBrotli;
extern const char *const RSTruncatedBrotli;

// A br stream has no magic and no way to follow one stream with another, so
// bytes after its last meta-block are ignored, as browsers ignore them. The
// window is what the standard format allows (at most 16 MiB); the large
// window extension, which no HTTP server may send under "br", is refused.
// The library keeps decoded bytes in its window until the window is full or
// the piece is used up, and a fault drops them: on corrupt data the sink may
// miss the last bytes before the fault.
class TIdBrotliDecoder final : public TIdContentDecoder {
public:
    explicit TIdBrotliDecoder(TIdDecodedSink sink);
    ~TIdBrotliDecoder() override;

protected:
    void Decode(const char *data, size_t size) override;
    void End() override;

private:
    BrotliDecoderStateStruct *FState; // owned; freed by the destructor
    bool FStreamEnded = false;
};
