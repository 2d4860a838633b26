/*
 * Makes a set of X.509 certificates with OpenSSL and plays the server side of TLS with them. The
 * TTestCertificates constructor makes an authority, then one server key shared by four
 * certificates, and writes them as PEM files. TTlsServerSide loads such a pair into a context and
 * opens a session on the connection's socket; Accept then runs the handshake before ReadRequest
 * and Send exchange bytes. OpenSSL's error queue belongs to the thread, so it is cleared after
 * failures, lest a later call on that thread take old entries for its own.
 */
#include "support/test_certificates.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// In seconds, the unit X509_gmtime_adj takes: 86400, so 30 * kDay is 2592000.
constexpr long kDay = 24 * 60 * 60;

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TCert = std::unique_ptr<X509, decltype(&X509_free)>;

TKey NewKey() {
    TKey key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("cannot make a test key");
    return key;
}

void AddExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("bad test certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for subject `name` with the alternative names `san`, valid
// from `from` to `to` seconds around now; signed by issuer (itself when null).
TCert MakeCert(EVP_PKEY *key, const char *name, const char *san, long from, long to, X509 *issuer,
               EVP_PKEY *issuerKey, bool authority, long serial) {
    TCert cert(X509_new(), &X509_free);
    // The field counts from 0, so 2 means version 3, the one that has extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), from);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), to);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(name), -1, -1, 0);
    // The subject must be filled in by now: for a self-signed certificate signer is the
    // certificate itself, and its subject is copied as the issuer.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (authority) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    // "hash" derives the identifier from the public key, which therefore has to be set before
    // this.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (san)
        AddExtension(cert.get(), signer, NID_subject_alt_name, san);
    // Signing comes last because the signature covers the fields and extensions set above; a later
    // change would make it invalid. Without an issuerKey the certificate's own key signs.
    // X509_sign returns the signature's size, 0 on failure.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign a test certificate");
    return cert;
}

// Null parts are skipped, which lets Save put certificate and key in separate files and the
// constructor write the authority's certificate without its key.
void WritePem(const std::string &path, X509 *cert, EVP_PKEY *key) {
    FILE *out = std::fopen(path.c_str(), "w");
    if (!out)
        throw std::runtime_error("cannot write " + path);
    if (cert)
        PEM_write_X509(out, cert);
    if (key)
        PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
}

TTestCertificate Save(const std::string &folder, const std::string &stem, X509 *cert,
                      EVP_PKEY *key) {
    TTestCertificate files{folder + "/" + stem + ".crt", folder + "/" + stem + ".key"};
    WritePem(files.CertFile, cert, nullptr);
    WritePem(files.KeyFile, nullptr, key);
    return files;
}

constexpr const char *kLocalNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

} // namespace

const TTestCertificates &TTestCertificates::Get() {
    // Built at the first call, by one thread while others wait, and destroyed at normal exit, when
    // the destructor removes the folder.
    static const TTestCertificates certificates;
    return certificates;
}

TTestCertificates::TTestCertificates() {
    char folder[] = "/tmp/zentrovel-certs-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    Folder = folder;
    // The authority's key lives in memory until the constructor returns and is not written to the
    // folder.
    TKey caKey = NewKey();
    TCert ca = MakeCert(caKey.get(), "Zentrovel Test CA", nullptr, -kDay, 30 * kDay, nullptr,
                        nullptr, true, 1);
    CAFile = Folder + "/ca.crt";
    WritePem(CAFile, ca.get(), nullptr);

    TKey key = NewKey();
    TCert valid = MakeCert(key.get(), "localhost", kLocalNames, -kDay, 30 * kDay, ca.get(),
                           caKey.get(), false, 2);
    Valid = Save(Folder, "valid", valid.get(), key.get());
    // The window runs from 30 days ago to 3600 seconds ago, so the names and the signature hold
    // and the dates alone fail.
    TCert expired = MakeCert(key.get(), "localhost", kLocalNames, -30 * kDay, -60 * 60, ca.get(),
                             caKey.get(), false, 3);
    Expired = Save(Folder, "expired", expired.get(), key.get());
    TCert wrong = MakeCert(key.get(), "other.invalid", "DNS:other.invalid", -kDay, 30 * kDay,
                           ca.get(), caKey.get(), false, 4);
    WrongName = Save(Folder, "wrong-name", wrong.get(), key.get());
    TCert self = MakeCert(key.get(), "localhost", "DNS:localhost,IP:127.0.0.1", -kDay, 30 * kDay,
                          nullptr, nullptr, false, 5);
    SelfSigned = Save(Folder, "self-signed", self.get(), key.get());
}

TTestCertificates::~TTestCertificates() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

// --- TTlsServerSide -----------------------------------------------------------

TTlsServerSide::TTlsServerSide(TServerConnection &connection, const TTestCertificate &certificate,
                               int onlyVersion)
    : FConnection(connection) {
    // OpenSSL writes to the socket with write(), which raises SIGPIPE when a
    // client has already gone; the test program must live on and see the
    // failed write instead.
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
    FContext = SSL_CTX_new(TLS_server_method());
    if (onlyVersion != 0) {
        // An old protocol needs the old, weak settings to be offered at all.
        SSL_CTX_set_security_level(FContext, 0);
        SSL_CTX_set_cipher_list(FContext, "DEFAULT:@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(FContext, onlyVersion);
        SSL_CTX_set_max_proto_version(FContext, onlyVersion);
    }
    SSL_CTX_use_certificate_chain_file(FContext, certificate.CertFile.c_str());
    SSL_CTX_use_PrivateKey_file(FContext, certificate.KeyFile.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_set_alpn_select_cb(
        FContext,
        [](SSL *, const unsigned char **out, unsigned char *outlen, const unsigned char *in,
           unsigned int inlen, void *) {
            // One length byte, then the 8 letters it counts; static because *out has to stay valid
            // after the callback returns.
            static const unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
            unsigned char *selected = nullptr;
            // When the client's list lacks http/1.1, NOACK lets the handshake go on without ALPN,
            // and Alpn() then returns "".
            if (SSL_select_next_proto(&selected, outlen, kHttp11, sizeof kHttp11, in, inlen) !=
                OPENSSL_NPN_NEGOTIATED)
                return SSL_TLSEXT_ERR_NOACK;
            *out = selected;
            return SSL_TLSEXT_ERR_OK;
        },
        nullptr);
    // Bounded blocking calls.
    timeval limit{static_cast<time_t>(kServerWait.count() / 1000), 0};
    ::setsockopt(connection.Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(connection.Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // SSL_new takes over the context's settings, so the version limits, certificate and key have
    // to be in place first.
    FSession = SSL_new(FContext);
    // The session borrows the descriptor: SSL_free does not close it, and the connection has to
    // outlive this object.
    SSL_set_fd(FSession, connection.Fd());
}

TTlsServerSide::~TTlsServerSide() {
    SSL_free(FSession);
    SSL_CTX_free(FContext);
    ERR_clear_error();
}

bool TTlsServerSide::Accept() {
    const bool ok = SSL_accept(FSession) == 1;
    ERR_clear_error();
    return ok;
}

std::string TTlsServerSide::ReadRequest() {
    size_t end;
    char block[16384];
    while ((end = FPending.find("\r\n\r\n")) == std::string::npos) {
        const int n = SSL_read(FSession, block, sizeof block);
        if (n <= 0) {
            ERR_clear_error();
            return {};
        }
        FPending.append(block, static_cast<size_t>(n));
    }
    std::string request = FPending.substr(0, end + 4);
    // Bytes that came after the blank line stay in FPending, where the next call looks before it
    // reads from the session.
    FPending.erase(0, end + 4);
    return request;
}

bool TTlsServerSide::Send(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // SSL_write takes an int length, so a call is given at most 1 MiB: 2.5 MiB go as 1, 1 and
        // 0.5. Empty bytes skip the loop and return true.
        const int n = SSL_write(FSession, bytes.data() + done,
                                static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 20)));
        if (n <= 0) {
            ERR_clear_error();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void TTlsServerSide::CloseNotify() {
    // One call sends the alert without waiting for the client's own, and leaves the socket open.
    SSL_shutdown(FSession);
    ERR_clear_error();
}

std::string TTlsServerSide::Alpn() const {
    const unsigned char *name = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(FSession, &name, &length);
    // The name has no ending zero, so the string is built from its length.
    return name ? std::string(reinterpret_cast<const char *>(name), length) : std::string();
}

std::string TTlsServerSide::ServerName() const {
    const char *name = SSL_get_servername(FSession, TLSEXT_NAMETYPE_host_name);
    return name ? name : "";
}
