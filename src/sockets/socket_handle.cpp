/*
 * Wraps one operating-system socket and makes its system calls through StackInstance, so the stack
 * must exist while a handle is in use. AcquireHandle or AcceptFrom supplies the descriptor; a
 * client then goes through BindLocal, SetRemote and ConnectPeer before it moves data, and
 * DropHandle ends it. FHandleOpen, not the descriptor's value, says whether a socket is held. The
 * address fields are input to a bind or connect and are overwritten with the addresses in use once
 * it succeeds. Readiness waits are sliced while an anti-freeze is active, so that it gets pumped.
 */
#include "sockets/socket_handle.h"

#include "core/anti_freeze_base.h"
#include "core/text.h"
#include "sockets/id_component.h"

#include <algorithm>

const char *const RSCouldNotBindSocket =
    "Could not bind socket. Address and port are already in use.";
const char *const RSInvalidPortRange = "Invalid Port Range (%d - %d)";
const char *const RSCannotBindRange = "Can not bind in port range (%d - %d)";

TIdSocketHandle::TIdSocketHandle(TCollection *collection) : TCollectionItem(collection) {
    ClearState(true);
}

TIdSocketHandle::~TIdSocketHandle() {
    DropHandle();
}

void TIdSocketHandle::AcquireHandle(int type, int protocol, int family) {
    DropHandle();
    FOsHandle = StackInstance->NewSocket(type, protocol, family);
    FFamily = family;
    // Set only after NewSocket has returned, so an exception there leaves the object closed.
    FHandleOpen = true;
}

void TIdSocketHandle::DropHandle() {
    if (!FHandleOpen)
        return;
    // Cleared before the system calls, so a repeated DropHandle returns early and can't close a
    // number the system has since given to another socket.
    FHandleOpen = false;
    StackInstance->ShutdownSocket(FOsHandle, kIdShutdownSend);
    StackInstance->ReleaseSocket(FOsHandle);
}

void TIdSocketHandle::BindLocal() {
    // Port 0 with limits 5000 and 5010 searches from 5010 down. A set Port, or either limit at 0,
    // means a single bind, in which Port 0 lets the system choose.
    if (Port != 0 || ClientPortMin == 0 || ClientPortMax == 0) {
        if (!BindOnce())
            throw EIdCouldNotBindSocket(RSCouldNotBindSocket);
        return;
    }
    if (ClientPortMin > ClientPortMax)
        throw EIdInvalidPortRange(Format(RSInvalidPortRange, ClientPortMin, ClientPortMax));
    if (!BindInRange())
        throw EIdCanNotBindPortInRange(Format(RSCannotBindRange, ClientPortMin, ClientPortMax));
}

bool TIdSocketHandle::BindOnce() {
    const int r = StackInstance->BindSocket(FOsHandle, FFamily, IP, Port);
    // A port in use gives false, which lets BindInRange go on to the next one; other errors raise.
    if (StackInstance->CheckSocketResult(r, {Id_WSAEADDRINUSE}))
        return false;
    RefreshLocal();
    return true;
}

bool TIdSocketHandle::BindInRange() {
    if (ClientPortMax < ClientPortMin)
        return false;
    for (int32_t port = ClientPortMax; port >= ClientPortMin; --port) {
        // After a search that finds nothing, Port holds the lowest port tried, so it has to be 0
        // again before another range search. ConnectTo sets it anew for each address.
        Port = port;
        if (BindOnce())
            return true;
    }
    return false;
}

void TIdSocketHandle::SetRemote(const std::string &address, int32_t port) {
    RemoteAddress = address;
    RemotePort = port;
}

int TIdSocketHandle::ConnectPeer(int family, int cancelFd) {
    const int r =
        StackInstance->ConnectSocket(FOsHandle, family, RemoteAddress, RemotePort, cancelFd);
    if (r != kSocketError) {
        RefreshLocal();
        RefreshRemote();
    }
    return r;
}

bool TIdSocketHandle::WaitOnce(int32_t ms) {
    // The handle is checked on every slice: an anti-freeze pump may have
    // closed the socket, and its old descriptor number may already belong to
    // another socket.
    if (!FHandleOpen)
        throw EIdConnClosedGracefully(RSConnClosedGracefully);
    FReadList.assign(1, FOsHandle); // reused: no allocation per receive
    const bool ready = StackInstance->WaitForSockets(&FReadList, nullptr, nullptr, ms) == 1;
    AntiFreezePump(!ready, false);
    return ready;
}

bool TIdSocketHandle::IsReadable(int32_t ms) {
    if (!FHandleOpen)
        throw EIdConnClosedGracefully(RSConnClosedGracefully);
    if (AntiFreezeInUse()) {
        TIdAntiFreezeBase *af = ActiveAntiFreeze();
        // At least 1 ms, so an IdleTimeOut of 0 can't leave the countdown below standing still.
        const int32_t slice = std::max<int32_t>(af->IdleTimeOut, 1);
        if (ms == kIdTimeoutInfinite) {
            while (!WaitOnce(slice)) {
            }
            return true;
        }
        // Wait in slices so the window is pumped at least every IdleTimeOut.
        while (ms > slice) {
            // With ms at 600 and a slice of 250, two slices bring it to 350 and then 100, and the
            // final call waits those 100 ms.
            if (WaitOnce(slice))
                return true;
            ms -= slice;
        }
    }
    // Takes the rest of a sliced wait or, without an anti-freeze, the whole time in one go, -2
    // included.
    return WaitOnce(ms);
}

int TIdSocketHandle::ReceiveData(void *buffer, int count, int flags) {
    return StackInstance->ReceiveBytes(FOsHandle, buffer, count, flags);
}

int TIdSocketHandle::SendData(const void *buffer, int count, int flags) {
    return StackInstance->SendBytes(FOsHandle, buffer, count, flags);
}

int TIdSocketHandle::ReceiveFrom(void *buffer, int count, int flags, std::string &fromAddress,
                                 int32_t &fromPort) {
    return StackInstance->ReceiveDatagram(FOsHandle, buffer, count, flags, fromAddress, fromPort);
}

void TIdSocketHandle::SetOption(int level, int option, const void *value, int length) {
    StackInstance->CheckSocketResult(
        StackInstance->SetSocketOption(FOsHandle, level, option, value, length));
}

void TIdSocketHandle::RefreshLocal() {
    int family = 0;
    StackInstance->LocalAddressOf(FOsHandle, family, IP, Port);
}

void TIdSocketHandle::RefreshRemote() {
    int family = 0;
    StackInstance->PeerAddressOf(FOsHandle, family, RemoteAddress, RemotePort);
}

void TIdSocketHandle::ClearState(bool withLocal) {
    FHandleOpen = false;
    FOsHandle = kInvalidSocket;
    RemoteAddress.clear();
    RemotePort = 0;
    if (withLocal) {
        IP.clear();
        Port = 0;
    }
}

bool TIdSocketHandle::AcceptFrom(TIdStackSocketHandle listening) {
    ClearState(true);
    const TIdStackSocketHandle accepted = StackInstance->AcceptSocket(listening, IP, Port);
    // An interrupted accept, or a listening descriptor that is no longer a socket, gives false
    // instead of an exception, and this object stays without a socket.
    if (StackInstance->CheckSocketResult(accepted, {Id_WSAEINTR, Id_WSAENOTSOCK}))
        return false;
    FOsHandle = accepted;
    FHandleOpen = true;
    RefreshLocal();
    RefreshRemote();
    return true;
}

void TIdSocketHandle::Assign(const TPersistent &source) {
    const auto *other = dynamic_cast<const TIdSocketHandle *>(&source);
    // The types must match exactly; a handle of a derived class goes to the base Assign. The
    // descriptor and the port range are not copied, so the socket keeps a single owner.
    if (other && typeid(*other) == typeid(*this)) {
        IP = other->IP;
        Port = other->Port;
        RemoteAddress = other->RemoteAddress;
        RemotePort = other->RemotePort;
        return;
    }
    TCollectionItem::Assign(source);
}
