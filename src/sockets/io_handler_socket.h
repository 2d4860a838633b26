#pragma once
// A connection's transport. The connection never touches a socket itself:
// it opens, connects, waits, receives, sends and closes through its
// TIdIOHandler. The only transport here is plain TCP over one socket handle.

#include "core/thread.h"
#include "sockets/connect_timing.h"
#include "sockets/id_component.h"
#include "sockets/socket_handle.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

extern const char *const RSConnectTimeout;
extern const char *const RSClosedSocket;

class TIdIOHandler : public TIdComponent {
public:
    using TIdComponent::TIdComponent;

    virtual void AfterAccepted() {}
    virtual void CloseIO() {}
    // Time-out in ms: -1 or 0 connect directly; above 0 a limit; -2 no limit
    // but on a connect thread.
    virtual void ConnectTo(const std::string &host, int32_t port, const std::string &boundIP,
                           int32_t boundPort, int32_t boundLow, int32_t boundHigh,
                           int32_t timeout) {
        (void)host, (void)port, (void)boundIP, (void)boundPort, (void)boundLow, (void)boundHigh,
            (void)timeout;
    }
    virtual bool IsOpen() = 0;
    virtual void OpenIO() {}
    // True when data or an end of stream can be read within `ms` (-2 = no limit).
    virtual bool WaitReadable(int32_t ms) = 0;
    // Bytes received, 0 at end of stream, -1 on failure (the caller checks).
    virtual int32_t ReceiveSome(void *buffer, int32_t count) = 0;
    // Bytes sent, -1 on failure (the caller checks).
    virtual int32_t SendSome(const void *buffer, int32_t count) = 0;
};

enum TSocksVersion { svNoSocks, svSocks4, svSocks4A, svSocks5 };
enum TSocksAuthentication { saNoAuthentication, saUsernamePassword };

// SOCKS proxy settings. The handshakes are not part of this system; with
// the default svNoSocks a transport connects directly.
class TIdSocksInfo : public TIdComponent {
public:
    static constexpr int32_t kDefaultSocksPort = 1080;
    using TIdComponent::TIdComponent;

    TSocksVersion Version = svNoSocks;
    std::string Host;
    int32_t Port = kDefaultSocksPort;
    TSocksAuthentication Authentication = saNoAuthentication;

    void Assign(const TPersistent &source) override;
};

// Runs one blocking connect off the caller's thread so the caller can give
// up after a time-out. The connect can be abandoned (Cancel) without closing
// the socket under it, so the socket is only ever closed after this thread
// has ended.
class TIdConnectThread : public TThread {
public:
    explicit TIdConnectThread(TIdSocketHandle *endpoint);
    ~TIdConnectThread() override;

    TIdSocketHandle *Endpoint; // not owned: the transport's; outlives this thread
    // The message of the exception that ended the connect; empty when none.
    // Complete once Done() is true.
    std::string FailureText;

    // Waits up to `ms` for the connect to end; true when it has.
    bool WaitDone(int32_t ms);
    bool Done();
    // Makes a connect still in progress fail at once.
    void Cancel();

protected:
    void Execute() override;

private:
    int FCancelFd = -1; // owned eventfd; readable once Cancel ran
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FDone = false;
};

class TIdIOHandlerSocket : public TIdIOHandler {
public:
    // The longest slice a limited connect sleeps between checks.
    static constexpr int32_t kConnectPollStep = 125;
    // The limit of a connect that would otherwise block while an anti-freeze
    // keeps a window alive.
    static constexpr int32_t kAntiFreezeConnectTimeout = 120000;

    using TIdIOHandler::TIdIOHandler;
    // Closes a socket still open.
    ~TIdIOHandlerSocket() override;

    bool UseNagle = true; // false sets TCP_NODELAY on each new socket

    // The socket handle object; absent before the first OpenIO.
    TIdSocketHandle *Endpoint() const { return FEndpoint.get(); }
    // When the last ConnectTo reached each of its steps; emptied as it
    // begins.
    const TIdConnectTiming &ConnectTiming() const { return FConnectTiming; }

    // Reading creates (and owns) default settings when none are set.
    TIdSocksInfo &SocksInfo();
    // A component with an owner is referred to; one without is copied.
    void SetSocksInfo(TIdSocksInfo *value);

    void CloseIO() override;
    void ConnectTo(const std::string &host, int32_t port, const std::string &boundIP,
                   int32_t boundPort, int32_t boundLow, int32_t boundHigh,
                   int32_t timeout) override;
    bool IsOpen() override;
    void OpenIO() override;
    bool WaitReadable(int32_t ms) override;
    int32_t ReceiveSome(void *buffer, int32_t count) override;
    int32_t SendSome(const void *buffer, int32_t count) override;

protected:
    void Notification(TComponent *component, TOperation operation) override;

    // Filled by ConnectTo, and by a secure transport's handshake.
    TIdConnectTiming FConnectTiming;

private:
    void ConnectWithTimeout(int32_t timeout);

    std::unique_ptr<TIdSocketHandle> FEndpoint;
    std::unique_ptr<TIdSocksInfo> FOwnSocksInfo;
    TIdSocksInfo *FSocksInfo = nullptr;         // FOwnSocksInfo, or one its owner frees
    TIdConnectThread *FConnectThread = nullptr; // the running limited connect, if any
};
