#pragma once
// Streaming decoders for content codings: coded bytes go in piece by piece
// as they arrive, decoded bytes go out to a sink as they are produced.
// Nothing is kept whole: a decoder holds its library's state and one output
// block, however large the body or its ratio.

#include "coding/content_coding.h"
#include "core/id_exceptions.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// A coded body that cannot be decoded: corrupt, cut short, or asking for more
// than a recipient grants. The message is "Content decoding failed: " and a
// short reason.
class EIdContentDecodingError : public EIdException {
public:
    explicit EIdContentDecodingError(std::string_view reason);
};

extern const char *const RSContentDecodingFailed;
// Reasons shared by every coding; each decoder has its own for corrupt data.
extern const char *const RSDecodingAfterFailure;
extern const char *const RSTooManyCodings;

// The most bytes one call of a sink receives: the decoders' output block.
inline constexpr size_t kDecodedPieceSize = 64 * 1024;
// The most codings one body may stack. Each holds up to a window of memory
// (brotli 16 MiB, zstd 8 MiB), so a server's list is not followed
// without end.
inline constexpr size_t kMaxContentCodings = 5;

// Where decoded bytes go, in order, as a decoder produces them. The bytes
// belong to the decoder and are valid only during the call; a sink that
// raises stops the decoding (the decoder is then spent).
using TIdDecodedSink = std::function<void(const char *data, size_t size)>;

class TIdContentDecoder {
public:
    virtual ~TIdContentDecoder() = default;
    TIdContentDecoder(const TIdContentDecoder &) = delete;
    TIdContentDecoder &operator=(const TIdContentDecoder &) = delete;

    // Decodes the next piece of the coded body, of any size. Everything the
    // piece lets the decoder produce has reached the sink when the call
    // returns. Corrupt data raises EIdContentDecodingError, after the sink
    // got what came before it. After any exception the decoder is spent:
    // later calls raise RSDecodingAfterFailure.
    void Write(const char *data, size_t size);
    // The coded body ended. A stream that stopped before its end raises
    // EIdContentDecodingError. A body of no bytes at all is an empty body,
    // not a cut stream: servers label the empty answers to HEAD, 204 and
    // 304 with the coding the full answer would have, and browsers show
    // them as empty.
    void Finish();

protected:
    explicit TIdContentDecoder(TIdDecodedSink sink) : FSink(std::move(sink)) {}

    // The coding's own work: Decode gets every piece of at least one byte,
    // End runs once the body ended after at least one byte.
    virtual void Decode(const char *data, size_t size) = 0;
    virtual void End() = 0;
    // Hands decoded bytes to the sink.
    void Emit(const char *data, size_t size) {
        if (size > 0)
            FSink(data, size);
    }

private:
    TIdDecodedSink FSink;
    bool FStarted = false; // a byte of the body was written
    bool FFailed = false;  // an exception left Write or Finish
};

// A decoder that undoes the codings listed (TIdContentCodings::Codings, all
// known), the last listed first; none listed passes the bytes through. More
// than kMaxContentCodings raise EIdContentDecodingError (RSTooManyCodings).
std::unique_ptr<TIdContentDecoder> MakeContentDecoder(const std::vector<TIdContentCoding> &codings,
                                                      TIdDecodedSink sink);
