#include "http/http_protocol.h"

#include "core/text.h"
#include "http/body_framing.h"
#include "http/http_status.h"
#include "http/status_line.h"

const char *const SUndefinedSituation = "Undefined situation";
const char *const SMethodNeedsHTTP11 = "This request method is supported in HTTP 1.1";
const char *const SIOHandlerPropInvalid = "IOHandler value is not valid";
const char *const SChunkStarted = "Chunk Started";
const char *const SInvalidPort = "Invalid port %s: a port is a number from 1 to 65535.";

namespace {
// The value a "Content-Length" line gives: a list of one repeated value is
// that value, any other text is itself.
std::string LengthValue(const std::string &text) {
    if (const auto repeated = RepeatedListedLength(text))
        return IntToStr(*repeated);
    return Trim(text);
}

// Whether the answer's "Content-Length" lines do not all say the same (the
// first one is the one read), or one of them is a list of differing values.
bool LengthLinesDisagree(const TIdHeaderList &block) {
    TStringList values;
    block.CollectValues("Content-Length", &values);
    for (int i = 0; i < values.Count(); ++i) {
        const std::string value = LengthValue(values.Strings(i));
        if (value.find(',') != std::string::npos || value != LengthValue(values.Strings(0)))
            return true;
    }
    return false;
}
} // namespace

TIdHTTPRequest::TIdHTTPRequest(TIdCustomHTTP *client) : Client(client) {}

TIdHTTPResponse::TIdHTTPResponse(TIdCustomHTTP *client) : Client(client) {}

int32_t TIdHTTPResponse::ParseStatusCode() {
    StatusCode = ::ParseStatusCode(StatusLine);
    return StatusCode;
}

bool TIdHTTPResponse::CanReuseConnection(TIdReuseFacts facts) {
    const auto version = StatusLineVersion(StatusLine);
    if (version)
        StatusVersion = *version;
    const int32_t code = ::ParseStatusCode(StatusLine);
    facts.AnswerVersion = version.value_or(pv1_1);
    facts.Connection = Connection;
    facts.ProxyConnection = ProxyConnection;
    facts.FramingLost = FramingLost;
    facts.ChunkedWithLength = HasLengthLine && HasChunkedCoding(TransferCodings);
    facts.LengthsDisagree = LengthsDisagree;
    facts.SwitchedProtocols = code == kStatusSwitchingProtocols;
    facts.NoStatusCode = code == kNoStatusCode;
    facts.LinesBeforeFirstField = LinesBeforeFirstField;
    facts.TransferEncoded = NamesAnyCoding(TransferCodings);
    facts.ChunkedLast = FinalCodingIsChunked(TransferCodings);
    Reusable = ConnectionReusable(facts);
    return Reusable;
}

void TIdHTTPResponse::StartHeaderBlock() {
    HeaderBlock().Clear();
    LinesBeforeFirstField = false;
    TransferCodings.clear();
    HasLengthLine = false;
    LengthsDisagree = false;
    HasCookieLines = false;
}

void TIdHTTPResponse::AddHeaderLine(const std::string &line) {
    // RFC 9112 2.2: a whitespace-led line before the first field would
    // continue the status line, or hide a field behind a blank; it is
    // consumed without being read as a field. Later continuation lines stay
    // lines of their own; the list joins them when a value is looked up.
    TIdHeaderList &block = HeaderBlock();
    if (block.Count() == 0 && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
        LinesBeforeFirstField = true;
    else
        block.AddCopy(line);
}

void TIdHTTPResponse::EndHeaderBlock() {
    ParseFields();
    TakeFramingLines();
}

void TIdHTTPResponse::TakeFramingLines() {
    enum { kTransferEncoding, kContentLength, kSetCookie, kSetCookie2, kNames };
    static constexpr std::string_view kLineNames[kNames] = {"Transfer-Encoding", "Content-Length",
                                                            "Set-cookie", "Set-cookie2"};
    int first[kNames];
    int count[kNames];
    const TIdHeaderList &block = HeaderBlock();
    block.FindHeaders(kLineNames, first, count);
    if (count[kTransferEncoding] > 1)
        TransferCodings = TransferCodingList(block);
    else
        block.ValueInto(first[kTransferEncoding], TransferCodings);
    HasLengthLine = count[kContentLength] > 0;
    HasCookieLines = count[kSetCookie] > 0 || count[kSetCookie2] > 0;
    if (count[kContentLength] > 1) {
        LengthsDisagree = LengthLinesDisagree(block);
    } else if (count[kContentLength] == 1) {
        // One value disagrees with itself when it is a list of differing values.
        block.ValueInto(first[kContentLength], FValue);
        LengthsDisagree = FValue.find(',') != std::string::npos && !RepeatedListedLength(FValue);
    }
    // A length that reads as a number is no list; only one that does not
    // may be a list of one repeated value.
    if (!ContentLengthKnown && count[kContentLength] > 0) {
        block.ValueInto(first[kContentLength], FValue);
        if (const auto repeated = RepeatedListedLength(FValue))
            SetContentLength(*repeated);
    }
}

TIdHTTPProtocol::TIdHTTPProtocol(TIdCustomHTTP *client)
    : Client(client), FRequest(std::make_unique<TIdHTTPRequest>(client)),
      FReply(std::make_unique<TIdHTTPResponse>(client)) {}

TIdHTTPProtocol::~TIdHTTPProtocol() = default;
