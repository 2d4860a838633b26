#include "http/http_authorization.h"

#include "auth/authentication.h"
#include "records/header_records.h"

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
template <class THolder> bool Authorize(TObject *sender, const TAuthSide<THolder> &side) {
    ++side.Attempts;
    if (side.Holder.Authenticator() == nullptr) {
        TIdAuthenticationClass scheme = SchemeOfChallenges(side.Challenges);
        if (!scheme)
            return false;
        if (side.OnSelect)
            side.OnSelect(sender, scheme, side.Challenges);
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
            side.OnAuthorize(sender, &auth, handled);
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

bool AuthorizeForServer(TObject *sender, TIdRequestHeaderInfo &request, TIdHeaderList &challenges,
                        int32_t &attempts, const TIdOnSelectAuthorization &onSelect,
                        const TIdOnAuthorization &onAuthorize) {
    return Authorize(sender, TAuthSide<TIdRequestHeaderInfo>{
                                 .Holder = request,
                                 .Attempts = attempts,
                                 .Challenges = challenges,
                                 .OnSelect = onSelect,
                                 .OnAuthorize = onAuthorize,
                                 .Username = request.Username,
                                 .Password = request.Password,
                                 .KeepValueParam = true,
                                 .BasicAuthentication = &request.BasicAuthentication,
                             });
}

bool AuthorizeForProxy(TObject *sender, TIdProxyConnectionInfo &proxy, TIdHeaderList &challenges,
                       bool passwordRefused, int32_t &attempts,
                       const TIdOnSelectAuthorization &onSelect,
                       const TIdOnAuthorization &onAuthorize) {
    return Authorize(sender, TAuthSide<TIdProxyConnectionInfo>{
                                 .Holder = proxy,
                                 .Attempts = attempts,
                                 .Challenges = challenges,
                                 .OnSelect = onSelect,
                                 .OnAuthorize = onAuthorize,
                                 .Username = proxy.ProxyUsername,
                                 .Password = proxy.ProxyPassword,
                                 .ForgetPassword = passwordRefused,
                             });
}
