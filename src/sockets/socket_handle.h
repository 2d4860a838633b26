#pragma once
// The object around one operating-system socket: its handle, the local and
// peer address and port, and a local port range. Every call goes through
// StackInstance. The socket transport owns one; as a collection item it can
// also stand in a list of bindings.

#include "core/collection.h"
#include "sockets/socket_stack.h"

#include <cstdint>
#include <string>
#include <vector>

extern const char *const RSCouldNotBindSocket;
extern const char *const RSInvalidPortRange;
extern const char *const RSCannotBindRange;

class TIdSocketHandle : public TCollectionItem {
public:
    explicit TIdSocketHandle(TCollection *collection = nullptr);
    // Closes a socket still open.
    ~TIdSocketHandle() override;

    std::string IP;            // local address to bind (empty = any); the one in use after a bind
    int32_t Port = 0;          // local port to bind (0 = any); the one in use after a bind
    int32_t ClientPortMin = 0; // local port range, used when Port is 0 and both limits are set
    int32_t ClientPortMax = 0;
    std::string RemoteAddress; // the peer's address: dotted IPv4 or IPv6 text
    int32_t RemotePort = 0;

    TIdStackSocketHandle OsHandle() const { return FOsHandle; }
    bool HandleOpen() const { return FHandleOpen; }

    // Closes any socket held, then creates a new one (EIdInvalidSocket).
    void AcquireHandle(int type, int protocol, int family = kIdAddressFamilyInet);
    // The family of the socket AcquireHandle made.
    int Family() const { return FFamily; }
    // Shuts down sending and closes the socket, once; OsHandle keeps its value.
    virtual void DropHandle();
    // Binds to IP and Port, or to the highest free port of the range.
    void BindLocal();
    bool BindOnce();
    bool BindInRange();
    void SetRemote(const std::string &address, int32_t port);
    // The raw connect result (the caller tests it); on success the local and
    // peer addresses are read back. `cancelFd`: see TIdStack::ConnectSocket.
    virtual int ConnectPeer(int family, int cancelFd = -1);
    // True when data or an end of stream can be read within `ms` (-2 = no
    // limit, 0 = poll). Raises EIdConnClosedGracefully without a socket.
    bool IsReadable(int32_t ms);
    int ReceiveData(void *buffer, int count, int flags);
    int SendData(const void *buffer, int count, int flags);
    virtual int ReceiveFrom(void *buffer, int count, int flags, std::string &fromAddress,
                            int32_t &fromPort);
    // Raises EIdSocketError on failure.
    void SetOption(int level, int option, const void *value, int length);
    void RefreshLocal();
    void RefreshRemote();
    // Forgets the handle and the peer (with `withLocal` also IP and Port)
    // without closing anything.
    void ClearState(bool withLocal);
    // Server side: takes a connection off a listening socket.
    bool AcceptFrom(TIdStackSocketHandle listening);

    // Copies IP, Port, RemoteAddress and RemotePort from another handle.
    void Assign(const TPersistent &source) override;

private:
    bool WaitOnce(int32_t ms);

    TIdStackSocketHandle FOsHandle = kInvalidSocket;
    bool FHandleOpen = false;
    int FFamily = kIdAddressFamilyInet;
    std::vector<TIdStackSocketHandle> FReadList; // the one-handle list of each readiness wait
};
