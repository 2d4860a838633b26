#include "http/http_client.h"

#include "cookies/cookie_manager.h"
#include "core/stream.h"
#include "core/text.h"
#include "http/body_prefix_stream.h"
#include "http/body_reader.h"
#include "http/cookie_handoff.h"
#include "http/host_line.h"
#include "http/http_status.h"
#include "http/next_step.h"
#include "http/request_resend.h"
#include "http/request_target.h"
#include "sockets/ssl_io_handler_socket.h"
#include "text/string_helpers.h"

#include <chrono>
#include <exception>
#include <type_traits>
#include <utility>

namespace {
constexpr const char *kHttp = "http";
constexpr const char *kHttps = "https";
constexpr int32_t kHttpPort = 80;
constexpr int32_t kHttpsPort = 443;

// The request-line word of each method, with its trailing space.
constexpr const char *kMethodWord[] = {"HEAD ",  "GET ", "POST ",   "OPTIONS ",
                                       "TRACE ", "PUT ", "DELETE ", "CONNECT "};
static_assert(std::size(kMethodWord) == hmConnect + 1);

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

int32_t PortNumber(const std::string &portText) {
    return StrToIntDef(portText, 0);
}

// Closes the connection when a request cycle ends, unless the last answer
// lets it carry the next request. A failure may have cut that answer short,
// or come after it was judged (a redirect to a target that cannot be
// reached), so then the answer is judged again.
class TCloseUnlessReusable {
public:
    TCloseUnlessReusable(TIdCustomHTTP &client, TIdHTTPResponse &reply)
        : FClient(client), FReply(reply), FFailuresAtStart(std::uncaught_exceptions()) {}

    // On a normal exit what CloseConnection's event handlers throw passes
    // out. While a failure is on its way it is dropped: a second exception
    // would end the program, and the first one says what went wrong.
    ~TCloseUnlessReusable() noexcept(false) {
        if (std::uncaught_exceptions() == FFailuresAtStart) {
            if (!FReply.Reusable)
                FClient.CloseConnection();
            return;
        }
        try {
            if (!FClient.TakeReuseVerdict(FReply))
                FClient.CloseConnection();
        } catch (...) {
        }
    }

    TCloseUnlessReusable(const TCloseUnlessReusable &) = delete;
    TCloseUnlessReusable &operator=(const TCloseUnlessReusable &) = delete;

private:
    TIdCustomHTTP &FClient;  // not owned
    TIdHTTPResponse &FReply; // not owned: the client's response record
    int FFailuresAtStart;    // std::uncaught_exceptions() when the cycle began
};
} // namespace

TIdCustomHTTP::TIdCustomHTTP(TComponent *owner)
    : TIdTCPClient(owner), FCurrentUri(std::make_unique<TIdURI>()),
      FExchange(std::make_unique<TIdHTTPProtocol>(this)),
      FProxyParams(std::make_unique<TIdProxyConnectionInfo>()) {
    SetPort(kDefaultPort);
}

TIdCustomHTTP::~TIdCustomHTTP() {
    // The manager this client created goes with it (it is an owned component
    // of this one); forget it first so no notice reaches a half-destroyed client.
    if (FCookieManager != nullptr && !FOwnsCookieManager)
        FCookieManager->RemoveFreeNotification(this);
    FExchange.reset();
    FCurrentUri.reset();
    FProxyParams.reset();
}

void TIdCustomHTTP::SetHost(const std::string &host) {
    TIdTCPClient::SetHost(host);
    if (FCurrentUri)
        FCurrentUri->Host = host;
}

void TIdCustomHTTP::SetPort(int32_t port) {
    TIdTCPClient::SetPort(port);
    if (FCurrentUri)
        FCurrentUri->PortText = IntToStr(port);
}

void TIdCustomHTTP::SetRequest(const TIdHTTPRequest &request) {
    request.CopyFieldsTo(Request());
}

std::string TIdCustomHTTP::GetDocument(const std::string &url) {
    TMemoryStream body;
    GetToStream(url, body);
    return std::string(body.Memory(), static_cast<size_t>(body.Size()));
}

void TIdCustomHTTP::GetToStream(const std::string &url, TStream &destination) {
    ExecuteRequest(hmGet, url, nullptr, &destination);
}

void TIdCustomHTTP::ExecuteRequest(TIdHTTPMethod verb, const std::string &url, TStream *source,
                                   TStream *destination) {
    FTiming = {};
    FTiming.Start = std::chrono::steady_clock::now();
    const int64_t start = destination != nullptr ? destination->Position() : 0;
    ServerAuthAttempts = 0;
    ProxyAuthAttempts = 0;
    TIdHTTPRequest &request = Request();
    TIdHTTPResponse &reply = Reply();
    request.Target = url;
    request.Verb = verb;
    request.BodySource = source;
    reply.BodyStream = destination;
    bool firstPass = true;
    bool mayResend = true;

    // The caller's streams are not kept past the call.
    struct TForgetStreams {
        TIdHTTPRequest &Request;
        TIdHTTPResponse &Reply;
        ~TForgetStreams() {
            Request.BodySource = nullptr;
            Reply.BodyStream = nullptr;
        }
    } forget{request, reply};

    {
        TCloseUnlessReusable closeAtExit(*this, reply);
        for (bool done = false; !done;) {
            ++RedirectsTaken;
            ResolveTarget(request);
            if (firstPass && !FCredentialOriginKept) {
                FOriginProtocol = CurrentUri().Protocol;
                FOriginHost = CurrentUri().Host;
                FOriginPort = PortNumber(CurrentUri().PortText);
            }
            firstPass = false;
            if (OnPrepareRequest)
                OnPrepareRequest(this, CurrentUri(), request);
            SendAndReadHead(request, reply, mayResend);
            const TIdHTTPNextStep step = TakeNextStep(*FExchange);
            // The answer has been read: the verdict on the connection is
            // taken now and kept for the next request.
            TakeReuseVerdict(reply);
            switch (step) {
            case nsFollow:
                if (destination != nullptr) {
                    destination->SetPosition(start);
                    destination->SetSize(start);
                }
                // A 401 or 407 answer goes again with the counts it has, so
                // AuthRetries still bounds the attempts; a redirect starts anew.
                if (!AsksForCredentials(reply.StatusCode)) {
                    ServerAuthAttempts = 0;
                    ProxyAuthAttempts = 0;
                }
                break;
            case nsRetryAuth:
                --RedirectsTaken;
                request.Target = url;
                break;
            case nsDone:
                done = true;
                break;
            case nsUndecided:
                throw EIdException(SUndefinedSituation);
            }
        }
    }
    RedirectsTaken = 0;
}

void TIdCustomHTTP::ResolveTarget(TIdHTTPRequest &request) {
    TIdURI &current = CurrentUri();
    if (!FTarget || request.Target != FTargetText) {
        if (!FTarget)
            FTarget = std::make_unique<TIdURI>();
        FTarget->ParseText(request.Target);
        FTargetText = request.Target;
    }
    const TIdURI &target = *FTarget;
    if (!target.LoginName.empty()) {
        request.Username = target.LoginName;
        request.Password = target.LoginPassword;
    }
    current.LoginName = request.Username;
    current.LoginPassword = request.Password;
    current.DirPart = MergePath(current.DirPart, target.DirPart, '/');
    current.LeafName = target.LeafName;
    current.QueryText = target.QueryText;
    if (!target.Host.empty())
        current.Host = target.Host;
    current.Protocol = target.Protocol.empty() ? std::string(kHttp) : target.Protocol;
    if (!target.PortText.empty()) {
        // A port beyond 16 bits would wrap to another one on the socket
        // while the Host line still named the one written. (A text that is
        // no number at all fails as a conversion where the port is used.)
        if (const auto port = TryStrToInt(target.PortText); port && (*port < 1 || *port > 65535))
            throw EIdURIException(Format(SInvalidPort, target.PortText.c_str()));
        current.PortText = target.PortText;
    } else {
        const int32_t port = PortNumber(current.PortText);
        // A non-standard port of the previous request stays; a standard one
        // follows the scheme.
        if (port == 0 || port == kHttpPort || port == kHttpsPort) {
            if (SameText(current.Protocol, kHttp))
                current.PortText = IntToStr(kHttpPort);
            else if (SameText(current.Protocol, kHttps))
                current.PortText = IntToStr(kHttpsPort);
            else
                throw EIdUnknownProtocol("");
        }
    }
    // RFC 9112 3.2.4: "OPTIONS *" asks about the server as a whole.
    const bool wholeServer = request.Verb == hmOptions && target.LeafName == "*";
    request.Target =
        wholeServer ? std::string("*") : current.DirPart + current.LeafName + current.QueryText;

    const TIdHTTPMethod verb = request.Verb;
    if ((verb == hmOptions || verb == hmTrace || verb == hmPut || verb == hmDelete) &&
        ProtocolVersion != pv1_1)
        throw EIdException(SMethodNeedsHTTP11);
    if (verb == hmPost || verb == hmPut)
        // A POST or PUT without a source sends an empty body.
        request.SetContentLength(
            request.BodySource != nullptr ? static_cast<int32_t>(request.BodySource->Size()) : 0);
    else
        request.SetContentLength(-1);
    request.Host = current.PortText == "80" ? current.Host : current.Host + ":" + current.PortText;
    if (!target.LoginName.empty())
        KeepCredentialOrigin();
}

void TIdCustomHTTP::KeepCredentialOrigin() {
    FOriginProtocol = CurrentUri().Protocol;
    FOriginHost = CurrentUri().Host;
    FOriginPort = PortNumber(CurrentUri().PortText);
    FCredentialOriginKept = true;
}

TIdHTTPRoute TIdCustomHTTP::ChooseRoute() {
    TIdURI &current = CurrentUri();
    TIdProxyConnectionInfo &proxy = ProxyParams();
    const bool secure = SameText(current.Protocol, kHttps);
    auto *ssl = dynamic_cast<TIdSSLIOHandlerSocket *>(IOHandler());
    // A kept connection carries one kind of traffic: plain bytes are not
    // sent into a TLS stream, nor a request in clear over a secured socket.
    auto switchTransport = [&](bool passThrough) {
        if (ssl == nullptr)
            return;
        if (ssl->PassThrough() != passThrough && IsConnected())
            CloseConnection();
        ssl->HostName = current.Host;
        ssl->SetPassThrough(passThrough);
    };
    if (proxy.ProxyServer().empty()) {
        if (!SameText(Host(), current.Host) || StrToInt(current.PortText) != Port()) {
            if (IsConnected())
                CloseConnection();
            SetHost(current.Host);
            SetPort(StrToInt(current.PortText));
        }
        if (secure) {
            if (ssl == nullptr)
                throw EIdIOHandlerPropInvalid(SIOHandlerPropInvalid);
            switchTransport(false);
            return hrDirectSecure;
        }
        switchTransport(true);
        return hrDirect;
    }
    if ((!SameText(Host(), proxy.ProxyServer()) || Port() != proxy.ProxyPort()) && IsConnected())
        CloseConnection();
    // The proxy is the TCP peer; CurrentUri keeps naming the origin server.
    TIdTCPClient::SetHost(proxy.ProxyServer());
    TIdTCPClient::SetPort(proxy.ProxyPort());
    if (secure) {
        if (IOHandler() != nullptr && ssl == nullptr)
            throw EIdIOHandlerPropInvalid(SIOHandlerPropInvalid);
        // The CONNECT exchange goes in clear; the tunnel switches to TLS.
        // A connection that already carries the tunnel is not reused: the
        // proxy would read a second CONNECT as bytes for the origin.
        if (ssl != nullptr && !ssl->PassThrough() && IsConnected())
            CloseConnection();
        switchTransport(true);
        return hrProxyTunnel;
    }
    switchTransport(true);
    return hrProxy;
}

void TIdCustomHTTP::SendAndReadHead(TIdHTTPRequest &request, TIdHTTPResponse &response,
                                    bool &mayResend) {
    for (;;) {
        TIdResendFacts facts;
        facts.Verb = request.Verb;
        facts.Resent = !mayResend;
        // Bytes that the look before reuse brings leave the connection
        // unkept; on a kept one every byte counted from here is an answer's.
        const int64_t receivedBefore = BytesReceived();
        try {
            facts.KeptConnection = ConnectAndSend(request, response);
            ReadResponseHead(*FExchange);
            FTiming.FirstByte = FirstByteTime();
            return;
        } catch (const EIdException &failure) {
            facts.AnswerStarted = BytesReceived() != receivedBefore;
            facts.PeerEnded = PeerEndedConnection(failure);
            if (!MayResend(facts))
                throw;
        }
        mayResend = false;
        // The dead connection is closed, reported as any close is, and the
        // next connect shows in the status texts as usual.
        response.Reusable = false;
    }
}

bool TIdCustomHTTP::ConnectAndSend(TIdHTTPRequest &request, TIdHTTPResponse &response) {
    request.Route = ChooseRoute();
    if (request.Route == hrProxy)
        request.Target = CurrentUri().PlainText();
    switch (request.Route) {
    case hrDirect:
        if (ProtocolVersion == pv1_0 && request.Connection.empty())
            request.Connection = "keep-alive";
        break;
    case hrProxy:
        if (ProtocolVersion == pv1_0 && request.Connection.empty())
            request.ProxyConnection = "keep-alive";
        break;
    case hrDirectSecure:
    case hrProxyTunnel:
        request.Connection = "";
        break;
    }
    // A tunnel is set up for the request it carries, whatever connection
    // the CONNECT went over.
    bool kept = false;
    if (request.Route == hrProxyTunnel)
        OpenProxyTunnel();
    else
        kept = EnsureConnected(response);
    WatchFirstByte();
    WriteRequestHead(*FExchange, FCurrentUri.get());
    if ((request.Verb == hmPost || request.Verb == hmPut) && request.BodySource != nullptr)
        WriteFromStream(*request.BodySource, true, false, 0);
    FTiming.RequestSent = std::chrono::steady_clock::now();
    return kept;
}

void TIdCustomHTTP::OpenProxyTunnel() {
    TIdHTTPProtocol tunnel(this);
    TIdHTTPRequest &connect = tunnel.Request();
    TIdHTTPResponse &answer = tunnel.Reply();
    connect.UserAgent = Request().UserAgent;
    connect.Host = Request().Host;
    connect.SetContentLength(Request().ContentLength());
    connect.Pragma = "no-cache";
    connect.Target = CurrentUri().Host + ":" + CurrentUri().PortText;
    connect.Verb = hmConnect;
    connect.ProxyConnection = "keep-alive";
    TIdBodyPrefixStream scratch(0);
    answer.BodyStream = &scratch;
    int32_t redirects = 0;
    try {
        for (;;) {
            EnsureConnected(answer);
            WriteRequestHead(tunnel, nullptr);
            answer.StatusLine = ReadStatusLine();
            answer.RequestVerb = hmConnect;
            answer.FramingLost = false;
            if (!answer.StatusLine.empty()) {
                ReadHeaderBlock(answer);
                TakeResponseCookies(connect, answer);
            } else {
                answer.StatusLine = "HTTP/1.0 200 OK";
                answer.Connection = "close";
            }
            const int32_t code = answer.ParseStatusCode();
            // RFC 9110 9.3.6: any 2xx answer to CONNECT means the proxy now
            // relays bytes, so the tunnel needs a secure transport to carry
            // the request.
            if (StatusClass(code) == 2) {
                auto *ssl = dynamic_cast<TIdSSLIOHandlerSocket *>(IOHandler());
                if (ssl == nullptr)
                    throw EIdIOHandlerPropInvalid(SIOHandlerPropInvalid);
                // Bytes after the proxy's answer would be taken for the
                // origin's handshake.
                if (PendingInput().Size() > 0)
                    throw EIdSSLProtocolReplyError(
                        0, Format(RSTLSHandshakeFailed, "the proxy sent bytes after its answer"));
                ssl->SetPassThrough(false);
                FTiming.Connect.TLSStart = ssl->ConnectTiming().TLSStart;
                FTiming.Connect.TLSEnd = ssl->ConnectTiming().TLSEnd;
                return;
            }
            const TIdHTTPNextStep step = TakeNextStep(tunnel);
            // The verdict on this answer serves the next CONNECT.
            TakeReuseVerdict(answer);
            // The attempt counters bound the authorization rounds.
            if (AsksForCredentials(code))
                continue;
            // A proxy that redirects CONNECT gets the redirect limit of a
            // request.
            if (step == nsFollow && ++redirects < RedirectMaximum)
                continue;
            // The proxy answered and opened no tunnel; asking again would
            // bring the same answer.
            throw EIdHTTPProtocolException(code, answer.StatusLine, "");
        }
    } catch (...) {
        // The connection holds a tunnel that was not set up, or was set up
        // for a transport that does not exist: it carries no request again.
        Reply().FramingLost = true;
        throw;
    }
}

bool TIdCustomHTTP::EnsureConnected(TIdHTTPResponse &response) {
    // The verdict kept from the last answer; a connection lost since then is
    // closed (and reported) like one the verdict refused.
    if (!IsConnected() || !response.Reusable)
        CloseConnection();
    // A look without waiting: a server that closed the kept connection did
    // so before this request, so its end of stream has arrived already.
    // ProbeClose would wait 1 ms on every request of a kept connection, and
    // a close later than that is a race no wait can win. Bytes the look
    // brings came after the verdict was taken, so it is taken again with them.
    if (ReceiveIntoBuffer(false, 0, false) > 0 && !TakeReuseVerdict(response))
        CloseConnection();
    if (IsConnected())
        return true;
    try {
        OpenConnection(ConnectTimeout != 0 ? ConnectTimeout : ReadTimeout);
    } catch (const EIdSSLProtocolReplyError &) {
        CloseConnection();
        throw;
    }
    if (const TIdIOHandlerSocket *transport = SocketHandler())
        FTiming.Connect = transport->ConnectTiming();
    return false;
}

void TIdCustomHTTP::FireDisconnected() {
    TIdTCPClient::FireDisconnected();
    if (!FExchange || !FProxyParams)
        return; // being destroyed
    TIdHTTPRequest &request = Request();
    if (TIdAuthentication *auth = request.Authenticator();
        auth != nullptr && auth->StepCount() == auth->CurrentStep)
        request.SetAuthenticator(nullptr);
    if (TIdAuthentication *auth = ProxyParams().Authenticator())
        auth->ResetScheme();
}

bool TIdCustomHTTP::AtCredentialOrigin() const {
    const TIdURI &current = *FCurrentUri;
    return SameText(current.Protocol, FOriginProtocol) && SameText(current.Host, FOriginHost) &&
           PortNumber(current.PortText) == FOriginPort;
}

void TIdCustomHTTP::WriteRequestHead(TIdHTTPProtocol &exchange, TIdURI *uri) {
    TIdHTTPRequest &request = exchange.Request();
    request.BuildHeaderBlock();
    TIdHeaderList &block = request.HeaderBlock();
    // RFC 9110 11.6.2, 15.4: credentials are for the origin that asked for
    // them (or the one a URL gave them with); a redirect, or a later request
    // of this client, may lead anywhere, and no other origin gets them.
    if (&exchange == FExchange.get() && !AtCredentialOrigin())
        while (block.FindHeader("Authorization") >= 0)
            block.Delete(block.FindHeader("Authorization"));
    if (request.Route == hrProxy || request.Verb == hmConnect)
        ProxyParams().AddProxyAuthorization(block);
    if (uri != nullptr)
        AddCookieHeader(*uri, request);
    if (!request.LineProfile.empty()) {
        // A profile's Cookie line only holds the cookies' place.
        if (const int cookie = block.FindHeader("Cookie");
            cookie >= 0 && block.ValueAt(cookie).empty())
            block.Delete(cookie);
        // Its Host line names the port as the browser or crawler does: not
        // at all when it is the scheme's own ("h" where the client's own
        // line says "h:443"). A tunnel's CONNECT keeps the port.
        if (uri != nullptr && block.FindHeader("Host") >= 0)
            block.PutHeader("Host", BrowserHostValue(*uri));
    }

    // The head goes out of one buffer in one send.
    std::string &head = FHeadText;
    head.clear();
    head += kMethodWord[request.Verb];
    AppendRequestTarget(head, request.Target);
    head += " HTTP/";
    head += ProtocolVersionText[ProtocolVersion];
    const size_t requestLineLength = head.size();
    head += "\r\n";
    for (int i = 0; i < block.Count(); ++i) {
        const std::string &line = block.Strings(i);
        if (!line.empty())
            head.append(line).append("\r\n");
    }
    head += "\r\n";
    WriteBytes(head.data(), static_cast<int64_t>(head.size()), true);
    if (OnRequestHead) {
        std::vector<std::string> lines{head.substr(0, requestLineLength)};
        for (int i = 0; i < block.Count(); ++i)
            if (!block.Strings(i).empty())
                lines.push_back(block.Strings(i));
        OnRequestHead(this, lines);
    }
}

void TIdCustomHTTP::ReadResponseHead(TIdHTTPProtocol &exchange) {
    TIdHTTPResponse &reply = exchange.Reply();
    try {
        for (int32_t interim = 0;; ++interim) {
            reply.StatusLine = ReadStatusLine();
            if (interim == 0 && OnResponseStart)
                OnResponseStart(this);
            reply.RequestVerb = exchange.Request().Verb;
            reply.FramingLost = false;
            ReadHeaderBlock(reply);
            // RFC 9110 15.2: every 1xx answer but 101 is interim (100
            // Continue, 102, 103 Early Hints, ...) and is read past.
            const int32_t code = reply.ParseStatusCode();
            const bool final = StatusClass(code) != 1 || code == kStatusSwitchingProtocols;
            // RFC 9112 6.3 (5): an answer whose end cannot be known is
            // discarded whole (its cookies too), whatever would have been
            // done with it.
            if (final)
                RefuseInvalidFraming(reply);
            TakeResponseCookies(exchange.Request(), reply);
            if (final)
                return;
            // A peer that sends interim answers without end never answers.
            if (interim >= kMaxInterimAnswers)
                throw EIdProtocolReplyError(kStatusContinue, STooManyInterimAnswers);
        }
    } catch (...) {
        // The answer was not read to its end: what is left of it would be
        // read as the next answer.
        reply.FramingLost = true;
        throw;
    }
}

std::string TIdCustomHTTP::ReadHeadLine(TIdHeadBudget &budget) {
    std::string line;
    ReadHeadLine(budget, line);
    return line;
}

void TIdCustomHTTP::ReadHeadLine(TIdHeadBudget &budget, std::string &line) {
    ::ReadHeadLine(*this, budget, line);
}

std::string TIdCustomHTTP::ReadStatusLine() {
    TIdHeadBudget budget;
    return ReadHeadLine(budget);
}

bool TIdCustomHTTP::AskRedirect(std::string &location, TIdHTTPMethod &verb, int32_t count) {
    bool handled = HandleRedirects;
    if (OnRedirect) {
        int32_t numRedirect = count;
        OnRedirect(this, location, numRedirect, handled, verb);
    }
    return handled;
}

bool TIdCustomHTTP::TakeReuseVerdict(TIdHTTPResponse &response) {
    DetectClose(false, false);
    TIdReuseFacts connection;
    connection.Connected = IsConnected();
    connection.ClientVersion = ProtocolVersion;
    connection.InputPending = PendingInput().Size() > 0;
    return response.CanReuseConnection(connection);
}

void TIdCustomHTTP::ReadHeaderBlock(TIdHTTPResponse &reply) {
    reply.StartHeaderBlock();
    TIdHeadBudget budget;
    ReadHeadLine(budget, FHeadLine);
    while (!FHeadLine.empty()) {
        reply.AddHeaderLine(FHeadLine);
        try {
            ReadHeadLine(budget, FHeadLine);
        } catch (const EIdConnClosedGracefully &) {
            // A server that closes inside its header block has said all it
            // will: the lines so far are the answer.
            CloseConnection();
            break;
        }
    }
    reply.EndHeaderBlock();
}

TIdHTTPNextStep TIdCustomHTTP::TakeNextStep(TIdHTTPProtocol &exchange) {
    TIdHTTPRequest &request = exchange.Request();
    TIdHTTPResponse &reply = exchange.Reply();
    TIdNextStepFacts facts;
    facts.Kind = ClassifyAnswer(reply.ParseStatusCode(), !reply.Location.empty());
    facts.FollowRedirects = HandleRedirects && RedirectsTaken < RedirectMaximum;
    facts.InProcessAuth = HTTPOptions.Contains(hoInProcessAuth);
    // The redirect handler may change where the redirect goes and with what.
    std::string location;
    TIdHTTPMethod verb = request.Verb;
    TIdAuthentication *scheme = nullptr; // not owned: the scheme of the side that asked
    switch (facts.Kind) {
    case akRedirect:
        location = reply.Location;
        facts.Accepted = AskRedirect(location, verb, RedirectsTaken);
        break;
    case akServerChallenge:
        facts.Accepted = ServerAuthAttempts < AuthRetries && AuthorizeServer(request, reply);
        scheme = request.Authenticator();
        break;
    case akProxyChallenge:
        facts.Accepted = ProxyAuthAttempts < AuthRetries && AuthorizeProxy(request, reply);
        scheme = ProxyParams().Authenticator();
        break;
    case akSuccess:
    case akRefused:
        break;
    }
    facts.Connected = IsConnected();
    const TIdNextStepDecision decision = DecideNextStep(facts);
    if (decision.Body == bsRefuse) {
        // A refused challenge starts its scheme anew for the next request.
        if (scheme != nullptr)
            scheme->ResetScheme();
        RaiseProtocolError(reply);
    }
    if (facts.Kind == akRedirect) {
        if (decision.Step == nsFollow) {
            request.Target = location;
            request.Verb = verb;
        } else {
            reply.Location = location;
        }
    }
    if (decision.Body == bsDiscard)
        DiscardBodyQuietly(reply);
    else if (decision.Body == bsRead)
        ReadBody(reply);
    return decision.Step;
}

void TIdCustomHTTP::RaiseProtocolError(TIdHTTPResponse &reply) {
    TIdBodyPrefixStream errorBody(kMaxErrorBodyKept, RefusedBodyStream);
    {
        TSettingOverride timeout(ReadTimeout, kErrorBodyReadTimeout);
        TSettingOverride body(reply.BodyStream, &errorBody);
        ReadBody(reply, /*tolerateShortBody=*/true);
    }
    throw EIdHTTPProtocolException(reply.ParseStatusCode(), reply.StatusLine, errorBody.Kept());
}

void TIdCustomHTTP::DiscardBody(TIdHTTPResponse &reply) {
    TIdBodyPrefixStream scratch(0);
    TSettingOverride body(reply.BodyStream, &scratch);
    ReadBody(reply, /*tolerateShortBody=*/true);
}

void TIdCustomHTTP::DiscardBodyQuietly(TIdHTTPResponse &reply) {
    TSettingOverride timeout(ReadTimeout, kDiscardReadTimeout);
    try {
        DiscardBody(reply);
    } catch (const Exception &) {
        // Nobody wants these bytes; ReadBody has marked the framing as lost,
        // so the connection is not used again.
    }
}

void TIdCustomHTTP::ReadBody(TIdHTTPResponse &response, bool tolerateShortBody) {
    ReadResponseBody(*this, response, tolerateShortBody);
}

bool TIdCustomHTTP::AuthorizeServer(TIdHTTPRequest &request, TIdHTTPResponse &response) {
    const bool authorized =
        AuthorizeForServer(this, request, response.WWWAuthenticate(), ServerAuthAttempts,
                           OnSelectAuthorization, OnAuthorization);
    // The credentials now answer this origin's challenge, and only its.
    if (authorized)
        KeepCredentialOrigin();
    return authorized;
}

bool TIdCustomHTTP::AuthorizeProxy(TIdHTTPRequest & /*request*/, TIdHTTPResponse &response) {
    return AuthorizeForProxy(this, ProxyParams(), response.ProxyAuthenticate(),
                             response.StatusCode == kStatusProxyAuthenticationRequired,
                             ProxyAuthAttempts, OnSelectProxyAuthorization, OnProxyAuthorization);
}

void TIdCustomHTTP::SetCookieManager(TIdCookieManager *manager) {
    if (FCookieManager != nullptr) {
        if (FOwnsCookieManager)
            delete FCookieManager; // created by this client, owned by it
        else
            FCookieManager->RemoveFreeNotification(this);
    }
    FCookieManager = manager;
    FOwnsCookieManager = false;
    if (manager != nullptr)
        manager->FreeNotification(this);
}

void TIdCustomHTTP::Notification(TComponent *component, TOperation operation) {
    TIdTCPClient::Notification(component, operation);
    if (operation == opRemove && component != nullptr && component == FCookieManager) {
        FCookieManager = nullptr;
        FOwnsCookieManager = false;
    }
}

void TIdCustomHTTP::AddCookieHeader(TIdURI &uri, TIdHTTPRequest &request) {
    // Secure cookies go only where this request is carried by TLS.
    const auto *ssl = dynamic_cast<const TIdSSLIOHandlerSocket *>(IOHandler());
    ::AddCookieHeader(FCookieManager, uri, ssl != nullptr && !ssl->PassThrough(), request);
}

void TIdCustomHTTP::TakeResponseCookies(TIdHTTPRequest & /*request*/, TIdHTTPResponse &response) {
    if (FCookieManager == nullptr && FAllowCookies) {
        // Owned by this client as its owner component, which frees it.
        SetCookieManager(new TIdCookieManager(this));
        FOwnsCookieManager = true;
    }
    if (FCookieManager != nullptr)
        ::TakeResponseCookies(*FCookieManager, response, CurrentUri().Host, kMaxCookiesPerAnswer);
}
