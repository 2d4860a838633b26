/*
 * Builds a TLS handler from the caller's settings and plugs it into the client by bare pointer,
 * leaving ownership with the caller.
 */
#include "app/fetch/secure_transport.h"

std::unique_ptr<TIdSSLIOHandlerSocket> UseSecureTransport(TIdHTTP &http, const std::string &caFile,
                                                          bool insecure) {
    auto secure = std::make_unique<TIdSSLIOHandlerSocket>();
    secure->CAFile = caFile;
    secure->VerifyPeer = !insecure;
    secure->OnStatus = http.OnStatus;
    http.SetIOHandler(secure.get());
    return secure;
}
