#include "http/cookie_handoff.h"

#include "cookies/cookie_manager.h"
#include "http/http_protocol.h"
#include "message/uri.h"

void AddCookieHeader(TIdCookieManager &manager, const TIdURI &uri, bool secure,
                     TIdHTTPRequest &request) {
    const std::string text = manager.CookieHeaderFor(uri, secure);
    if (text.empty())
        return;
    // Servers reject folded request lines (RFC 9112 5.2: obs-fold is
    // obsolete), so the line goes out whole however long it is.
    request.PutUnfoldedHeader("Cookie", text);
}

void TakeResponseCookies(TIdCookieManager &manager, TIdHTTPResponse &response,
                         const std::string &host, int32_t most) {
    if (!response.HasCookieLines)
        return;
    TStringList cookies;
    TStringList cookies2;
    response.HeaderBlock().CollectValues("Set-cookie", &cookies);
    response.HeaderBlock().CollectValues("Set-cookie2", &cookies2);
    int32_t taken = 0;
    for (int i = 0; i < cookies.Count() && taken < most; ++i, ++taken)
        manager.AddSetCookie(cookies.Strings(i), host);
    for (int i = 0; i < cookies2.Count() && taken < most; ++i, ++taken)
        manager.AddSetCookie2(cookies2.Strings(i), host);
}
