#pragma once
// A connection that opens itself as a TCP client: remote host and port, an
// optional local binding, OnConnected, and OpenConnection.

#include "tcp/tcp_connection.h"

#include <cstdint>
#include <string>

extern const char *const RSAlreadyConnected;

class TIdTCPClient : public TIdTCPConnection {
public:
    using TIdTCPConnection::TIdTCPConnection;

    std::string BoundIP;       // local address to bind; empty = any
    int32_t BoundPort = 0;     // local port; 0 = the system chooses
    int32_t BoundPortHigh = 0; // local port range, used when BoundPort is 0 and both are set
    int32_t BoundPortLow = 0;
    TNotifyEvent OnConnected;

    const std::string &Host() const { return FHost; }
    virtual void SetHost(const std::string &value) { FHost = value; }
    int32_t Port() const { return FPort; }
    virtual void SetPort(int32_t value) { FPort = value; }

    virtual void FireConnected();
    // Creates (and owns) a socket transport when none is set, then resolves,
    // connects, reports "Connected." and raises OnConnected. Time-out in ms:
    // -1 or 0 connect directly; above 0 a limit; -2 no limit on a connect
    // thread. On failure the socket is closed and the transport kept.
    virtual void OpenConnection(int32_t timeout = -1);
    // Opens, reads until the peer closes, and closes in every case.
    virtual std::string ConnectAndReadAll();

protected:
    std::string FHost; // written directly by subclasses that must bypass SetHost
    int32_t FPort = 0;
};
