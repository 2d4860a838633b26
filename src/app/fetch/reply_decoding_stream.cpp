#include "app/fetch/reply_decoding_stream.h"

#include "coding/decoding_stream.h"
#include "core/text.h"
#include "http/http_client.h"

const char *const SReplyDecodingSeek = "A body being decoded moves only to its end or its start";

namespace {

// A client whose -H, profile or --compressed asked for codings: the head
// it sent holds the line.
bool RequestAskedForCodings(TIdHTTP &http) {
    return AsksForCodings(http.Request().HeaderBlock().ValueOf("Accept-Encoding"));
}

} // namespace

bool AsksForCodings(std::string_view acceptEncoding) {
    size_t start = 0;
    while (start <= acceptEncoding.size()) {
        size_t end = acceptEncoding.find(',', start);
        if (end == std::string_view::npos)
            end = acceptEncoding.size();
        std::string_view element = acceptEncoding.substr(start, end - start);
        element = TrimView(element.substr(0, element.find(';')));
        if (!element.empty() && !SameText(element, "identity"))
            return true;
        start = end + 1;
    }
    return false;
}

TReplyDecodingStream::TReplyDecodingStream(TIdHTTP &http, TStream &target, TReplyDecoding decoding)
    : FHttp(http), FTarget(target), FTargetStart(target.Position()), FDecoding(decoding) {}

TReplyDecodingStream::~TReplyDecodingStream() = default;

void TReplyDecodingStream::Start() {
    FStarted = true;
    FContentEncoding = FHttp.Reply().HeaderBlock().ValueOf("Content-Encoding");
    if (FContentEncoding.empty() || (FDecoding == rdAsAsked && !RequestAskedForCodings(FHttp)))
        return;
    TIdContentCodings codings = ParseContentEncoding(FContentEncoding);
    if (!codings.Known()) {
        FLeftCoded = true;
        return;
    }
    if (!codings.Codings.empty()) {
        FDecoder = std::make_unique<TIdDecodingStream>(codings.Codings, FTarget);
        FCodings = std::move(codings.Codings);
    }
}

void TReplyDecodingStream::Restart() {
    FDecoder.reset();
    FCodings.clear();
    FStarted = false;
    FLeftCoded = false;
    FContentEncoding.clear();
    FReceived = 0;
    FTarget.SetPosition(FTargetStart);
    FTarget.SetSize(FTargetStart);
}

int64_t TReplyDecodingStream::Read(void *, int64_t) {
    return 0;
}

int64_t TReplyDecodingStream::Write(const void *buffer, int64_t count) {
    if (!FStarted)
        Start();
    // Counted before the decoder sees them: a piece that holds a fault came
    // all the same.
    FReceived += count;
    if (FDecoder)
        FDecoder->WriteBuffer(buffer, count);
    else
        FTarget.WriteBuffer(buffer, count);
    return count;
}

int64_t TReplyDecodingStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t to = origin == soBeginning ? offset
                       : origin == soCurrent ? FReceived + offset
                                             : FReceived + offset;
    // Asking where the stream stands (the connection asks before and after
    // each read) moves nothing: a restart there would forget the coding of
    // a body that failed in its first piece.
    if (to == FReceived && origin != soBeginning)
        return to;
    if (to == 0)
        Restart();
    else if (to != FReceived)
        throw EStreamError(SReplyDecodingSeek);
    return to;
}

void TReplyDecodingStream::SetSize(int64_t size) {
    if (size == 0)
        Restart();
    else if (size != FReceived)
        throw EStreamError(SReplyDecodingSeek);
}

void TReplyDecodingStream::Finish() {
    if (FDecoder)
        FDecoder->Finish();
}

std::optional<int64_t> TReplyDecodingStream::DecodedBytes() const {
    if (FLeftCoded)
        return std::nullopt;
    return FDecoder ? FDecoder->DecodedBytes() : FReceived;
}

std::vector<TIdContentCoding> TReplyDecodingStream::Undone() const {
    // The empty answers to HEAD, 204 and 304 name the full answer's coding
    // over no bytes: nothing was undone.
    if (FReceived == 0)
        return {};
    return {FCodings.rbegin(), FCodings.rend()};
}
