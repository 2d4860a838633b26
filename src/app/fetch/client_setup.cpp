#include "app/fetch/client_setup.h"

#include "app/fetch/fetch_command.h"
#include "app/fetch/fetch_time_limit.h"
#include "core/text.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char *const SInsecureWarning = "warning: certificates are not checked (--insecure)";
const char *const SCannotRead = "cannot read '%s': %s";
const char *const SNoCertificate = "'%s' holds no PEM certificate";

namespace {

// The request lines the client writes from fields of its own, by name. An
// extra line of one of these names would otherwise go out beside the
// client's line (a second Content-Type) or be overwritten by it (Accept),
// and a server reads either as it likes.
struct TOwnLine {
    const char *Name;
    std::string TIdRequestHeaderInfo::*Field;
};
const TOwnLine kOwnLines[] = {
    {"Connection", &TIdRequestHeaderInfo::Connection},
    {"Content-Version", &TIdRequestHeaderInfo::ContentVersion},
    {"Content-Encoding", &TIdRequestHeaderInfo::ContentEncoding},
    {"Content-Language", &TIdRequestHeaderInfo::ContentLanguage},
    {"Content-Type", &TIdRequestHeaderInfo::ContentType},
    {"Cache-Control", &TIdRequestHeaderInfo::CacheControl},
    {"Pragma", &TIdRequestHeaderInfo::Pragma},
    {"Proxy-Connection", &TIdRequestHeaderInfo::ProxyConnection},
    {"Accept", &TIdRequestHeaderInfo::Accept},
    {"Accept-Charset", &TIdRequestHeaderInfo::AcceptCharSet},
    {"Accept-Encoding", &TIdRequestHeaderInfo::AcceptEncoding},
    {"Accept-Language", &TIdRequestHeaderInfo::AcceptLanguage},
    {"From", &TIdRequestHeaderInfo::From},
    {"Referer", &TIdRequestHeaderInfo::Referer},
};

// The field behind a line the client sends itself (its field is set); null
// for any other name. The head holds one line per field, so a second extra
// line of such a name gives the field its value again.
std::string *SentField(TIdRequestHeaderInfo &request, std::string_view name) {
    for (const TOwnLine &line : kOwnLines)
        if (SameText(name, line.Name))
            return (request.*line.Field).empty() ? nullptr : &(request.*line.Field);
    return nullptr;
}

} // namespace

void AddExtraHeaders(TIdRequestHeaderInfo &request,
                     const std::vector<std::pair<std::string, std::string>> &lines) {
    for (const auto &[name, value] : lines) {
        // A profile writes the lines itself, a custom line in the place of
        // the profile's line of its name.
        std::string *field = request.LineProfile.empty() ? SentField(request, name) : nullptr;
        if (field != nullptr)
            *field = value;
        else
            request.CustomHeaders().Add(name + ": " + value);
    }
}

bool CheckTrustedCertificates(const std::string &file, std::string &error) {
    // OpenSSL says only that nothing was loaded; the system says why.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    const int reason = fd < 0                    ? errno
                       : ::fstat(fd, &info) != 0 ? errno
                       : S_ISDIR(info.st_mode)   ? EISDIR
                                                 : 0;
    if (fd >= 0)
        ::close(fd);
    if (reason != 0) {
        error = Format(SCannotRead, file.c_str(), std::strerror(reason));
        return false;
    }
    // What SSL_CTX_load_verify_locations does with the file.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    const bool loaded = store && X509_STORE_load_file(store.get(), file.c_str()) == 1;
    ERR_clear_error();
    if (!loaded)
        error = Format(SNoCertificate, file.c_str());
    return loaded;
}

std::unique_ptr<TIdSSLIOHandlerSocket> SetUpClient(TIdHTTP &http, const TClientSettings &settings) {
    ApplyWindowSettings(http);
    http.Request().UserAgent = settings.Agent;
    if (!settings.ProfileLines.Empty()) {
        // Either set marks the request as profiled for AddExtraHeaders; each
        // request then takes the set for its own URL.
        const TProfileLines &lines = settings.ProfileLines;
        http.Request().LineProfile = lines.Secure.empty() ? lines.Insecure : lines.Secure;
        http.OnPrepareRequest = [lines](TObject *, const TIdURI &uri, TIdHTTPRequest &request) {
            request.LineProfile = lines.For(uri);
        };
    }
    if (settings.Compressed)
        http.Request().AcceptEncoding = kAllCodings;
    AddExtraHeaders(http.Request(), settings.ExtraHeaders);
    http.ConnectTimeout = settings.ConnectTimeoutMs;
    // A connect blocks before its socket can be handed to the time limit's
    // cancel, so the whole limit bounds it on its own.
    if (settings.TimeLimit != nullptr) {
        const auto limit = static_cast<int32_t>(settings.TimeLimit->Limit().count());
        http.ConnectTimeout =
            http.ConnectTimeout == 0 ? limit : std::min(http.ConnectTimeout, limit);
    }
    if (!settings.Tls)
        return nullptr;
    return UseSecureTransport(http, settings);
}

std::unique_ptr<TIdSSLIOHandlerSocket> UseSecureTransport(TIdHTTP &http,
                                                          const TClientSettings &settings) {
    auto secure = std::make_unique<TIdSSLIOHandlerSocket>();
    secure->CAFile = settings.CAFile;
    secure->VerifyPeer = !settings.Insecure;
    secure->OnStatus = http.OnStatus;
    http.SetIOHandler(secure.get());
    return secure;
}
