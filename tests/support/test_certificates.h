#pragma once
// A throwaway certificate authority made when a test program first asks for
// it: its own certificate and server certificates signed by it (valid for
// localhost, 127.0.0.1 and ::1; expired; issued for another name) and one
// self-signed certificate, as PEM files in a temporary folder that goes
// with the process. Keys are P-256, so making them costs milliseconds.
//
// TTlsServerSide speaks TLS on the server end of a scripted connection.

#include "support/loopback_server.h"

#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

struct TTestCertificate {
    std::string CertFile; // PEM certificate
    std::string KeyFile;  // PEM private key
};

class TTestCertificates {
public:
    // The one set of the test program.
    static const TTestCertificates &Get();

    std::string CAFile;          // the authority's certificate: what --cacert is given
    TTestCertificate Valid;      // localhost, 127.0.0.1, ::1; valid now
    TTestCertificate Expired;    // the same names; expired an hour ago
    TTestCertificate WrongName;  // other.invalid only
    TTestCertificate SelfSigned; // localhost, 127.0.0.1; signed by itself
    std::string Folder;

    ~TTestCertificates();
    TTestCertificates(const TTestCertificates &) = delete;
    TTestCertificates &operator=(const TTestCertificates &) = delete;

private:
    TTestCertificates();
};

// TLS on the server end of a TServerConnection. Every blocking call is
// bounded by kServerWait, so a test that goes wrong fails instead of hanging.
class TTlsServerSide {
public:
    // maxVersion 0 allows TLS 1.2 and 1.3; a TLS version constant (such as
    // TLS1_VERSION) allows only that one.
    TTlsServerSide(TServerConnection &connection, const TTestCertificate &certificate,
                   int onlyVersion = 0);
    ~TTlsServerSide();
    TTlsServerSide(const TTlsServerSide &) = delete;
    TTlsServerSide &operator=(const TTlsServerSide &) = delete;

    // False when the client gave up or the handshake failed.
    bool Accept();
    // One request head (and a sized body); "" when the peer closed.
    std::string ReadRequest();
    bool Send(std::string_view bytes);
    // Sends close_notify.
    void CloseNotify();
    // The ALPN protocol the client offered and the server took.
    std::string Alpn() const;
    // The SNI name the client sent; "" when none.
    std::string ServerName() const;

private:
    TServerConnection &FConnection;
    ssl_ctx_st *FContext = nullptr; // owned
    ssl_st *FSession = nullptr;     // owned
    std::string FPending;
};
