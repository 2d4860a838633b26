#pragma once
// The process-wide socket stack: every socket call, host and service lookup
// and address conversion of the system goes through the one object
// `StackInstance`. Failures carry the classic socket error codes (10061 for a
// refused connect, 11001 for an unknown host) and a fixed English text per
// code, because those texts are what the user is shown.
//
// The stack speaks IPv4 only; addresses are dotted decimal text.

#include "core/id_exceptions.h"
#include "core/string_list.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An operating-system socket; kInvalidSocket when none.
using TIdStackSocketHandle = int;
inline constexpr TIdStackSocketHandle kInvalidSocket = -1;
// What every raw socket call returns on failure.
inline constexpr int kSocketError = -1;

// The address families the stack builds: IPv4, and IPv6 for names and
// literals that have only (or first) an IPv6 address.
inline constexpr int kIdAddressFamilyInet = 2;
inline constexpr int kIdAddressFamilyInet6 = 10;
inline constexpr int kIdSocketStream = 1;
// Socket option levels and names as the callers pass them.
inline constexpr int kIdLevelTcp = 6;
inline constexpr int kIdTcpNoDelay = 1;
// Shutdown directions.
inline constexpr int kIdShutdownReceive = 0;
inline constexpr int kIdShutdownSend = 1;
inline constexpr int kIdShutdownBoth = 2;
// A readiness wait without limit.
inline constexpr int32_t kIdTimeoutInfinite = -2;
// Handles one readiness set (and one socket list) can hold.
inline constexpr int kIdMaxSetSize = 64;

// The socket error codes the system's callers name.
enum : int32_t {
    Id_WSAEINTR = 10004,
    Id_WSAEBADF = 10009,
    Id_WSAEACCES = 10013,
    Id_WSAEFAULT = 10014,
    Id_WSAEINVAL = 10022,
    Id_WSAEMFILE = 10024,
    Id_WSAEWOULDBLOCK = 10035,
    Id_WSAEINPROGRESS = 10036,
    Id_WSAEALREADY = 10037,
    Id_WSAENOTSOCK = 10038,
    Id_WSAEDESTADDRREQ = 10039,
    Id_WSAEMSGSIZE = 10040,
    Id_WSAEPROTOTYPE = 10041,
    Id_WSAENOPROTOOPT = 10042,
    Id_WSAEPROTONOSUPPORT = 10043,
    Id_WSAESOCKTNOSUPPORT = 10044,
    Id_WSAEOPNOTSUPP = 10045,
    Id_WSAEPFNOSUPPORT = 10046,
    Id_WSAEAFNOSUPPORT = 10047,
    Id_WSAEADDRINUSE = 10048,
    Id_WSAEADDRNOTAVAIL = 10049,
    Id_WSAENETDOWN = 10050,
    Id_WSAENETUNREACH = 10051,
    Id_WSAENETRESET = 10052,
    Id_WSAECONNABORTED = 10053,
    Id_WSAECONNRESET = 10054,
    Id_WSAENOBUFS = 10055,
    Id_WSAEISCONN = 10056,
    Id_WSAENOTCONN = 10057,
    Id_WSAESHUTDOWN = 10058,
    Id_WSAETOOMANYREFS = 10059,
    Id_WSAETIMEDOUT = 10060,
    Id_WSAECONNREFUSED = 10061,
    Id_WSAELOOP = 10062,
    Id_WSAENAMETOOLONG = 10063,
    Id_WSAEHOSTDOWN = 10064,
    Id_WSAEHOSTUNREACH = 10065,
    Id_WSAENOTEMPTY = 10066,
    Id_WSANOTINITIALISED = 10093,
    Id_WSAHOST_NOT_FOUND = 11001,
    Id_WSATRY_AGAIN = 11002,
    Id_WSANO_RECOVERY = 11003,
    Id_WSANO_DATA = 11004,
};

// Messages raised by the stack.
extern const char *const RSStackError;
extern const char *const RSStackInitializationFailed;
extern const char *const RSSetSizeExceeded;
extern const char *const RSCannotAllocateSocket;
extern const char *const RSInvalidServiceName;

// The fixed text of one socket error code, without the "Socket Error # "
// line; the empty text for a code the table does not know.
std::string SocketErrorCodeText(int32_t code);

// The socket error code for an errno value (ECONNREFUSED gives 10061).
// An errno without a counterpart is returned unchanged.
int32_t SocketErrorFromErrno(int error);

class TIdStack : public TObject {
public:
    TIdStack() = default;
    ~TIdStack() override;

    // The code fetched by the last CheckSocketResult on this thread that saw
    // a failure. Kept per thread: clients on several threads share the one
    // stack, and one's failure must not replace the code another reads.
    int32_t LastErrorCode() const { return FLastErrorCode; }

    // Creates an object of ActiveStackClass.
    static std::unique_ptr<TIdStack> MakeStack();

    // False when `result` is not a failure; true when it failed with one of
    // the `tolerated` codes; raises EIdSocketError for any other code.
    bool CheckSocketResult(int result, std::initializer_list<int32_t> tolerated = {});
    // Raises EIdSocketError with SocketErrorText(code) and the code.
    [[noreturn]] void ThrowSocketError(int32_t code);
    // A new socket of the family; raises EIdInvalidSocket when none.
    TIdStackSocketHandle NewSocket(int type, int protocol, int family = kIdAddressFamilyInet);
    // "LOCALHOST" (any case) and dotted text come back without a lookup.
    std::string ResolveToAddress(const std::string &host);
    // Every address of the host, in the order the resolver gives them, both
    // families; "LOCALHOST", dotted text and IPv6 text come back as they are.
    std::vector<std::string> ResolveToAddresses(const std::string &host);
    // Four dot-separated integers from 0 to 255.
    static bool IsAddressText(std::string_view text);
    // An IPv6 address in text form ("::1"), without brackets.
    static bool IsIPv6AddressText(const std::string &text);
    // The family of an address text that ResolveToAddresses gave.
    static int FamilyOfAddress(const std::string &address);
    // TextToAddress as one 32-bit value, bytes in network order.
    uint32_t AddressValue(const std::string &text);

    // The local machine's IPv4 addresses; the stack keeps the list.
    virtual void FillHostAddresses() = 0;
    virtual std::string FirstHostAddress() = 0;
    virtual TStringList &ListHostAddresses() = 0;

    // Raw socket calls: each returns what the call returned (-1 on failure,
    // with the calling thread's LastSocketError set) and never raises.
    virtual TIdStackSocketHandle AcceptSocket(TIdStackSocketHandle listening,
                                              std::string &peerAddress, int32_t &peerPort) = 0;
    virtual int BindSocket(TIdStackSocketHandle handle, int family, const std::string &address,
                           int32_t port) = 0;
    virtual int ReleaseSocket(TIdStackSocketHandle handle) = 0;
    // A blocking connect. With `cancelFd` (a descriptor that becomes
    // readable to ask for it) the connect can be abandoned from another
    // thread without closing the socket under it; it then fails with 10004.
    virtual int ConnectSocket(TIdStackSocketHandle handle, int family, const std::string &address,
                              int32_t port, int cancelFd = -1) = 0;
    virtual std::string LookupHost(const std::string &name) = 0;
    // Every address of the name, both families; by default LookupHost's one.
    virtual std::vector<std::string> LookupHostAddresses(const std::string &name) {
        return {LookupHost(name)};
    }
    virtual std::string LocalHostName() = 0;
    virtual std::string LookupAddress(const std::string &address) = 0;
    virtual int32_t ServicePort(const std::string &name) = 0;
    // A new list, owned by the caller.
    virtual std::unique_ptr<TStringList> ServiceNames(int32_t port) = 0;
    virtual uint16_t HostToNet16(uint16_t value) = 0;
    virtual int ListenSocket(TIdStackSocketHandle handle, int backlog) = 0;
    virtual uint16_t NetToHost16(uint16_t value) = 0;
    virtual uint32_t HostToNet32(uint32_t value) = 0;
    virtual uint32_t NetToHost32(uint32_t value) = 0;
    virtual int ReceiveBytes(TIdStackSocketHandle handle, void *buffer, int count, int flags) = 0;
    virtual int ReceiveDatagram(TIdStackSocketHandle handle, void *buffer, int count, int flags,
                                std::string &fromAddress, int32_t &fromPort) = 0;
    // Waits until a handle of a present list is ready; afterwards each
    // present list holds only its ready handles. A list of more than 64
    // handles raises EIdStackSetSizeExceeded before anything waits. Returns
    // the number of ready entries, 0 on time-out, -1 on failure.
    virtual int WaitForSockets(std::vector<TIdStackSocketHandle> *readList,
                               std::vector<TIdStackSocketHandle> *writeList,
                               std::vector<TIdStackSocketHandle> *errorList, int32_t timeout) = 0;
    virtual int SendBytes(TIdStackSocketHandle handle, const void *buffer, int count,
                          int flags) = 0;
    virtual int SendDatagram(TIdStackSocketHandle handle, const void *buffer, int count, int flags,
                             const std::string &address, int32_t port) = 0;
    virtual int SetSocketOption(TIdStackSocketHandle handle, int level, int option,
                                const void *value, int length) = 0;
    virtual TIdStackSocketHandle OpenSocket(int family, int type, int protocol) = 0;
    virtual int ShutdownSocket(TIdStackSocketHandle handle, int how) = 0;
    // The whole message: "Socket Error # %d", CR LF, the code's text.
    virtual std::string SocketErrorText(int32_t code);
    // The calling thread's last socket error code.
    virtual int32_t LastSocketError() = 0;
    // Raise EIdSocketError when the call fails.
    virtual void PeerAddressOf(TIdStackSocketHandle handle, int &family, std::string &address,
                               int32_t &port) = 0;
    virtual void LocalAddressOf(TIdStackSocketHandle handle, int &family, std::string &address,
                                int32_t &port) = 0;
    virtual int GetSocketOption(TIdStackSocketHandle handle, int level, int option, void *value,
                                int &length) = 0;
    // Four bytes in memory order, each in decimal, joined by ".".
    virtual std::string AddressToText(const uint8_t (&address)[4]) = 0;
    // Each of four pieces read as a strict integer (EConvertError otherwise);
    // its low 8 bits become the byte. Text after a fourth "." is ignored.
    virtual void TextToAddress(const std::string &text, uint8_t (&address)[4]) = 0;

protected:
    std::unique_ptr<TStringList> HostAddressList; // owned; made by ListHostAddresses

private:
    static thread_local int32_t FLastErrorCode;
};

// The stack over POSIX sockets. Sends never raise SIGPIPE, sockets are
// close-on-exec, readiness waits use poll (no descriptor-set size limit
// beyond the 64-handle lists), and a call interrupted by a signal is retried.
class TIdStackPosix : public TIdStack {
public:
    TIdStackPosix();

    static std::unique_ptr<TIdStack> Create() { return std::make_unique<TIdStackPosix>(); }
    // How often the socket layer has been started in this process (once).
    static int StartCount();

    void FillHostAddresses() override;
    std::string FirstHostAddress() override;
    TStringList &ListHostAddresses() override;
    TIdStackSocketHandle AcceptSocket(TIdStackSocketHandle listening, std::string &peerAddress,
                                      int32_t &peerPort) override;
    int BindSocket(TIdStackSocketHandle handle, int family, const std::string &address,
                   int32_t port) override;
    int ReleaseSocket(TIdStackSocketHandle handle) override;
    int ConnectSocket(TIdStackSocketHandle handle, int family, const std::string &address,
                      int32_t port, int cancelFd = -1) override;
    std::string LookupHost(const std::string &name) override;
    std::vector<std::string> LookupHostAddresses(const std::string &name) override;
    std::string LocalHostName() override;
    std::string LookupAddress(const std::string &address) override;
    int32_t ServicePort(const std::string &name) override;
    std::unique_ptr<TStringList> ServiceNames(int32_t port) override;
    uint16_t HostToNet16(uint16_t value) override;
    int ListenSocket(TIdStackSocketHandle handle, int backlog) override;
    uint16_t NetToHost16(uint16_t value) override;
    uint32_t HostToNet32(uint32_t value) override;
    uint32_t NetToHost32(uint32_t value) override;
    int ReceiveBytes(TIdStackSocketHandle handle, void *buffer, int count, int flags) override;
    int ReceiveDatagram(TIdStackSocketHandle handle, void *buffer, int count, int flags,
                        std::string &fromAddress, int32_t &fromPort) override;
    int WaitForSockets(std::vector<TIdStackSocketHandle> *readList,
                       std::vector<TIdStackSocketHandle> *writeList,
                       std::vector<TIdStackSocketHandle> *errorList, int32_t timeout) override;
    int SendBytes(TIdStackSocketHandle handle, const void *buffer, int count, int flags) override;
    int SendDatagram(TIdStackSocketHandle handle, const void *buffer, int count, int flags,
                     const std::string &address, int32_t port) override;
    int SetSocketOption(TIdStackSocketHandle handle, int level, int option, const void *value,
                        int length) override;
    TIdStackSocketHandle OpenSocket(int family, int type, int protocol) override;
    int ShutdownSocket(TIdStackSocketHandle handle, int how) override;
    std::string SocketErrorText(int32_t code) override;
    int32_t LastSocketError() override;
    void PeerAddressOf(TIdStackSocketHandle handle, int &family, std::string &address,
                       int32_t &port) override;
    void LocalAddressOf(TIdStackSocketHandle handle, int &family, std::string &address,
                        int32_t &port) override;
    int GetSocketOption(TIdStackSocketHandle handle, int level, int option, void *value,
                        int &length) override;
    std::string AddressToText(const uint8_t (&address)[4]) override;
    void TextToAddress(const std::string &text, uint8_t (&address)[4]) override;

private:
    using TAddressList = std::unique_ptr<struct addrinfo, void (*)(struct addrinfo *)>;
    // The addresses of a name in one family (AF_INET, AF_UNSPEC); a name
    // that does not resolve raises the lookup's socket error.
    TAddressList ResolveName(const std::string &name, int family);
};

// Sets the calling thread's last socket error (what LastSocketError reports).
void SetLastSocketError(int32_t code);

// The class MakeStack instantiates; TIdStackPosix from program start.
using TIdStackClass = std::unique_ptr<TIdStack> (*)();
extern TIdStackClass ActiveStackClass;

// The one stack object. Created with the first TIdComponent and freed with
// the last (sockets/id_component.h), under StackLock.
extern std::unique_ptr<TIdStack> StackInstance;
