#pragma once
// The secure transport: a socket transport that speaks TLS 1.2 or 1.3 over
// its socket (OpenSSL 3). It starts in pass-through mode, plain like its
// parent, so one client can reach http and https addresses and a proxy can
// be asked for a tunnel in clear; switching pass-through off on an open
// socket runs the handshake, and a connect made while it is off runs the
// handshake right after the TCP connect.
//
// Reads never block on bytes that OpenSSL already holds: WaitReadable
// answers from what is decrypted and pending before it waits on the socket,
// and the socket is read without blocking except by a receive that would
// wait without limit and without a window to pump anyway, so a time-out, an
// anti-freeze pump and a close from that pump work as over a plain socket.

#include "sockets/io_handler_socket.h"

#include <cstdint>
#include <memory>
#include <string>

// Every failure of the secure layer: "TLS certificate rejected: <reason>",
// "TLS handshake failed: <reason>" or "TLS connection failed: <reason>".
extern const char *const RSTLSCertificateRejected;
extern const char *const RSTLSHandshakeFailed;
extern const char *const RSTLSConnectionFailed;
extern const char *const RSTLSSecureConnection;
extern const char *const RSTLSHandshakeStart;

struct ssl_st;
struct ssl_ctx_st;

class TIdSSLIOHandlerSocket : public TIdIOHandlerSocket {
public:
    using TIdIOHandlerSocket::TIdIOHandlerSocket;
    ~TIdSSLIOHandlerSocket() override;

    // Certificates are checked against the trust store and the host name
    // (or IP address). False checks neither.
    bool VerifyPeer = true;
    // PEM file of the certificates to trust instead of the system store.
    std::string CAFile;
    // The name sent as SNI and checked against the certificate; empty: the
    // host given to ConnectTo. Set it when the socket goes to a proxy.
    std::string HostName;

    // True while bytes go through unchanged. Switching it off on an open
    // socket runs the handshake (and raises what the handshake raises).
    bool PassThrough() const { return FPassThrough; }
    void SetPassThrough(bool value);

    // After a handshake: "TLSv1.3" and the cipher's name; empty before.
    std::string ProtocolVersion() const;
    std::string CipherName() const;
    // The protocol both sides agreed on by ALPN; empty when none.
    std::string AlpnProtocol() const;

    void CloseIO() override;
    void ConnectTo(const std::string &host, int32_t port, const std::string &boundIP,
                   int32_t boundPort, int32_t boundLow, int32_t boundHigh,
                   int32_t timeout) override;
    bool WaitReadable(int32_t ms) override;
    int32_t ReceiveSome(void *buffer, int32_t count) override;
    int32_t SendSome(const void *buffer, int32_t count) override;

    // The socket code of the last failed socket read or write under TLS
    // (0 when none); for the BIO that carries TLS over the socket.
    void NoteSocketFailure(int32_t code) { FSocketFailure = code; }
    // True while the close_notify is sent: writes must not block then.
    bool Closing() const { return FClosing; }
    // True while a socket read may block: ReceiveSome's wait for the first
    // bytes of a call.
    bool ReadWaits() const { return FReadWaits; }

private:
    struct TContextFree {
        void operator()(ssl_ctx_st *context) const;
    };
    struct TSessionFree {
        void operator()(ssl_st *session) const;
    };

    void StartTLS(int32_t timeout);
    void PrepareContext();
    // Waits for the socket per OpenSSL's wish; false when the time is up.
    // Raises when a window pumped meanwhile closed this transport.
    bool WaitForSocket(int error, int32_t ms);
    // Looks for decrypted bytes without blocking: 1 some are there, 0 an end
    // of stream or a socket failure came, -1 more must be received.
    int32_t Peek();
    [[noreturn]] void RaiseHandshakeFailure(int error);
    [[noreturn]] void RaiseConnectionFailure();
    void FreeSession();

    bool FPassThrough = true;
    bool FClosing = false;
    bool FReadWaits = false;
    bool FEstablished = false;   // the handshake ended well
    bool FFailed = false;        // the TLS stream broke: it carries nothing more
    bool FEndOfStream = false;   // the peer ended the TLS stream
    int32_t FSocketFailure = 0;  // socket code of the BIO's last failure
    int32_t FPendingFailure = 0; // a failure a readiness wait met, for the next receive
    int32_t FConnectTimeout = kIdTimeoutInfinite; // bounds a handshake
    std::string FConnectedHost; // host given to the last ConnectTo, without brackets
    std::string FContextCAFile; // the settings FContext was made with
    bool FContextVerifies = true;
    std::unique_ptr<ssl_ctx_st, TContextFree> FContext;
    std::unique_ptr<ssl_st, TSessionFree> FSession;
};
