/*
 * Opens the connection in a fixed order: transport, read state, connect, intercept, status, event.
 * A failure at any step after the transport check drops the socket and passes on.
 */
#include "tcp/tcp_client.h"

const char *const RSAlreadyConnected = "Already connected.";

void TIdTCPClient::FireConnected() {
    if (OnConnected)
        OnConnected(this);
}

void TIdTCPClient::OpenConnection(int32_t timeout) {
    if (!IOHandler()) {
        auto handler = std::make_unique<TIdIOHandlerSocket>();
        // The transport reports "Resolving hostname %s." and "Connecting to
        // %s." to the same handler, with itself as sender.
        handler->OnStatus = OnStatus;
        InstallOwnedIOHandler(std::move(handler));
    } else if (IOHandler()->IsOpen()) {
        throw EIdAlreadyConnected(RSAlreadyConnected);
    }
    // Keeps an owned transport alive until the open ends, even if a handler closes the connection
    // meanwhile.
    TTransportUse use(*this);
    try {
        IOHandler()->OpenIO();
        // Clears the closed mark of an earlier session, which would make DetectClose drop the new
        // socket.
        ResetReadState();
        IOHandler()->ConnectTo(FHost, FPort, BoundIP, BoundPort, BoundPortLow, BoundPortHigh,
                               timeout);
        if (Intercept())
            Intercept()->ConnectHook(this);
        ReportStatus(hsConnected, {FHost});
        FireConnected();
    } catch (...) {
        DropSocket();
        throw;
    }
}

std::string TIdTCPClient::ConnectAndReadAll() {
    OpenConnection(-1);
    std::string all;
    try {
        all = ReadUntilClose();
    } catch (...) {
        CloseConnection();
        throw;
    }
    CloseConnection();
    return all;
}
