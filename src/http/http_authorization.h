#pragma once
// The authorization handshake after a server's 401 or a proxy's 407 answer:
// the scheme is chosen from the challenge lines (the program may replace
// it), the program is asked for credentials when the scheme needs them, and
// the answer says whether the request goes again with them.

#include "auth/authentication.h"
#include "message/header_list.h"

#include <cstdint>
#include <functional>

class TIdProxyConnectionInfo;
class TIdRequestHeaderInfo;

// Lets the program replace the scheme class chosen from the challenge lines.
using TIdOnSelectAuthorization = std::function<void(
    TObject *Sender, TIdAuthenticationClass &AuthenticationClass, TIdHeaderList &AuthInfo)>;
// Asks the program for credentials; Handled true sends the request with them.
using TIdOnAuthorization =
    std::function<void(TObject *Sender, TIdAuthentication *Authentication, bool &Handled)>;

// The server's side: the scheme lives in the request record, which also
// holds the credentials the program gives. attempts counts this side's
// rounds of the current cycle; sender is what the handlers are told.
bool AuthorizeForServer(TObject *sender, TIdRequestHeaderInfo &request, TIdHeaderList &challenges,
                        int32_t &attempts, const TIdOnSelectAuthorization &onSelect,
                        const TIdOnAuthorization &onAuthorize);

// The proxy's side: the scheme and credentials live in the proxy settings.
// passwordRefused (the proxy refused the password it had) leaves only the
// program to give another one.
bool AuthorizeForProxy(TObject *sender, TIdProxyConnectionInfo &proxy, TIdHeaderList &challenges,
                       bool passwordRefused, int32_t &attempts,
                       const TIdOnSelectAuthorization &onSelect,
                       const TIdOnAuthorization &onAuthorize);
