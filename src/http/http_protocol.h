#pragma once
// One HTTP request and its response: the two records the client fills and
// reads, the exception for an answer the client does not accept, and the
// object that pairs them and judges each answer.

#include "core/id_exceptions.h"
#include "http/http_types.h"
#include "records/header_records.h"

#include <cstdint>
#include <memory>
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

    // The status code read from StatusLine, stored in StatusCode.
    int32_t ParseStatusCode();
    // Takes the verdict from what is known now and keeps it in Reusable;
    // records StatusVersion and notices a close by the server on the way.
    bool CanReuseConnection();
};

// Pairs one request with its response.
class TIdHTTPProtocol : public TObject {
public:
    explicit TIdHTTPProtocol(TIdCustomHTTP *client);
    ~TIdHTTPProtocol() override;

    TIdCustomHTTP *Client; // not owned
    TIdHTTPRequest &Request() { return *FRequest; }
    TIdHTTPResponse &Reply() { return *FReply; }

    // Reads the header lines after the status line into the reply's
    // HeaderBlock and parses them.
    void ReadHeaderBlock();
    // Judges the answer; see TIdHTTPNextStep.
    TIdHTTPNextStep DecideNextStep();
    // Reads the error body and raises EIdHTTPProtocolException.
    [[noreturn]] void RaiseProtocolError();
    // Reads the body and drops it.
    void DiscardBody();

private:
    // Fills the reply's TransferCodings, HasLengthLine, LengthsDisagree and
    // HasCookieLines from its HeaderBlock, and takes a "Content-Length" list
    // of one repeated value as that value.
    void TakeFramingLines(TIdHTTPResponse &reply);
    // Reads the body into a scratch stream with a read time-out of its own,
    // and drops it; failures are ignored.
    void DiscardBodyQuietly();

    std::unique_ptr<TIdHTTPRequest> FRequest;
    std::unique_ptr<TIdHTTPResponse> FReply;
    // The head line being read, kept for its memory.
    std::string FLine;
};
