#pragma once
// The HTTP/1.0 and HTTP/1.1 client. One object is both the client and its
// single TCP connection: it keeps the connection between requests when the
// last answer allows it (and sends a request once more on a new one when
// the kept connection died under it before any answer, see MayResend),
// merges each URL into the URI of the previous request, follows redirects
// and authorization retries when told to, hands cookies between the wire
// and its cookie manager, and notes when each step of a cycle happened.

#include "auth/authentication.h"
#include "http/head_budget.h"
#include "http/http_authorization.h"
#include "http/http_protocol.h"
#include "http/http_types.h"
#include "http/request_timing.h"
#include "message/header_list.h"
#include "message/uri.h"
#include "records/header_records.h"
#include "tcp/tcp_client.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TIdCookieManager;
class TStream;

// Asked before a redirect is followed (or refused): dest, the verb and
// Handled may be changed; a change of NumRedirect has no effect.
using TIdHTTPOnRedirectEvent =
    std::function<void(TObject *Sender, std::string &dest, int32_t &NumRedirect, bool &Handled,
                       TIdHTTPMethod &VMethod)>;
// Told the lines of a request head just put on the wire: the request line
// first, then the header lines, without the empty line that ends the head.
using TIdHTTPOnRequestHeadEvent =
    std::function<void(TObject *Sender, const std::vector<std::string> &Lines)>;
// Told that the status line of an answer has arrived.
using TIdHTTPOnResponseStartEvent = std::function<void(TObject *Sender)>;
// Asked before each request of a cycle goes out, with the URI it goes to:
// Request's fields may be changed for that request.
using TIdHTTPOnPrepareRequestEvent =
    std::function<void(TObject *Sender, const TIdURI &Uri, TIdHTTPRequest &Request)>;

class TIdCustomHTTP : public TIdTCPClient {
public:
    // Most authorization attempts of one cycle, counted for the server and
    // the proxy apart.
    static constexpr int32_t kDefaultAuthRetries = 3;
    static constexpr int32_t kDefaultRedirectMaximum = 15;
    static constexpr int32_t kDefaultPort = 80;
    // Cookies taken from one answer; the lines after them are ignored, so a
    // flood of "Set-cookie" lines costs no more than this many.
    static constexpr int32_t kMaxCookiesPerAnswer = 50;

    explicit TIdCustomHTTP(TComponent *owner = nullptr);
    ~TIdCustomHTTP() override;

    // Settings.
    int32_t AuthRetries = kDefaultAuthRetries;
    // Follow redirects without asking the caller.
    bool HandleRedirects = false;
    // Written on the request line; also rules connection reuse.
    TIdHTTPProtocolVersion ProtocolVersion = pv1_1;
    // Limit of RedirectsTaken for following a redirect.
    int32_t RedirectMaximum = kDefaultRedirectMaximum;
    // Limit of each connect in ms; 0 leaves it to ReadTimeout.
    int32_t ConnectTimeout = 0;
    // Only hoInProcessAuth is read.
    TIdHTTPOptions HTTPOptions{hoForceEncodeParams};
    // Also gets the body of an answer the client refuses, every byte as
    // received and in order, while the exception's ErrorBody keeps only its
    // start; null: nowhere. Not owned: the caller's, and it must outlive the
    // requests made while it is set.
    TStream *RefusedBodyStream = nullptr;

    TIdHTTPOnRedirectEvent OnRedirect;
    // Asked once per pass of a cycle (the first request, each redirect and
    // each authorization retry), once the URL is merged into CurrentUri:
    // what a client sends may depend on where the request goes, and a
    // redirect may lead from http to https.
    TIdHTTPOnPrepareRequestEvent OnPrepareRequest;
    TIdOnSelectAuthorization OnSelectAuthorization;
    TIdOnSelectAuthorization OnSelectProxyAuthorization;
    TIdOnAuthorization OnAuthorization;
    TIdOnAuthorization OnProxyAuthorization;
    // For inspecting a fetch; unassigned they cost nothing.
    TIdHTTPOnRequestHeadEvent OnRequestHead;
    TIdHTTPOnResponseStartEvent OnResponseStart;

    // Whether the client may create a cookie manager of its own when it has
    // none. Setting it neither creates nor drops a manager.
    bool AllowCookies() const { return FAllowCookies; }
    void SetAllowCookies(bool value) { FAllowCookies = value; }
    // The manager in use, or nullptr. Setting one frees a manager the client
    // created itself; a manager set from outside is never freed here.
    TIdCookieManager *CookieManager() const { return FCookieManager; }
    void SetCookieManager(TIdCookieManager *manager);
    bool OwnsCookieManager() const { return FOwnsCookieManager; }

    // The HTTP proxy; a non-empty ProxyServer sends every request through it.
    TIdProxyConnectionInfo &ProxyParams() { return *FProxyParams; }
    // The request record. Setting copies the given record's fields into it.
    TIdHTTPRequest &Request() { return FExchange->Request(); }
    void SetRequest(const TIdHTTPRequest &request);
    // The response record of the last answer.
    TIdHTTPResponse &Reply() { return FExchange->Reply(); }
    TIdHTTPResponse &Response() { return FExchange->Reply(); }
    const std::string &StatusLine() { return Reply().StatusLine; }
    // The URI of the current or last request: a later URL without a host,
    // scheme or port takes them from here.
    TIdURI &CurrentUri() { return *FCurrentUri; }

    // When the steps of the current or last request cycle happened.
    const TIdRequestTiming &Timing() const { return FTiming; }

    // State of the current cycle.
    int32_t ServerAuthAttempts = 0;
    int32_t ProxyAuthAttempts = 0;
    // Passes counted for the redirect limit; 0 after a cycle that ended normally.
    int32_t RedirectsTaken = 0;

    // GET the URL; the body as text.
    std::string GetDocument(const std::string &url);
    // GET the URL; the body is written into destination at its position.
    void GetToStream(const std::string &url, TStream &destination);
    // One request cycle. source (POST and PUT) and destination are the
    // caller's and must outlive the call.
    virtual void ExecuteRequest(TIdHTTPMethod verb, const std::string &url, TStream *source,
                                TStream *destination);

    // The TCP host and port; they also go into CurrentUri.
    void SetHost(const std::string &host) override;
    void SetPort(int32_t port) override;

    // Takes the verdict on whether the connection may carry the next request
    // after response (the last answer read over it), from that answer and
    // the connection's state now; kept in response.Reusable. Notices a close
    // by the server on the way.
    bool TakeReuseVerdict(TIdHTTPResponse &response);

protected:
    // The authorization handshake: whether the request goes again with
    // credentials.
    virtual bool AuthorizeServer(TIdHTTPRequest &request, TIdHTTPResponse &response);
    virtual bool AuthorizeProxy(TIdHTTPRequest &request, TIdHTTPResponse &response);
    // Whether a redirect is handled; the handler may change location and verb.
    virtual bool AskRedirect(std::string &location, TIdHTTPMethod &verb, int32_t count);

    // Steps of one pass of the cycle.
    void ResolveTarget(TIdHTTPRequest &request);
    TIdHTTPRoute ChooseRoute();
    // Sends the request and reads the head of its answer; a request that a
    // kept connection lost on the way is sent once more on a new connection
    // when MayResend allows it and mayResend is still set (then cleared).
    void SendAndReadHead(TIdHTTPRequest &request, TIdHTTPResponse &response, bool &mayResend);
    // True when the request went out on a connection an earlier request
    // used; false when one was opened for it.
    bool ConnectAndSend(TIdHTTPRequest &request, TIdHTTPResponse &response);
    void OpenProxyTunnel();
    // Opens a connection unless the open one may carry the next request, as
    // the verdict kept on response (the last answer read over it) says; true
    // when the open one is kept.
    bool EnsureConnected(TIdHTTPResponse &response);
    // Puts the request head of exchange on the wire in one send; with a URI,
    // the "Cookie" line for it is added.
    void WriteRequestHead(TIdHTTPProtocol &exchange, TIdURI *uri);
    // Reads the status line and the header block of one answer, skipping
    // interim 1xx answers other than 101 (at most kMaxInterimAnswers of them).
    void ReadResponseHead(TIdHTTPProtocol &exchange);
    // Reads the header lines after the status line into reply's HeaderBlock
    // and parses them.
    void ReadHeaderBlock(TIdHTTPResponse &reply);
    // Judges the answer of exchange (DecideNextStep), asking the program
    // what the answer calls for, and does what the verdict says with its
    // body; see TIdHTTPNextStep.
    TIdHTTPNextStep TakeNextStep(TIdHTTPProtocol &exchange);
    // Reads reply's error body and raises EIdHTTPProtocolException.
    [[noreturn]] void RaiseProtocolError(TIdHTTPResponse &reply);
    // Reads reply's body and drops it.
    void DiscardBody(TIdHTTPResponse &reply);
    // The same with a read time-out of its own; failures are ignored.
    void DiscardBodyQuietly(TIdHTTPResponse &reply);
    // One line of an answer's head, held to what is left of budget (and to
    // MaxLineLength); an empty line is not charged.
    std::string ReadHeadLine(TIdHeadBudget &budget);
    // The same into line, whose memory is reused.
    void ReadHeadLine(TIdHeadBudget &budget, std::string &line);
    // A status line: a head line of its own budget.
    std::string ReadStatusLine();

    // Reads the body of the answer whose head was just read into its
    // BodyStream (ReadResponseBody). A sized body cut short by a close
    // fails, unless tolerateShortBody (error bodies and bodies read to be
    // dropped).
    void ReadBody(TIdHTTPResponse &response, bool tolerateShortBody = false);

    // Cookie hand-off.
    void AddCookieHeader(TIdURI &uri, TIdHTTPRequest &request);
    void TakeResponseCookies(TIdHTTPRequest &request, TIdHTTPResponse &response);

    void FireDisconnected() override;
    void Notification(TComponent *component, TOperation operation) override;

private:
    // Whether the request of this pass goes to the host, port and scheme the
    // cycle started with; credentials given for that origin go nowhere else.
    bool AtCredentialOrigin() const;

    std::unique_ptr<TIdURI> FCurrentUri;
    // The last URL ResolveTarget parsed, and its parts: a client that asks
    // for the same URL again and again parses it once.
    std::string FTargetText;
    std::unique_ptr<TIdURI> FTarget;
    // The request head as it goes on the wire, and the answer's head line
    // being read, kept for their memory.
    std::string FHeadText;
    std::string FHeadLine;
    std::unique_ptr<TIdHTTPProtocol> FExchange;
    TIdRequestTiming FTiming;
    std::unique_ptr<TIdProxyConnectionInfo> FProxyParams;
    bool FAllowCookies = true;
    // Not owned unless FOwnsCookieManager: then this client created it, as
    // its owner component, and frees it when another manager is set.
    TIdCookieManager *FCookieManager = nullptr;
    bool FOwnsCookieManager = false;
    // Scheme, host and port the request's credentials belong to: where a
    // challenge earned them or a URL gave them (then FCredentialOriginKept),
    // otherwise the first pass of the current cycle.
    std::string FOriginProtocol, FOriginHost;
    int32_t FOriginPort = 0;
    bool FCredentialOriginKept = false;
    // Makes the current URI's origin the credentials' one.
    void KeepCredentialOrigin();
};

// The client as the program uses it; adds nothing.
class TIdHTTP : public TIdCustomHTTP {
public:
    using TIdCustomHTTP::TIdCustomHTTP;
};
