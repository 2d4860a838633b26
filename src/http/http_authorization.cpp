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

// What differs between answering a server's 401 and a proxy's 407. THolder
// is the record whose scheme slot serves the side: the request for the
// server, the proxy settings for the proxy.
template <class THolder> struct TAuthSide {
    THolder &Holder;
    int32_t &Attempts; // this side's count of the current cycle
    TIdHeaderList &Challenges;
    const TIdOnSelectAuthorization &OnSelect;
    const TIdOnAuthorization &OnAuthorize;
    // The side's credentials; the program's answer is written back here.
    std::string &Username;
    std::string &Password;
    // The proxy refused the password it had: only the program may give
    // another one.
    bool ForgetPassword = false;
    // The scheme's value is kept as its "Authorization" parameter before the
    // challenge is read (the server side only).
    bool KeepValueParam = false;
    // Set once the program gives credentials; none for the proxy.
    bool *BasicAuthentication = nullptr;
};

// The handshake for one side: whether the request goes again with
// credentials.
template <class THolder> bool Authorize(TIdCustomHTTP &client, const TAuthSide<THolder> &side) {
    ++side.Attempts;
    if (side.Holder.Authenticator() == nullptr) {
        TIdAuthenticationClass scheme = SchemeOfChallenges(side.Challenges);
        if (!scheme)
            return false;
        if (side.OnSelect)
            side.OnSelect(&client, scheme, side.Challenges);
        if (!scheme)
            return false;
        side.Holder.SetAuthenticator(scheme.Create());
    }
    TIdAuthentication &auth = *side.Holder.Authenticator();
    if (side.ForgetPassword) {
        side.Password = "";
        auth.ResetScheme();
    }
    if (!side.OnAuthorize)
        return false;
    auth.SetAccountName(side.Username);
    auth.SetAccountPassword(side.Password);
    if (side.KeepValueParam)
        auth.SchemeParams().PutHeader("Authorization", auth.AuthorizationValue());
    auth.TakeChallenge(side.Challenges);
    for (bool asked = false;;) {
        switch (auth.DecideAuthStep()) {
        case asAskCaller: {
            // A handler that accepts without giving what the scheme needs
            // would be asked again and again.
            if (asked)
                return false;
            asked = true;
            auth.SetAccountName(side.Username);
            auth.SetAccountPassword(side.Password);
            if (!side.OnAuthorize)
                return false;
            bool handled = false;
            side.OnAuthorize(&client, &auth, handled);
            if (!handled)
                return false;
            if (side.BasicAuthentication != nullptr)
                *side.BasicAuthentication = true;
            side.Username = auth.AccountName();
            side.Password = auth.AccountPassword();
            break;
        }
        case asSend:
            return true;
        case asFail:
            return false;
        }
    }
}
} // namespace

bool TIdCustomHTTP::AuthorizeServer(TIdHTTPRequest &request, TIdHTTPResponse &response) {
    const bool authorized =
        Authorize(*this, TAuthSide<TIdHTTPRequest>{
                             .Holder = request,
                             .Attempts = ServerAuthAttempts,
                             .Challenges = response.WWWAuthenticate(),
                             .OnSelect = OnSelectAuthorization,
                             .OnAuthorize = OnAuthorization,
                             .Username = request.Username,
                             .Password = request.Password,
                             .KeepValueParam = true,
                             .BasicAuthentication = &request.BasicAuthentication,
                         });
    // The credentials now answer this origin's challenge, and only its.
    if (authorized)
        KeepCredentialOrigin();
    return authorized;
}

bool TIdCustomHTTP::AuthorizeProxy(TIdHTTPRequest & /*request*/, TIdHTTPResponse &response) {
    TIdProxyConnectionInfo &proxy = ProxyParams();
    return Authorize(
        *this, TAuthSide<TIdProxyConnectionInfo>{
                   .Holder = proxy,
                   .Attempts = ProxyAuthAttempts,
                   .Challenges = response.ProxyAuthenticate(),
                   .OnSelect = OnSelectProxyAuthorization,
                   .OnAuthorize = OnProxyAuthorization,
                   .Username = proxy.ProxyUsername,
                   .Password = proxy.ProxyPassword,
                   .ForgetPassword = response.StatusCode == kStatusProxyAuthenticationRequired,
               });
}
