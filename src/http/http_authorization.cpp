// The authorization handshake after a 401 or 407 answer.

#include "auth/authentication.h"
#include "http/http_client.h"
#include "http/http_status.h"

namespace {
// The scheme class named by the first challenge line whose scheme is
// registered; an empty reference when none is.
TIdAuthenticationClass SchemeOfChallenges(const TIdHeaderList &challenges) {
    for (int i = 0; i < challenges.Count(); ++i) {
        const std::string &line = challenges.Strings(i);
        try {
            if (TIdAuthenticationClass found = FindAuthScheme(line.substr(0, line.find(' '))))
                return found;
        } catch (const Exception &) {
            // A line that cannot be examined is skipped.
        }
    }
    return {};
}
} // namespace

bool TIdCustomHTTP::AuthorizeServer(TIdHTTPRequest &request, TIdHTTPResponse &response) {
    ++ServerAuthAttempts;
    if (request.Authenticator() == nullptr) {
        TIdAuthenticationClass scheme = SchemeOfChallenges(response.WWWAuthenticate());
        if (!scheme)
            return false;
        if (OnSelectAuthorization)
            OnSelectAuthorization(this, scheme, response.WWWAuthenticate());
        if (!scheme)
            return false;
        request.SetAuthenticator(scheme.Create());
    }
    if (!OnAuthorization)
        return false;
    TIdAuthentication &auth = *request.Authenticator();
    auth.SetAccountName(request.Username);
    auth.SetAccountPassword(request.Password);
    auth.SchemeParams().PutHeader("Authorization", auth.AuthorizationValue());
    auth.TakeChallenge(response.WWWAuthenticate());
    for (bool asked = false;;) {
        switch (auth.DecideAuthStep()) {
        case asAskCaller: {
            // A handler that accepts without giving what the scheme needs
            // would be asked again and again.
            if (asked)
                return false;
            asked = true;
            auth.SetAccountName(request.Username);
            auth.SetAccountPassword(request.Password);
            if (!OnAuthorization)
                return false;
            bool handled = false;
            OnAuthorization(this, &auth, handled);
            if (!handled)
                return false;
            request.BasicAuthentication = true;
            request.Username = auth.AccountName();
            request.Password = auth.AccountPassword();
            break;
        }
        case asSend:
            return true;
        case asFail:
            return false;
        }
    }
}

bool TIdCustomHTTP::AuthorizeProxy(TIdHTTPRequest & /*request*/, TIdHTTPResponse &response) {
    ++ProxyAuthAttempts;
    TIdProxyConnectionInfo &proxy = ProxyParams();
    if (proxy.Authenticator() == nullptr) {
        TIdAuthenticationClass scheme = SchemeOfChallenges(response.ProxyAuthenticate());
        if (!scheme)
            return false;
        if (OnSelectProxyAuthorization)
            OnSelectProxyAuthorization(this, scheme, response.ProxyAuthenticate());
        if (!scheme)
            return false;
        proxy.SetAuthenticator(scheme.Create());
    }
    bool result = static_cast<bool>(OnProxyAuthorization);
    if (response.StatusCode == kStatusProxyAuthenticationRequired) {
        // The proxy refused the password it had: only the program may give
        // another one.
        proxy.ProxyPassword = "";
        proxy.Authenticator()->ResetScheme();
    }
    if (!result)
        return false;
    TIdAuthentication &auth = *proxy.Authenticator();
    auth.SetAccountName(proxy.ProxyUsername);
    auth.SetAccountPassword(proxy.ProxyPassword);
    auth.TakeChallenge(response.ProxyAuthenticate());
    for (bool asked = false;;) {
        switch (auth.DecideAuthStep()) {
        case asAskCaller: {
            if (asked)
                return false; // as for the server: a second question is never answered
            asked = true;
            auth.SetAccountName(proxy.ProxyUsername);
            auth.SetAccountPassword(proxy.ProxyPassword);
            if (!OnProxyAuthorization)
                return false;
            result = false;
            OnProxyAuthorization(this, &auth, result);
            if (!result)
                return false;
            proxy.ProxyUsername = auth.AccountName();
            proxy.ProxyPassword = auth.AccountPassword();
            break;
        }
        case asSend:
            return true;
        case asFail:
            return false;
        }
    }
}
