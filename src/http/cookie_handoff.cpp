#include "http/cookie_handoff.h"

#include "cookies/cookie_manager.h"
#include "core/text.h"
#include "http/http_protocol.h"
#include "message/uri.h"

void AddCookieHeader(TIdCookieManager *manager, const TIdURI &uri, bool secure,
                     TIdHTTPRequest &request) {
    const std::string stored = manager != nullptr ? manager->CookieHeaderFor(uri, secure) : "";
    TIdHeaderList &block = request.HeaderBlock();
    const int first = block.FindHeader("Cookie");
    if (stored.empty() && first < 0)
        return;
    // RFC 6265 5.4: a request carries one Cookie line. Pairs the caller put
    // in lines of its own come first, in order, then the store's.
    std::string text;
    if (first >= 0) {
        TStringList own;
        block.CollectValues("Cookie", &own);
        for (int i = 0; i < own.Count(); ++i)
            if (!own.Strings(i).empty())
                text.append(text.empty() ? "" : "; ").append(own.Strings(i));
        for (int i = block.Count() - 1; i > first; --i)
            if (SameText(block.NameAt(i), "Cookie")) {
                block.DropContinuations(i);
                block.Delete(i);
            }
    }
    if (!stored.empty())
        text.append(text.empty() ? "" : "; ").append(stored);
    // An empty line of the caller's (a profile's place for the cookies)
    // stays for the caller to drop.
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
