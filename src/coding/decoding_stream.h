#pragma once
// A stream that takes a coded body through Write and writes the decoded
// body to another stream, so a body sink can be wrapped without its writer
// knowing: the writer sees a stream that takes every byte it is given.

#include "coding/content_decoder.h"
#include "core/stream.h"

#include <cstdint>
#include <memory>
#include <vector>

extern const char *const SDecodingStreamSeek;

class TIdDecodingStream : public TStream {
public:
    // Undoes codings (all known: see ParseContentEncoding; none passes the
    // bytes through) into target, from target's position on. target is not
    // owned and must outlive this stream. More than kMaxContentCodings raise
    // EIdContentDecodingError.
    TIdDecodingStream(const std::vector<TIdContentCoding> &codings, TStream &target);

    // Nothing to read: the decoded bytes are the target's.
    int64_t Read(void *buffer, int64_t count) override;
    // Takes all count coded bytes and returns count; decoded bytes are
    // written to the target before it returns. Corrupt data raises
    // EIdContentDecodingError, a failing target its own exception.
    int64_t Write(const void *buffer, int64_t count) override;
    // The position and size are the coded bytes taken (ReceivedBytes). A
    // move to that position, or a resize to that size, changes nothing. A
    // move or resize to 0 starts the body again, as a writer does when it
    // drops a body to fetch another: the decoding restarts and the target
    // is cut back to the position it had when this stream was made.
    // Anything else raises EStreamError (SDecodingStreamSeek).
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FReceived; }
    void SetSize(int64_t size) override;

    // The coded body ended: a stream cut short raises
    // EIdContentDecodingError. The owner calls it after the last Write; the
    // destructor cannot, since it must not raise.
    void Finish();

    // Coded bytes taken, and decoded bytes written to the target, since the
    // body (re)started.
    int64_t ReceivedBytes() const { return FReceived; }
    int64_t DecodedBytes() const { return FDecoded; }
    TStream &Target() const { return *FTarget; }

private:
    void Restart();

    std::vector<TIdContentCoding> FCodings;
    TStream *FTarget;                            // not owned; outlives this stream
    int64_t FTargetStart;                        // the target's position when this stream was made
    std::unique_ptr<TIdContentDecoder> FDecoder; // owned; its sink writes to FTarget
    int64_t FReceived = 0;
    int64_t FDecoded = 0;
};
