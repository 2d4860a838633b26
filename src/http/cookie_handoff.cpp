// Moving cookies between the wire and the client's cookie manager.

#include "cookies/cookie_manager.h"
#include "http/http_client.h"
#include "sockets/ssl_io_handler_socket.h"

void TIdCustomHTTP::SetCookieManager(TIdCookieManager *manager) {
    if (FCookieManager != nullptr) {
        if (FOwnsCookieManager)
            delete FCookieManager; // created by this client, owned by it
        else
            FCookieManager->RemoveFreeNotification(this);
    }
    FCookieManager = manager;
    FOwnsCookieManager = false;
    if (manager != nullptr)
        manager->FreeNotification(this);
}

void TIdCustomHTTP::Notification(TComponent *component, TOperation operation) {
    TIdTCPClient::Notification(component, operation);
    if (operation == opRemove && component != nullptr && component == FCookieManager) {
        FCookieManager = nullptr;
        FOwnsCookieManager = false;
    }
}

void TIdCustomHTTP::AddCookieHeader(TIdURI &uri, TIdHTTPRequest &request) {
    if (FCookieManager == nullptr)
        return;
    // Secure cookies go only where this request is carried by TLS.
    const auto *ssl = dynamic_cast<const TIdSSLIOHandlerSocket *>(IOHandler());
    const bool secure = ssl != nullptr && !ssl->PassThrough();
    const std::string text = FCookieManager->CookieHeaderFor(uri, secure);
    if (text.empty())
        return;
    // Servers reject folded request lines (RFC 9112 5.2: obs-fold is
    // obsolete), so the line goes out whole however long it is.
    request.PutUnfoldedHeader("Cookie", text);
}

void TIdCustomHTTP::TakeResponseCookies(TIdHTTPRequest & /*request*/, TIdHTTPResponse &response) {
    if (FCookieManager == nullptr && FAllowCookies) {
        // Owned by this client as its owner component, which frees it.
        SetCookieManager(new TIdCookieManager(this));
        FOwnsCookieManager = true;
    }
    if (FCookieManager == nullptr || !response.HasCookieLines)
        return;
    TStringList cookies;
    TStringList cookies2;
    response.HeaderBlock().CollectValues("Set-cookie", &cookies);
    response.HeaderBlock().CollectValues("Set-cookie2", &cookies2);
    const std::string &host = CurrentUri().Host;
    int32_t taken = 0;
    for (int i = 0; i < cookies.Count() && taken < kMaxCookiesPerAnswer; ++i, ++taken)
        FCookieManager->AddSetCookie(cookies.Strings(i), host);
    for (int i = 0; i < cookies2.Count() && taken < kMaxCookiesPerAnswer; ++i, ++taken)
        FCookieManager->AddSetCookie2(cookies2.Strings(i), host);
}
