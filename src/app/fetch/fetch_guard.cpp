/*
 * Ties one fetch's socket to up to two cancels, the caller's and its own clock's. Construction
 * registers the clock with the time limit, and each Watch call passes the current descriptor to
 * whichever watches exist. Destruction withdraws the clock first.
 */
#include "app/fetch/fetch_guard.h"

#include "http/http_client.h"
#include "sockets/socket_handle.h"

TFetchGuard::TFetchGuard(TFetchCancel *cancel, TFetchTimeLimit *limit) : FLimit(limit) {
    if (cancel != nullptr)
        FOuterWatch.emplace(*cancel);
    if (FLimit != nullptr) {
        // This watch is declared after FClock, so it is destroyed first and can still unregister
        // from it.
        FClockWatch.emplace(FClock);
        FDeadline = FLimit->Watch(FClock);
    }
}

TFetchGuard::~TFetchGuard() {
    // Before FClock goes: the watching thread must be done with it.
    if (FLimit != nullptr)
        FLimit->Forget(FClock);
}

void TFetchGuard::Watch(TIdHTTP &http) {
    TIdIOHandlerSocket *handler = http.SocketHandler();
    if (handler == nullptr || handler->Endpoint() == nullptr || !handler->Endpoint()->HandleOpen())
        return;
    const int fd = static_cast<int>(handler->Endpoint()->OsHandle());
    if (FOuterWatch)
        FOuterWatch->Socket(fd);
    if (FClockWatch)
        FClockWatch->Socket(fd);
}

bool TFetchGuard::TimedOut() const {
    return FLimit != nullptr && (FClock.Cancelled() || TFetchTimeLimit::TClock::now() >= FDeadline);
}
