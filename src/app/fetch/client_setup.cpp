#include "app/fetch/client_setup.h"

#include "app/fetch/fetch_command.h"
#include "app/fetch/fetch_time_limit.h"

#include <algorithm>

const char *const SInsecureWarning = "warning: certificates are not checked (--insecure)";

std::unique_ptr<TIdSSLIOHandlerSocket> SetUpClient(TIdHTTP &http, const TClientSettings &settings) {
    ApplyWindowSettings(http);
    http.Request().UserAgent = settings.Agent;
    for (const auto &[name, value] : settings.ExtraHeaders)
        http.Request().CustomHeaders().Add(name + ": " + value);
    http.Request().LineProfile = settings.ProfileLines;
    if (settings.Compressed)
        http.Request().AcceptEncoding = kAllCodings;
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
