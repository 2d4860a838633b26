#pragma once
// The codings zlib undoes: gzip (RFC 1952) and deflate (RFC 1950 zlib
// streams, and the raw RFC 1951 streams some servers send under that name).

#include "coding/content_decoder.h"

#include <memory>

struct z_stream_s;

extern const char *const RSCorruptGzip;
extern const char *const RSTruncatedGzip;
extern const char *const RSCorruptDeflate;
extern const char *const RSTruncatedDeflate;

// The inflate loop both codings share.
class TIdZlibDecoder : public TIdContentDecoder {
public:
    ~TIdZlibDecoder() override;

protected:
    TIdZlibDecoder(TIdDecodedSink sink, const char *corruptReason);

    // Starts a new stream: windowBits as inflateInit2 takes it (16 + 15
    // gzip, 15 zlib, -15 raw deflate).
    void Start(int windowBits);
    // Inflates data into the sink; returns how many of its bytes the stream
    // took: all of them, unless the stream ended inside the piece.
    size_t Inflate(const char *data, size_t size);
    // The stream started last reached its end (and its check value matched).
    bool StreamEnded() const { return FStreamEnded; }

private:
    std::unique_ptr<z_stream_s> FStream; // owned; inflate state once FStarted
    bool FStarted = false;               // inflateInit2 succeeded, inflateEnd is owed
    bool FStreamEnded = false;
    const char *FCorruptReason;   // static text
    std::unique_ptr<char[]> FOut; // output block, kDecodedPieceSize bytes
};

// gzip and x-gzip. Members back to back decode as one body, as browsers and
// gunzip take them (RFC 1952 2.2). After a complete member, bytes that do not
// start another one (1f 8b) are ignored to the end of the body: servers pad
// or append junk after the trailer and browsers show the page anyway. A
// member that starts must be whole; a stream that ends inside a member,
// trailer included, is truncated.
class TIdGzipDecoder final : public TIdZlibDecoder {
public:
    explicit TIdGzipDecoder(TIdDecodedSink sink);

protected:
    void Decode(const char *data, size_t size) override;
    void End() override;

private:
    enum TState { sMember, sProbe, sIgnoring };
    TState FState = sMember;
    unsigned char FProbe[2] = {}; // the bytes after a member, until they show a magic or not
    size_t FProbeSize = 0;
};

// deflate. RFC 9110 8.4.1.2 means the zlib format, but servers have long
// sent raw deflate under that name, and browsers and curl take both: the
// first two bytes decide, a valid zlib header (RFC 1950 2.2: method 8,
// window at most 32 KiB, header a multiple of 31) meaning zlib, anything
// else raw. A zlib stream asking for a preset dictionary is corrupt: HTTP
// has no way to agree on one. Bytes after the stream's end are ignored.
class TIdDeflateDecoder final : public TIdZlibDecoder {
public:
    explicit TIdDeflateDecoder(TIdDecodedSink sink);

protected:
    void Decode(const char *data, size_t size) override;
    void End() override;

private:
    enum TState { sSniff, sStream, sIgnoring };
    TState FState = sSniff;
    unsigned char FHead[2] = {}; // the stream's first bytes, until there are two
    size_t FHeadSize = 0;
};

// True when the two bytes open a zlib stream (RFC 1950 2.2).
bool IsZlibHeader(unsigned char cmf, unsigned char flg);
