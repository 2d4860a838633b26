#pragma once
// One HTTP request and its response: the two records the client fills and
// reads, the exception for an answer the client does not accept, and the
// object that pairs them. The records know the rules of their own text (the
// header block, the framing lines, the reuse verdict's answer-side facts);
// the client owns the connection and reads and judges through them.

#include "core/id_exceptions.h"
#include "http/connection_reuse.h"
#include "http/http_types.h"
#include "records/header_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TIdCustomHTTP;
class TStream;

// An HTTP answer the client does not accept: the message is the status line,
// ReplyCode the status code, ErrorBody the start of that answer's body (at
// most kMaxErrorBodyKept bytes).
class EIdHTTPProtocolException : public EIdProtocolReplyError {
public:
    EIdHTTPProtocolException(int32_t replyCode, std::string statusLine, std::string errorBody)
        : EIdProtocolReplyError(replyCode, std::move(statusLine)),
          FErrorBody(std::move(errorBody)) {}
    const std::string &ErrorBody() const { return FErrorBody; }

private:
    std::string FErrorBody;
};

// Bytes of a refused answer's body kept as ErrorBody; the rest is read and
// dropped, so a server cannot make the client hold a body of its choosing.
inline constexpr int64_t kMaxErrorBodyKept = 64 * 1024;

extern const char *const SUndefinedSituation;
extern const char *const SMethodNeedsHTTP11;
extern const char *const SIOHandlerPropInvalid;
extern const char *const SChunkStarted;
extern const char *const SInvalidPort;

class TIdHTTPRequest : public TIdRequestHeaderInfo {
public:
    explicit TIdHTTPRequest(TIdCustomHTTP *client);

    TIdCustomHTTP *Client; // not owned: the client that owns this record
    // The URL handed to the cycle; from ResolveTarget on, the request target
    // written on the request line.
    std::string Target;
    TIdHTTPMethod Verb = hmGet;
    // The body sent for POST and PUT; not owned: the caller's stream, which
    // must outlive the call.
    TStream *BodySource = nullptr;
    // The route of the last request.
    TIdHTTPRoute Route = hrDirect;
};

class TIdHTTPResponse : public TIdResponseHeaderInfo {
public:
    explicit TIdHTTPResponse(TIdCustomHTTP *client);

    TIdCustomHTTP *Client; // not owned: the client that owns this record
    // The code ParseStatusCode last read from StatusLine; -1 when none.
    int32_t StatusCode = -1;
    // The status line as received.
    std::string StatusLine;
    // The verdict on this answer: whether the connection may carry the next
    // request. Taken by CanReuseConnection once the answer has been read, and
    // kept until the next request is sent.
    bool Reusable = false;
    // Where the body goes; not owned (the caller's destination, or a scratch
    // stream of the client). None: the body is not read.
    TStream *BodyStream = nullptr;
    // The version named in StatusLine.
    TIdHTTPProtocolVersion StatusVersion = pv1_0;
    // The method of the request this answers (answers to HEAD have no body).
    TIdHTTPMethod RequestVerb = hmGet;
    // The end of the body could not be found (an unreadable chunk size, or a
    // body read that did not finish), so what follows on the connection is
    // not the next answer.
    bool FramingLost = false;
    // Whitespace-led lines came before the first header field; they were
    // consumed without being read.
    bool LinesBeforeFirstField = false;
    // Taken from the head once, as ReadHeaderBlock reads it, for the body's
    // framing, the reuse verdict and the cookie hand-off: every
    // "Transfer-Encoding" line as one list (TransferCodingList), whether a
    // "Content-Length" line came and whether those lines disagree, and
    // whether a "Set-cookie" or "Set-cookie2" line came.
    std::string TransferCodings;
    bool HasLengthLine = false;
    bool LengthsDisagree = false;
    bool HasCookieLines = false;
    // When the "Content-Length" lines give no one length (ContentLengthsAgree;
    // LengthsDisagree is set then too): their values as received, folds
    // unfolded (FieldValues), joined by ", " as lines of one name combine
    // (RFC 9110 5.3).
    std::optional<std::string> InvalidLength;

    // The status code read from StatusLine, stored in StatusCode.
    int32_t ParseStatusCode();
    // Takes the verdict from the answer and from the state of the connection
    // it came over (connection's Connected, ClientVersion and InputPending;
    // the rest is taken from this answer), keeps it in Reusable and records
    // StatusVersion on the way.
    bool CanReuseConnection(TIdReuseFacts connection);

    // The head after the status line, line by line as the client reads it:
    // StartHeaderBlock empties the block and the facts taken from it,
    // AddHeaderLine takes one line (not the empty one that ends the block),
    // EndHeaderBlock parses the fields and takes the framing lines.
    void StartHeaderBlock();
    void AddHeaderLine(const std::string &line);
    void EndHeaderBlock();

private:
    // Fills TransferCodings, HasLengthLine, LengthsDisagree, InvalidLength
    // and HasCookieLines from HeaderBlock, and takes a "Content-Length" list
    // of one repeated value as that value.
    void TakeFramingLines();

    // A header value being looked at, kept for its memory.
    std::string FValue;
};

// The failure of an answer whose "Content-Length" gives no one length,
// with the values as received.
extern const char *const SInvalidContentLength;

// Pairs one request with its response.
class TIdHTTPProtocol : public TObject {
public:
    explicit TIdHTTPProtocol(TIdCustomHTTP *client);
    ~TIdHTTPProtocol() override;

    TIdCustomHTTP *Client; // not owned
    TIdHTTPRequest &Request() { return *FRequest; }
    TIdHTTPResponse &Reply() { return *FReply; }

private:
    std::unique_ptr<TIdHTTPRequest> FRequest;
    std::unique_ptr<TIdHTTPResponse> FReply;
};
