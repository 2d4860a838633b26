#pragma once
// A body sink that undoes the answer's content codings as the body streams
// in: the received bytes go through the decoder into the target (the hash,
// the count and whatever else reads the page), so nothing downstream sees
// coded bytes and nothing is kept whole. The codings are read from each
// answer when its body starts, so a redirect's answer and the final one may
// differ.

#include "coding/content_coding.h"
#include "core/stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIdDecodingStream;
class TIdHTTP;

extern const char *const SReplyDecodingSeek;

// Which answers' bodies are decoded.
enum TReplyDecoding {
    // Only when the request asked for codings (Accept-Encoding other than
    // identity): the plain fetch counts what a tool that decodes nothing
    // unasked would.
    rdAsAsked,
    // Every known coding, whatever the request asked: browsers and crawlers
    // undo a gzip or br body that a server sends unasked, so the page they
    // read, hash and compare is the decoded one.
    rdAlways,
};

class TReplyDecodingStream : public TStream {
public:
    // http is the client whose request and answer say what to undo; target
    // gets the decoded body. Neither is owned; both outlive this stream.
    TReplyDecodingStream(TIdHTTP &http, TStream &target, TReplyDecoding decoding = rdAsAsked);
    ~TReplyDecodingStream() override;

    int64_t Read(void *buffer, int64_t count) override;
    // Corrupt coded data raises EIdContentDecodingError.
    int64_t Write(const void *buffer, int64_t count) override;
    // Only a move to the end or a restart at 0 (a new answer's body).
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FReceived; }
    void SetSize(int64_t size) override;

    // The body ended: a coded stream cut short raises
    // EIdContentDecodingError. The owner calls it after the fetch.
    void Finish();

    // Bytes as received since the last answer's body started.
    int64_t ReceivedBytes() const { return FReceived; }
    // Decoded bytes; none while the body is left as received because its
    // coding is unknown.
    std::optional<int64_t> DecodedBytes() const;
    // The answer's Content-Encoding as received; "" for none.
    const std::string &ContentEncoding() const { return FContentEncoding; }
    // A coding was listed that this system cannot undo, so the target got
    // the bytes as received.
    bool LeftCoded() const { return FLeftCoded; }
    // The codings being undone, in the order they are undone (the last one
    // listed first); empty when the body goes to the target as received or
    // has no bytes.
    std::vector<TIdContentCoding> Undone() const;

private:
    void Start();
    void Restart();

    TIdHTTP &FHttp;
    TStream &FTarget;
    int64_t FTargetStart;
    TReplyDecoding FDecoding;
    std::unique_ptr<TIdDecodingStream> FDecoder; // owned; null when passing through
    std::vector<TIdContentCoding> FCodings;      // as listed; with FDecoder only
    bool FStarted = false;
    bool FLeftCoded = false;
    std::string FContentEncoding;
    int64_t FReceived = 0;
};

// Whether a request head's Accept-Encoding value asks for any coding
// besides identity.
bool AsksForCodings(std::string_view acceptEncoding);
