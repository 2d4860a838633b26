#include "sockets/ssl_io_handler_socket.h"

#include "core/anti_freeze_base.h"
#include "core/id_exceptions.h"
#include "core/text.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <chrono>
#include <sys/socket.h>

const char *const RSTLSCertificateRejected = "TLS certificate rejected: %s";
const char *const RSTLSHandshakeFailed = "TLS handshake failed: %s";
const char *const RSTLSConnectionFailed = "TLS connection failed: %s";
const char *const RSTLSSecureConnection = "Secure connection: %s, %s.";
const char *const RSTLSHandshakeStart = "TLS handshake with %s.";

namespace {

// ALPN: this client speaks HTTP/1.1 only (RFC 7301 wire form).
constexpr unsigned char kAlpnHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

// OpenSSL's wording when a peer closes the socket in the middle of a TLS
// exchange and the error queue says nothing.
constexpr const char *kUnexpectedEof = "unexpected eof while reading";

// Bytes one receive under TLS may take from the socket.
constexpr size_t kReadAheadSize = 131072;

std::string Unbracketed(const std::string &host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

bool IsAddressLiteral(const std::string &host) {
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// The BIO that carries TLS over the transport's socket. Every call goes
// through StackInstance; reads do not block (the transport waits itself, so
// its waits can time out and pump a window) unless the transport says the
// read is its wait, and writes block as plain sends do, except while the
// close_notify goes out.
TIdSSLIOHandlerSocket *HandlerOf(BIO *bio) {
    return static_cast<TIdSSLIOHandlerSocket *>(BIO_get_data(bio));
}

int BioRead(BIO *bio, char *buffer, int size) {
    BIO_clear_retry_flags(bio);
    TIdSSLIOHandlerSocket *handler = HandlerOf(bio);
    if (!handler->Endpoint() || !handler->Endpoint()->HandleOpen())
        return 0;
    const int n = StackInstance->ReceiveBytes(handler->Endpoint()->OsHandle(), buffer, size,
                                              handler->ReadWaits() ? 0 : MSG_DONTWAIT);
    if (n < 0) {
        const int32_t code = StackInstance->LastSocketError();
        if (code == Id_WSAEWOULDBLOCK)
            BIO_set_retry_read(bio);
        else
            handler->NoteSocketFailure(code);
        return -1;
    }
    return n;
}

int BioWrite(BIO *bio, const char *buffer, int size) {
    BIO_clear_retry_flags(bio);
    TIdSSLIOHandlerSocket *handler = HandlerOf(bio);
    if (!handler->Endpoint() || !handler->Endpoint()->HandleOpen())
        return -1;
    const int n = StackInstance->SendBytes(handler->Endpoint()->OsHandle(), buffer, size,
                                           handler->Closing() ? MSG_DONTWAIT : 0);
    if (n < 0) {
        const int32_t code = StackInstance->LastSocketError();
        if (code == Id_WSAEWOULDBLOCK)
            BIO_set_retry_write(bio);
        else
            handler->NoteSocketFailure(code);
        return -1;
    }
    return n;
}

long BioControl(BIO *, int command, long, void *) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO *bio) {
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD *SocketBioMethod() {
    static const struct TMethod {
        BIO_METHOD *Method;
        TMethod() {
            Method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zentrovel socket");
            BIO_meth_set_read(Method, BioRead);
            BIO_meth_set_write(Method, BioWrite);
            BIO_meth_set_ctrl(Method, BioControl);
            BIO_meth_set_create(Method, BioCreate);
        }
        ~TMethod() { BIO_meth_free(Method); }
    } method;
    return method.Method;
}

// The first reason OpenSSL queued, in its own words; "" when none.
std::string QueuedReason() {
    const unsigned long code = ERR_peek_error();
    if (code == 0)
        return {};
    const char *reason = ERR_reason_error_string(code);
    if (reason)
        return reason;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

int32_t Remaining(int32_t limit, std::chrono::steady_clock::time_point start) {
    if (limit < 0)
        return kIdTimeoutInfinite;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return spent >= limit ? 0 : static_cast<int32_t>(limit - spent);
}

} // namespace

void TIdSSLIOHandlerSocket::TContextFree::operator()(ssl_ctx_st *context) const {
    SSL_CTX_free(context);
}

void TIdSSLIOHandlerSocket::TSessionFree::operator()(ssl_st *session) const {
    SSL_free(session);
}

TIdSSLIOHandlerSocket::~TIdSSLIOHandlerSocket() {
    // The base destructor would only reach its own CloseIO.
    CloseIO();
}

void TIdSSLIOHandlerSocket::SetPassThrough(bool value) {
    if (value == FPassThrough)
        return;
    FPassThrough = value;
    if (!value && IsOpen())
        StartTLS(FConnectTimeout);
}

std::string TIdSSLIOHandlerSocket::ProtocolVersion() const {
    return FSession && FEstablished ? SSL_get_version(FSession.get()) : "";
}

std::string TIdSSLIOHandlerSocket::CipherName() const {
    return FSession && FEstablished ? SSL_get_cipher_name(FSession.get()) : "";
}

std::string TIdSSLIOHandlerSocket::AlpnProtocol() const {
    if (!FSession || !FEstablished)
        return {};
    const unsigned char *name = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(FSession.get(), &name, &length);
    return name ? std::string(reinterpret_cast<const char *>(name), length) : std::string();
}

void TIdSSLIOHandlerSocket::ConnectTo(const std::string &host, int32_t port,
                                      const std::string &boundIP, int32_t boundPort,
                                      int32_t boundLow, int32_t boundHigh, int32_t timeout) {
    FreeSession();
    FConnectedHost = Unbracketed(host);
    // Only a limit of its own bounds the handshake; a direct connect has none.
    FConnectTimeout = timeout > 0 ? timeout : kIdTimeoutInfinite;
    TIdIOHandlerSocket::ConnectTo(host, port, boundIP, boundPort, boundLow, boundHigh, timeout);
    if (!FPassThrough)
        StartTLS(FConnectTimeout);
}

void TIdSSLIOHandlerSocket::PrepareContext() {
    if (FContext && FContextCAFile == CAFile && FContextVerifies == VerifyPeer)
        return;
    FContext.reset();
    std::unique_ptr<ssl_ctx_st, TContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        throw EIdSSLProtocolReplyError(0, Format(RSTLSHandshakeFailed, QueuedReason().c_str()));
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), TLS1_3_VERSION);
    // A peer that closes without close_notify reads as an end of stream; the
    // connection then judges it as it judges a plain close (a body cut short
    // fails, a body read until close ends there).
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Reading ahead in large pieces: one receive carries several records.
    SSL_CTX_set_read_ahead(context.get(), 1);
    SSL_CTX_set_default_read_buffer_len(context.get(), kReadAheadSize);
    if (VerifyPeer) {
        const bool loaded =
            CAFile.empty()
                ? SSL_CTX_set_default_verify_paths(context.get()) == 1
                : SSL_CTX_load_verify_locations(context.get(), CAFile.c_str(), nullptr) == 1;
        if (!loaded) {
            const std::string reason = "cannot load the trusted certificates" +
                                       (CAFile.empty() ? std::string() : " from " + CAFile);
            ERR_clear_error();
            throw EIdSSLProtocolReplyError(0, Format(RSTLSHandshakeFailed, reason.c_str()));
        }
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    }
    FContext = std::move(context);
    FContextCAFile = CAFile;
    FContextVerifies = VerifyPeer;
}

void TIdSSLIOHandlerSocket::StartTLS(int32_t timeout) {
    FreeSession();
    ERR_clear_error();
    PrepareContext();
    FSession.reset(SSL_new(FContext.get()));
    BIO *bio = FSession ? BIO_new(SocketBioMethod()) : nullptr;
    if (!bio) {
        FreeSession();
        throw EIdSSLProtocolReplyError(0, Format(RSTLSHandshakeFailed, QueuedReason().c_str()));
    }
    BIO_set_data(bio, this);
    SSL_set_bio(FSession.get(), bio, bio); // the session owns the BIO
    SSL *ssl = FSession.get();
    const std::string name = HostName.empty() ? FConnectedHost : Unbracketed(HostName);
    const bool literal = IsAddressLiteral(name);
    // RFC 6066 3: SNI carries names only, never address literals.
    if (!literal && !name.empty())
        SSL_set_tlsext_host_name(ssl, name.c_str());
    if (VerifyPeer) {
        if (literal)
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
        else
            SSL_set1_host(ssl, name.c_str());
    }
    SSL_set_alpn_protos(ssl, kAlpnHttp11, sizeof kAlpnHttp11);

    // The socket is connected by now: a time taken here (the timing line's
    // "connect") leaves the handshake out.
    ReportStatus(hsStatusText, {Format(RSTLSHandshakeStart, name.c_str())});
    const auto start = std::chrono::steady_clock::now();
    FConnectTiming.TLSStart = start;
    FConnectTiming.TLSEnd.reset();
    for (;;) {
        FSocketFailure = 0;
        ERR_clear_error();
        const int r = SSL_connect(FSession.get());
        if (r == 1)
            break;
        const int error = SSL_get_error(FSession.get(), r);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            RaiseHandshakeFailure(error);
        if (!WaitForSocket(error, Remaining(timeout, start))) {
            FreeSession();
            throw EIdConnectTimeout(RSConnectTimeout);
        }
    }
    FEstablished = true;
    FConnectTiming.TLSEnd = std::chrono::steady_clock::now();
    ReportStatus(hsStatusText,
                 {Format(RSTLSSecureConnection, ProtocolVersion().c_str(), CipherName().c_str())});
}

bool TIdSSLIOHandlerSocket::WaitForSocket(int error, int32_t ms) {
    bool ready;
    if (error == SSL_ERROR_WANT_WRITE) {
        std::vector<TIdStackSocketHandle> list{Endpoint()->OsHandle()};
        ready = StackInstance->WaitForSockets(nullptr, &list, nullptr, ms) == 1;
    } else {
        ready = Endpoint()->IsReadable(ms);
    }
    // A window pumped during the wait may have closed this transport: the
    // wait then ends as a plain socket's wait does.
    if (!IsOpen() || !FSession)
        throw EIdConnClosedGracefully(RSConnClosedGracefully);
    return ready;
}

void TIdSSLIOHandlerSocket::RaiseHandshakeFailure(int error) {
    const long verdict = SSL_get_verify_result(FSession.get());
    std::string message;
    int32_t code = 0;
    if (VerifyPeer && verdict != X509_V_OK) {
        code = static_cast<int32_t>(verdict);
        message = Format(RSTLSCertificateRejected, X509_verify_cert_error_string(verdict));
    } else {
        std::string reason = QueuedReason();
        if (reason.empty() && FSocketFailure != 0)
            reason = SocketErrorCodeText(FSocketFailure);
        if (reason.empty())
            reason = error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN
                         ? kUnexpectedEof
                         : "error " + std::to_string(error);
        message = Format(RSTLSHandshakeFailed, reason.c_str());
    }
    ERR_clear_error();
    FreeSession();
    throw EIdSSLProtocolReplyError(code, message);
}

void TIdSSLIOHandlerSocket::RaiseConnectionFailure() {
    std::string reason = QueuedReason();
    if (reason.empty())
        reason = kUnexpectedEof;
    ERR_clear_error();
    FFailed = true;
    throw EIdSSLProtocolReplyError(0, Format(RSTLSConnectionFailed, reason.c_str()));
}

int32_t TIdSSLIOHandlerSocket::Peek() {
    char byte;
    FSocketFailure = 0;
    ERR_clear_error();
    const int r = SSL_peek(FSession.get(), &byte, 1);
    if (r > 0)
        return 1;
    const int error = SSL_get_error(FSession.get(), r);
    switch (error) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return -1;
    case SSL_ERROR_ZERO_RETURN:
        FEndOfStream = true;
        return 0;
    case SSL_ERROR_SYSCALL:
        if (FSocketFailure != 0) {
            FPendingFailure = FSocketFailure;
            return 0;
        }
        FEndOfStream = true;
        return 0;
    default:
        RaiseConnectionFailure();
    }
}

bool TIdSSLIOHandlerSocket::WaitReadable(int32_t ms) {
    if (FPassThrough || !FSession)
        return TIdIOHandlerSocket::WaitReadable(ms);
    if (!IsOpen())
        throw EIdConnClosedGracefully(RSConnClosedGracefully);
    if (FEndOfStream || FPendingFailure != 0 || SSL_pending(FSession.get()) > 0)
        return true;
    const auto start = std::chrono::steady_clock::now();
    // Bytes OpenSSL holds but has not decrypted yet are looked at before the
    // socket is waited on: they may complete a record.
    int error = SSL_has_pending(FSession.get()) ? SSL_ERROR_NONE : SSL_ERROR_WANT_READ;
    for (;;) {
        if (error != SSL_ERROR_NONE) {
            if (!WaitForSocket(error, Remaining(ms, start)))
                return false;
        }
        if (Peek() >= 0)
            return true;
        error = SSL_ERROR_WANT_READ;
        if (ms == 0)
            return false;
    }
}

int32_t TIdSSLIOHandlerSocket::ReceiveSome(void *buffer, int32_t count) {
    if (!IsOpen())
        throw EIdClosedSocket(RSClosedSocket);
    if (FPassThrough || !FSession)
        return TIdIOHandlerSocket::ReceiveSome(buffer, count);
    if (FPendingFailure != 0) {
        SetLastSocketError(FPendingFailure);
        FPendingFailure = 0;
        return kSocketError;
    }
    if (FEndOfStream || FFailed)
        return 0;
    char *target = static_cast<char *>(buffer);
    int32_t total = 0;
    // Until the first bytes come this call waits without limit anyway (see
    // WANT_READ below), so without a window to pump the socket read itself
    // is the wait: one system call, not a read that fails, a wait and
    // another read. Once bytes came, what more is read must not wait.
    const bool mayWait = !AntiFreezeInUse();
    for (;;) {
        FSocketFailure = 0;
        ERR_clear_error();
        FReadWaits = mayWait && total == 0;
        const int r = SSL_read(FSession.get(), target + total, count - total);
        FReadWaits = false;
        if (r > 0) {
            total += r;
            // Whole records already received go out in the same call.
            if (total < count &&
                (SSL_pending(FSession.get()) > 0 || SSL_has_pending(FSession.get())))
                continue;
            return total;
        }
        const int error = SSL_get_error(FSession.get(), r);
        if (total > 0 && error != SSL_ERROR_SSL)
            return total; // the rest (an end, a failure) shows on the next call
        switch (error) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            WaitForSocket(error, kIdTimeoutInfinite);
            continue;
        case SSL_ERROR_ZERO_RETURN:
            FEndOfStream = true;
            return 0;
        case SSL_ERROR_SYSCALL:
            if (FSocketFailure != 0) {
                SetLastSocketError(FSocketFailure);
                return kSocketError;
            }
            FEndOfStream = true;
            return 0;
        default:
            RaiseConnectionFailure();
        }
    }
}

int32_t TIdSSLIOHandlerSocket::SendSome(const void *buffer, int32_t count) {
    if (!IsOpen())
        throw EIdClosedSocket(RSClosedSocket);
    if (FPassThrough || !FSession)
        return TIdIOHandlerSocket::SendSome(buffer, count);
    if (FFailed) {
        SetLastSocketError(Id_WSAECONNABORTED);
        return kSocketError;
    }
    for (;;) {
        FSocketFailure = 0;
        ERR_clear_error();
        const int r = SSL_write(FSession.get(), buffer, count);
        if (r > 0)
            return r;
        const int error = SSL_get_error(FSession.get(), r);
        switch (error) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            WaitForSocket(error, kIdTimeoutInfinite);
            continue;
        case SSL_ERROR_SYSCALL:
            SetLastSocketError(FSocketFailure != 0 ? FSocketFailure : Id_WSAECONNRESET);
            return kSocketError;
        case SSL_ERROR_ZERO_RETURN:
            SetLastSocketError(Id_WSAESHUTDOWN);
            return kSocketError;
        default:
            RaiseConnectionFailure();
        }
    }
}

void TIdSSLIOHandlerSocket::FreeSession() {
    FSession.reset();
    FEstablished = false;
    FEndOfStream = false;
    FFailed = false;
    FPendingFailure = 0;
    ERR_clear_error();
}

void TIdSSLIOHandlerSocket::CloseIO() {
    if (FSession && FEstablished && !FFailed && IsOpen()) {
        // One close_notify, never waited on: a peer that does not read must
        // not hold up the close.
        FClosing = true;
        ERR_clear_error();
        SSL_shutdown(FSession.get());
        FClosing = false;
    }
    FreeSession();
    TIdIOHandlerSocket::CloseIO();
}
