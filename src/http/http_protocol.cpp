#include "http/http_protocol.h"

#include "core/stream.h"
#include "core/text.h"
#include "http/body_framing.h"
#include "http/body_prefix_stream.h"
#include "http/connection_reuse.h"
#include "http/http_client.h"
#include "http/http_status.h"
#include "http/status_line.h"

#include <type_traits>
#include <utility>

const char *const SUndefinedSituation = "Undefined situation";
const char *const SMethodNeedsHTTP11 = "This request method is supported in HTTP 1.1";
const char *const SIOHandlerPropInvalid = "IOHandler value is not valid";
const char *const SChunkStarted = "Chunk Started";
const char *const SInvalidPort = "Invalid port %s: a port is a number from 1 to 65535.";

namespace {
// Read time-outs while a body nobody will use is read: the error body of a
// refused answer, and the body of an answer that is dropped.
constexpr int32_t kErrorBodyReadTimeout = 2000;
constexpr int32_t kDiscardReadTimeout = 4000;

// Gives a setting another value for the life of the guard and puts the old
// one back at its end, by return or by failure alike.
template <class T> class TSettingOverride {
public:
    TSettingOverride(T &setting, std::type_identity_t<T> value)
        : FSetting(setting), FSaved(std::exchange(setting, value)) {}
    ~TSettingOverride() { FSetting = FSaved; }
    TSettingOverride(const TSettingOverride &) = delete;
    TSettingOverride &operator=(const TSettingOverride &) = delete;

private:
    T &FSetting; // not owned: a member of the client or of its response
    T FSaved;
};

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

bool TIdHTTPResponse::CanReuseConnection() {
    const auto version = StatusLineVersion(StatusLine);
    if (version)
        StatusVersion = *version;
    Client->DetectClose(false, false);
    const int32_t code = ::ParseStatusCode(StatusLine);
    TIdReuseFacts facts;
    facts.Connected = Client->IsConnected();
    facts.ClientVersion = Client->ProtocolVersion;
    facts.AnswerVersion = version.value_or(pv1_1);
    facts.Connection = Connection;
    facts.ProxyConnection = ProxyConnection;
    facts.FramingLost = FramingLost;
    facts.ChunkedWithLength = HasLengthLine && HasChunkedCoding(TransferCodings);
    facts.LengthsDisagree = LengthsDisagree;
    facts.SwitchedProtocols = code == kStatusSwitchingProtocols;
    facts.InputPending = Client->PendingInput().Size() > 0;
    facts.NoStatusCode = code == kNoStatusCode;
    facts.LinesBeforeFirstField = LinesBeforeFirstField;
    facts.TransferEncoded = NamesAnyCoding(TransferCodings);
    facts.ChunkedLast = FinalCodingIsChunked(TransferCodings);
    Reusable = ConnectionReusable(facts);
    return Reusable;
}

TIdHTTPProtocol::TIdHTTPProtocol(TIdCustomHTTP *client)
    : Client(client), FRequest(std::make_unique<TIdHTTPRequest>(client)),
      FReply(std::make_unique<TIdHTTPResponse>(client)) {}

TIdHTTPProtocol::~TIdHTTPProtocol() = default;

void TIdHTTPProtocol::ReadHeaderBlock() {
    TIdHTTPResponse &reply = *FReply;
    TIdHeaderList &block = reply.HeaderBlock();
    block.Clear();
    reply.LinesBeforeFirstField = false;
    reply.TransferCodings.clear();
    reply.HasLengthLine = false;
    reply.LengthsDisagree = false;
    reply.HasCookieLines = false;
    TIdHeadBudget budget;
    Client->ReadHeadLine(budget, FLine);
    while (!FLine.empty()) {
        // RFC 9112 2.2: a whitespace-led line before the first field would
        // continue the status line, or hide a field behind a blank; it is
        // consumed without being read as a field. Later continuation lines
        // stay lines of their own; the list joins them when a value is
        // looked up.
        if (block.Count() == 0 && (FLine[0] == ' ' || FLine[0] == '\t'))
            reply.LinesBeforeFirstField = true;
        else
            block.AddCopy(FLine);
        try {
            Client->ReadHeadLine(budget, FLine);
        } catch (const EIdConnClosedGracefully &) {
            // A server that closes inside its header block has said all it
            // will: the lines so far are the answer.
            Client->CloseConnection();
            break;
        }
    }
    reply.ParseFields();
    TakeFramingLines(reply);
}

void TIdHTTPProtocol::TakeFramingLines(TIdHTTPResponse &reply) {
    enum { kTransferEncoding, kContentLength, kSetCookie, kSetCookie2, kNames };
    static constexpr std::string_view kLineNames[kNames] = {"Transfer-Encoding", "Content-Length",
                                                            "Set-cookie", "Set-cookie2"};
    int first[kNames];
    int count[kNames];
    const TIdHeaderList &block = reply.HeaderBlock();
    block.FindHeaders(kLineNames, first, count);
    if (count[kTransferEncoding] > 1)
        reply.TransferCodings = TransferCodingList(block);
    else
        block.ValueInto(first[kTransferEncoding], reply.TransferCodings);
    reply.HasLengthLine = count[kContentLength] > 0;
    reply.HasCookieLines = count[kSetCookie] > 0 || count[kSetCookie2] > 0;
    if (count[kContentLength] > 1) {
        reply.LengthsDisagree = LengthLinesDisagree(block);
    } else if (count[kContentLength] == 1) {
        // One value disagrees with itself when it is a list of differing values.
        block.ValueInto(first[kContentLength], FLine);
        reply.LengthsDisagree =
            FLine.find(',') != std::string::npos && !RepeatedListedLength(FLine);
    }
    // A length that reads as a number is no list; only one that does not
    // may be a list of one repeated value.
    if (!reply.ContentLengthKnown && count[kContentLength] > 0) {
        block.ValueInto(first[kContentLength], FLine);
        if (const auto repeated = RepeatedListedLength(FLine))
            reply.SetContentLength(*repeated);
    }
}

void TIdHTTPProtocol::RaiseProtocolError() {
    TIdBodyPrefixStream errorBody(kMaxErrorBodyKept);
    {
        TSettingOverride timeout(Client->ReadTimeout, kErrorBodyReadTimeout);
        TSettingOverride body(FReply->BodyStream, &errorBody);
        Client->ReadBody(*FReply, /*tolerateShortBody=*/true);
    }
    throw EIdHTTPProtocolException(FReply->ParseStatusCode(), FReply->StatusLine, errorBody.Kept());
}

void TIdHTTPProtocol::DiscardBody() {
    TIdBodyPrefixStream scratch(0);
    TSettingOverride body(FReply->BodyStream, &scratch);
    Client->ReadBody(*FReply, /*tolerateShortBody=*/true);
}

void TIdHTTPProtocol::DiscardBodyQuietly() {
    TSettingOverride timeout(Client->ReadTimeout, kDiscardReadTimeout);
    try {
        DiscardBody();
    } catch (const Exception &) {
        // Nobody wants these bytes; ReadBody has marked the framing as lost,
        // so the connection is not used again.
    }
}

TIdHTTPNextStep TIdHTTPProtocol::DecideNextStep() {
    TIdCustomHTTP &client = *Client;
    TIdHTTPRequest &request = *FRequest;
    TIdHTTPResponse &reply = *FReply;
    TIdHTTPNextStep verdict = nsUndecided;
    const int32_t code = reply.ParseStatusCode();
    const int32_t statusClass = StatusClass(code);

    // Any answer with a Location is taken as a redirect, whatever its code.
    if ((statusClass == 3 && code != kStatusNotModified) || !reply.Location.empty()) {
        std::string location = reply.Location;
        TIdHTTPMethod verb = request.Verb;
        if (client.HandleRedirects && client.RedirectsTaken < client.RedirectMaximum) {
            if (!client.AskRedirect(location, verb, client.RedirectsTaken))
                RaiseProtocolError();
            verdict = nsFollow;
            request.Target = location;
            request.Verb = verb;
        } else {
            verdict = nsDone;
            if (!client.AskRedirect(location, verb, client.RedirectsTaken))
                RaiseProtocolError();
            reply.Location = location;
        }
        // The redirect's own body never reaches the caller.
        if (client.IsConnected())
            DiscardBodyQuietly();
        return verdict;
    }

    bool retryInThisCycle = false;
    if (statusClass != 2) {
        verdict = nsFollow;
        if (code == kStatusUnauthorized) {
            if (client.ServerAuthAttempts >= client.AuthRetries ||
                !client.AuthorizeServer(request, reply)) {
                if (request.Authenticator())
                    request.Authenticator()->ResetScheme();
                RaiseProtocolError();
            }
            retryInThisCycle = client.HTTPOptions.Contains(hoInProcessAuth);
        } else if (code == kStatusProxyAuthenticationRequired) {
            TIdProxyConnectionInfo &proxy = client.ProxyParams();
            if (client.ProxyAuthAttempts >= client.AuthRetries ||
                !client.AuthorizeProxy(request, reply)) {
                if (proxy.Authenticator())
                    proxy.Authenticator()->ResetScheme();
                RaiseProtocolError();
            }
            retryInThisCycle = client.HTTPOptions.Contains(hoInProcessAuth);
        } else {
            RaiseProtocolError();
        }
    }
    if (client.IsConnected()) {
        if (retryInThisCycle) {
            DiscardBodyQuietly();
            verdict = nsRetryAuth;
        } else {
            // The framing rule knows which answers end with their head.
            client.ReadBody(reply);
            verdict = nsDone;
        }
    }
    return verdict;
}
