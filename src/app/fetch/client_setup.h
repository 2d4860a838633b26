#pragma once
// Setting a front end's client up from its settings: the window's own
// settings, the agent, the extra request lines, the secure transport and
// the time-outs. The serial run, the workers, the comparison and the window
// all set their clients up here.

#include "app/agents/request_profiles.h"
#include "http/http_client.h"
#include "sockets/ssl_io_handler_socket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TFetchTimeLimit;

// Said once, before the first fetch, by a front end whose settings check no
// certificate.
extern const char *const SInsecureWarning;

// Every coding this system undoes, as an Accept-Encoding value.
inline constexpr const char *kAllCodings = "gzip, deflate, br, zstd";

struct TClientSettings {
    std::string Agent; // the User-Agent text, sent exactly as given (empty: none)
    // Lines for every request, as AddExtraHeaders puts them.
    std::vector<std::pair<std::string, std::string>> ExtraHeaders;
    // A request profile's lines (ProfileLines), sent instead of the client's
    // own, the set for each request chosen by that request's URL; empty for
    // the client's own lines.
    TProfileLines ProfileLines;
    // Ask for every coding this system undoes (curl's --compressed); a
    // profile's own Accept-Encoding line goes instead of it.
    bool Compressed = false;
    bool Tls = false;             // https over the secure transport
    std::string CAFile;           // trusted instead of the system's store when set
    bool Insecure = false;        // with Tls: check neither certificate nor name
    int32_t ConnectTimeoutMs = 0; // per address; 0 = none
    // Bounds every whole fetch of the client (see TFetchGuard). Not owned;
    // outlives every client set up with it; null for no limit.
    TFetchTimeLimit *TimeLimit = nullptr;

    // The settings weaken the transport: SInsecureWarning applies.
    bool Unchecked() const { return Tls && Insecure; }
};

// Puts the caller's lines (name and value) into the request's head: a line
// of a name the client sends itself from a field of its own (Accept,
// Content-Type, ...) gives that line its value in its place, so one line of
// the name goes out (the last such extra line's value), and an empty value
// drops it; every other line is added after the client's, in order. With a
// line profile set, every line is added: the profile puts one of a name it
// sends in the place of its own. A "Cookie" line is added, and the client
// puts its store's cookies into it.
void AddExtraHeaders(TIdRequestHeaderInfo &request,
                     const std::vector<std::pair<std::string, std::string>> &lines);

// Whether file holds a certificate the secure transport can trust, read the
// way the transport reads its CAFile; else false with the reason in error
// ("cannot read 'FILE': Is a directory", "'FILE' holds no PEM certificate").
// A front end asks before its first fetch: every https fetch would fail.
bool CheckTrustedCertificates(const std::string &file, std::string &error);

// Gives http the window's settings (ApplyWindowSettings), the agent, the
// profile's lines (its OnPrepareRequest, taken when there is a profile,
// gives each request the set for its URL), the extra lines
// (AddExtraHeaders) and the connect time-out, and with Tls a secure
// transport, which is returned: it must outlive the client's use of it. The
// transport reports to the client's status handler as it is now, so set
// that (and attach an inspector) first.
std::unique_ptr<TIdSSLIOHandlerSocket> SetUpClient(TIdHTTP &http, const TClientSettings &settings);

// Makes the client's transport one that speaks TLS, checking certificates
// against settings.CAFile (the system's store when empty) unless
// settings.Insecure. The same rules as SetUpClient for the status handler
// and the transport's life.
std::unique_ptr<TIdSSLIOHandlerSocket> UseSecureTransport(TIdHTTP &http,
                                                          const TClientSettings &settings);
