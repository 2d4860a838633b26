/*
 * Turns POSIX socket, resolver and service-table calls into results and error numbers in the
 * Winsock style. A failing call leaves its code in GLastSocketError, per thread, where
 * CheckSocketResult picks it up, copies it to FLastErrorCode and either tolerates it or throws. A
 * result therefore has to be checked on the thread that made the call, before another call there
 * fails. TIdStack holds the shared decisions, such as literal or lookup, and reaches the system
 * through virtual methods that TIdStackPosix implements. Addresses travel as text: MakeAddress
 * turns them into socket structures and TextOf turns them back.
 */
#include "sockets/socket_stack.h"

#include "core/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The number comes first, then CR LF, then the text. For 10061 this gives "Socket Error # 10061",
// a line break and "Connection refused.".
const char *const RSStackError = "Socket Error # %d\r\n%s";
const char *const RSStackInitializationFailed = "Winsock Initialization Error.";
const char *const RSSetSizeExceeded = "Set Size Exceeded.";
const char *const RSCannotAllocateSocket = "Cannot allocate socket.";
const char *const RSInvalidServiceName = "%s is not a valid service.";

// A plain function pointer, set by constant initialization, so it is valid even while other
// globals are still being constructed. Changing it affects later MakeStack calls and leaves
// existing stack objects as they are.
TIdStackClass ActiveStackClass = &TIdStackPosix::Create;
std::unique_ptr<TIdStack> StackInstance;

namespace {

// The calling thread's last socket error, as the socket library of the
// classic platform kept it: set by every failing call, read by
// CheckSocketResult. errno alone is not enough: name lookups report their
// own codes, and errno may change between the failing call and the check.
thread_local int32_t GLastSocketError = 0;

// The socket layer is started once per process; freeing StackInstance does
// not stop it.
std::atomic<bool> GStarted{false};
// Raised only by the constructor that flips GStarted, so it stays at 1 however many stack objects
// follow.
std::atomic<int> GStartCount{0};

// One row per code. Codes without a row, such as 11002, yield an empty text in
// SocketErrorCodeText.
struct TErrorText {
    int32_t Code;
    const char *Text;
};

// The one table of socket error texts shown to the user.
constexpr TErrorText kErrorTexts[] = {
    {Id_WSAEINTR, "Interrupted system call."},
    {Id_WSAEBADF, "Bad file number."},
    {Id_WSAEACCES, "Access denied."},
    {Id_WSAEFAULT, "Bad address."},
    {Id_WSAEINVAL, "Invalid argument."},
    {Id_WSAEMFILE, "Too many open files."},
    {Id_WSAEWOULDBLOCK, "Operation would block. "},
    {Id_WSAEINPROGRESS, "Operation now in progress."},
    {Id_WSAEALREADY, "Operation already in progress."},
    {Id_WSAENOTSOCK, "Socket operation on non-socket."},
    {Id_WSAEDESTADDRREQ, "Destination address required."},
    {Id_WSAEMSGSIZE, "Message too long."},
    {Id_WSAEPROTOTYPE, "Protocol wrong type for socket."},
    {Id_WSAENOPROTOOPT, "Bad protocol option."},
    {Id_WSAEPROTONOSUPPORT, "Protocol not supported."},
    {Id_WSAESOCKTNOSUPPORT, "Socket type not supported."},
    {Id_WSAEOPNOTSUPP, "Operation not supported on socket."},
    {Id_WSAEPFNOSUPPORT, "Protocol family not supported."},
    {Id_WSAEAFNOSUPPORT, "Address family not supported by protocol family."},
    {Id_WSAEADDRINUSE, "Address already in use."},
    {Id_WSAEADDRNOTAVAIL, "Cannot assign requested address."},
    {Id_WSAENETDOWN, "Network is down."},
    {Id_WSAENETUNREACH, "Network is unreachable."},
    {Id_WSAENETRESET, "Net dropped connection or reset."},
    {Id_WSAECONNABORTED, "Software caused connection abort."},
    {Id_WSAECONNRESET, "Connection reset by peer."},
    {Id_WSAENOBUFS, "No buffer space available."},
    {Id_WSAEISCONN, "Socket is already connected."},
    {Id_WSAENOTCONN, "Socket is not connected."},
    {Id_WSAESHUTDOWN, "Cannot send or receive after socket is closed."},
    {Id_WSAETOOMANYREFS, "Too many references, cannot splice."},
    {Id_WSAETIMEDOUT, "Connection timed out."},
    {Id_WSAECONNREFUSED, "Connection refused."},
    {Id_WSAELOOP, "Too many levels of symbolic links."},
    {Id_WSAENAMETOOLONG, "File name too long."},
    {Id_WSAEHOSTDOWN, "Host is down."},
    {Id_WSAEHOSTUNREACH, "No route to host."},
    {Id_WSAENOTEMPTY, "Directory not empty"},
};

// "Host not found." belongs to the concrete stack, not the shared table.
const char *const RSHostNotFound = "Host not found.";

// Maps one errno value to one socket code. Several errno values may share a code, so the table
// cannot be read backwards to recover the errno.
struct TErrnoCode {
    int Errno;
    int32_t Code;
};

// A searched table rather than a switch, because EWOULDBLOCK and EAGAIN are the same number on
// Linux and would clash as case labels. The first matching row wins, so such duplicates are
// harmless as long as they map to the same code.
constexpr TErrnoCode kErrnoCodes[] = {
    {EINTR, Id_WSAEINTR},
    {EBADF, Id_WSAEBADF},
    {EACCES, Id_WSAEACCES},
    {EPERM, Id_WSAEACCES},
    {EFAULT, Id_WSAEFAULT},
    {EINVAL, Id_WSAEINVAL},
    {EMFILE, Id_WSAEMFILE},
    {ENFILE, Id_WSAEMFILE},
    {EWOULDBLOCK, Id_WSAEWOULDBLOCK},
    {EAGAIN, Id_WSAEWOULDBLOCK},
    {EINPROGRESS, Id_WSAEINPROGRESS},
    {EALREADY, Id_WSAEALREADY},
    {ENOTSOCK, Id_WSAENOTSOCK},
    {EDESTADDRREQ, Id_WSAEDESTADDRREQ},
    {EMSGSIZE, Id_WSAEMSGSIZE},
    {EPROTOTYPE, Id_WSAEPROTOTYPE},
    {ENOPROTOOPT, Id_WSAENOPROTOOPT},
    {EPROTONOSUPPORT, Id_WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, Id_WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, Id_WSAEOPNOTSUPP},
    {EPFNOSUPPORT, Id_WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, Id_WSAEAFNOSUPPORT},
    {EADDRINUSE, Id_WSAEADDRINUSE},
    {EADDRNOTAVAIL, Id_WSAEADDRNOTAVAIL},
    {ENETDOWN, Id_WSAENETDOWN},
    {ENETUNREACH, Id_WSAENETUNREACH},
    {ENETRESET, Id_WSAENETRESET},
    {ECONNABORTED, Id_WSAECONNABORTED},
    {ECONNRESET, Id_WSAECONNRESET},
    {ENOBUFS, Id_WSAENOBUFS},
    {ENOMEM, Id_WSAENOBUFS},
    {EISCONN, Id_WSAEISCONN},
    {ENOTCONN, Id_WSAENOTCONN},
    // A send after the sending side was shut down, or to a peer that is gone.
    {EPIPE, Id_WSAESHUTDOWN},
    {ESHUTDOWN, Id_WSAESHUTDOWN},
    {ETOOMANYREFS, Id_WSAETOOMANYREFS},
    {ETIMEDOUT, Id_WSAETIMEDOUT},
    {ECONNREFUSED, Id_WSAECONNREFUSED},
    {ELOOP, Id_WSAELOOP},
    {ENAMETOOLONG, Id_WSAENAMETOOLONG},
    {EHOSTDOWN, Id_WSAEHOSTDOWN},
    {EHOSTUNREACH, Id_WSAEHOSTUNREACH},
    {ENOTEMPTY, Id_WSAENOTEMPTY},
};

// Resolver functions return their own EAI_ codes instead of setting errno. Only EAI_SYSTEM refers
// to errno, so this has to run right after the failed lookup, before another call can overwrite
// it. A name that exists without a suitable address gives 11004, while an unknown name gives
// 11001.
int32_t LookupErrorCode(int gaiError) {
    switch (gaiError) {
    case EAI_NONAME:
        return Id_WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return Id_WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return Id_WSANO_DATA;
    case EAI_MEMORY:
        return Id_WSAENOBUFS;
    case EAI_SYSTEM:
        return SocketErrorFromErrno(errno);
    default:
        return Id_WSANO_RECOVERY;
    }
}

// Call it directly after the failing system call, while errno still belongs to that call. The
// returned -1 equals both kSocketError and kInvalidSocket, so methods that return handles can use
// it too. Successful calls do not reset the stored code.
int Fail() {
    GLastSocketError = SocketErrorFromErrno(errno);
    return kSocketError;
}

// Family numbers from callers go unchanged into socket() and the address structures, so the build
// must stop on a platform where 2 and 10 are not these families.
static_assert(kIdAddressFamilyInet == AF_INET && kIdAddressFamilyInet6 == AF_INET6);

// A socket address of either family.
struct TSocketAddress {
    // Zeroed storage large enough for either family, so the kernel can fill in an address whose
    // family is not known beforehand.
    sockaddr_storage Storage{};
    // Starts as the buffer's capacity, which accept4 and getpeername need as input and replace
    // with the real length. MakeAddress sets the exact structure size instead, for bind, connect
    // and sendto.
    socklen_t Length = sizeof(sockaddr_storage);
    sockaddr *Get() { return reinterpret_cast<sockaddr *>(&Storage); }
    const sockaddr *Get() const { return reinterpret_cast<const sockaddr *>(&Storage); }
};

// An IPv6 text makes an IPv6 address; anything else is read as IPv4, as
// it always was.
TSocketAddress MakeAddress(TIdStack &stack, int family, const std::string &address, int32_t port,
                           bool emptyIsAny) {
    TSocketAddress result;
    // The text can override the family: "::1" yields an IPv6 address even when the caller passed
    // the IPv4 family, as SendDatagram does.
    if (family == kIdAddressFamilyInet6 || TIdStack::IsIPv6AddressText(address)) {
        auto *addr = reinterpret_cast<sockaddr_in6 *>(&result.Storage);
        addr->sin6_family = AF_INET6;
        addr->sin6_port = htons(static_cast<uint16_t>(port));
        addr->sin6_addr = in6addr_any;
        if (!(emptyIsAny && address.empty()))
            ::inet_pton(AF_INET6, address.c_str(), &addr->sin6_addr);
        result.Length = sizeof(sockaddr_in6);
        return result;
    }
    auto *addr = reinterpret_cast<sockaddr_in *>(&result.Storage);
    addr->sin_family = static_cast<sa_family_t>(family);
    addr->sin_port = htons(static_cast<uint16_t>(port));
    // AddressValue already returns the bytes in network order, so only the INADDR_ANY constant
    // goes through htonl.
    addr->sin_addr.s_addr =
        emptyIsAny && address.empty() ? htonl(INADDR_ANY) : stack.AddressValue(address);
    result.Length = sizeof(sockaddr_in);
    return result;
}

std::string TextOf(const sockaddr_in &addr, TIdStack &stack) {
    uint8_t bytes[4];
    std::memcpy(bytes, &addr.sin_addr.s_addr, 4);
    return stack.AddressToText(bytes);
}

// IPv4 as dotted text, IPv6 in its short text form.
std::string TextOf(const sockaddr *addr, TIdStack &stack) {
    if (addr->sa_family == AF_INET6) {
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, text,
                    sizeof text);
        return text;
    }
    return TextOf(*reinterpret_cast<const sockaddr_in *>(addr), stack);
}

// Both families store the port in network order, but it is read through the structure that matches
// sa_family.
int32_t PortOf(const sockaddr *addr) {
    if (addr->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in *>(addr)->sin_port);
}

// Takes the text before the first "." off `rest` (all of it when there is no ".").
std::string_view TakePiece(std::string_view &rest) {
    // Once the last piece is taken, `rest` is empty and further calls return empty pieces. "1.2"
    // gives "1", "2", "" and "", which is how texts with too few parts show up in the number
    // parsing.
    const size_t dot = rest.find('.');
    std::string_view piece = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    return piece;
}

// RFC 6761 6.4: names under "invalid" never resolve, and resolver libraries
// should answer so at once instead of asking a name server.
bool IsInvalidTld(std::string_view name) {
    // A fully qualified name may end in a dot, so "host.invalid." has to be treated like
    // "host.invalid".
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    constexpr std::string_view tld = "invalid";
    if (name.size() < tld.size() || !SameText(name.substr(name.size() - tld.size()), tld))
        return false;
    // The suffix must be a whole label. "host.invalid" has a dot before it and matches;
    // "notinvalid" has a "t" there and does not.
    return name.size() == tld.size() || name[name.size() - tld.size() - 1] == '.';
}

// Waits until `fd` is ready for `events` or `cancelFd` becomes readable;
// false when cancelled or the wait failed (last socket error set).
bool WaitForConnect(int fd, int cancelFd) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
    // Without a cancel descriptor only the first entry is polled, and the wait has no limit of its
    // own; it ends when the system finishes the connect.
    const nfds_t count = cancelFd >= 0 ? 2 : 1;
    for (;;) {
        const int r = ::poll(fds, count, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            Fail();
            return false;
        }
        // Checked before the socket, so a cancel wins when both become ready in the same poll. The
        // code stored here is 10004.
        if (count == 2 && fds[1].revents != 0) {
            GLastSocketError = Id_WSAEINTR;
            return false;
        }
        // Any event counts, including POLLERR and POLLHUP, because a failed connect also ends the
        // wait. True means only that the attempt is over; ConnectSocket reads the outcome from
        // SO_ERROR.
        if (fds[0].revents != 0)
            return true;
    }
}

} // namespace

std::string SocketErrorCodeText(int32_t code) {
    for (const TErrorText &row : kErrorTexts)
        if (row.Code == code)
            return row.Text;
    return {};
}

// Passing unknown values through keeps the system's number visible in the error message, though
// SocketErrorCodeText then has no text for it.
int32_t SocketErrorFromErrno(int error) {
    for (const TErrnoCode &row : kErrnoCodes)
        if (row.Errno == error)
            return row.Code;
    return error;
}

void SetLastSocketError(int32_t code) {
    GLastSocketError = code;
}

// --- TIdStack -------------------------------------------------------------

TIdStack::~TIdStack() = default;

// Separate from GLastSocketError: this one changes only when CheckSocketResult sees a failure, so
// a raw call whose result nobody checked does not show up in LastErrorCode.
thread_local int32_t TIdStack::FLastErrorCode = 0;

std::unique_ptr<TIdStack> TIdStack::MakeStack() {
    return ActiveStackClass();
}

// Only -1 counts as failure, so byte counts and handles can be passed in directly. The code is
// recorded before the tolerated list is searched, so LastErrorCode is also valid after a tolerated
// failure. With {10035} tolerated, a would-block failure returns true and a reset connection
// throws.
bool TIdStack::CheckSocketResult(int result, std::initializer_list<int32_t> tolerated) {
    if (result != kSocketError)
        return false;
    const int32_t code = LastSocketError();
    FLastErrorCode = code;
    for (int32_t t : tolerated)
        if (t == code)
            return true;
    ThrowSocketError(code);
}

// SocketErrorText is virtual, so the concrete stack can supply texts that the shared table lacks,
// as TIdStackPosix does for 11001.
void TIdStack::ThrowSocketError(int32_t code) {
    throw EIdSocketError(code, SocketErrorText(code));
}

// The parameter order differs from OpenSocket, which takes the family first. All of them are int,
// so the compiler will not notice a mix-up. The exception carries a fixed text without the code,
// which remains available from LastSocketError.
TIdStackSocketHandle TIdStack::NewSocket(int type, int protocol, int family) {
    const TIdStackSocketHandle handle = OpenSocket(family, type, protocol);
    if (handle == kInvalidSocket)
        throw EIdInvalidSocket(RSCannotAllocateSocket);
    return handle;
}

std::string TIdStack::ResolveToAddress(const std::string &host) {
    if (SameText(host, "LOCALHOST"))
        return "127.0.0.1";
    if (IsAddressText(host))
        return host;
    return LookupHost(host);
}

std::vector<std::string> TIdStack::ResolveToAddresses(const std::string &host) {
    if (IsIPv6AddressText(host))
        return {host};
    if (SameText(host, "LOCALHOST") || IsAddressText(host))
        return {ResolveToAddress(host)};
    return LookupHostAddresses(host);
}

// inet_pton returns 1 only for a complete, valid address, so "[::1]" with its brackets, host names
// and the empty text are all rejected.
bool TIdStack::IsIPv6AddressText(const std::string &text) {
    in6_addr address;
    return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Whatever is not IPv6 text counts as IPv4, host names included, so names have to be resolved
// first.
int TIdStack::FamilyOfAddress(const std::string &address) {
    return IsIPv6AddressText(address) ? kIdAddressFamilyInet6 : kIdAddressFamilyInet;
}

bool TIdStack::IsAddressText(std::string_view text) {
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i) {
        // The fourth piece is whatever remains, dots included.
        const std::string_view piece = i < 3 ? TakePiece(rest) : rest;
        const std::optional<int32_t> value = TryStrToInt(piece);
        if (!value || *value < 0 || *value > 255)
            return false;
    }
    return true;
}

uint32_t TIdStack::AddressValue(const std::string &text) {
    uint8_t bytes[4];
    TextToAddress(text, bytes);
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

std::string TIdStack::SocketErrorText(int32_t code) {
    return Format(RSStackError, code, SocketErrorCodeText(code).c_str());
}

// --- TIdStackPosix ---------------------------------------------------------

TIdStackPosix::TIdStackPosix() {
    // Nothing to load on this platform; the started flag only makes sure any
    // one-time start-up happens once per process.
    bool expected = false;
    // The exchange succeeds for one constructor only, even when several threads build stacks at
    // once. Later ones find the flag set and skip the count.
    if (GStarted.compare_exchange_strong(expected, true))
        ++GStartCount;
}

int TIdStackPosix::StartCount() {
    return GStartCount.load();
}

// Needs HostAddressList to exist already; ListHostAddresses creates it before calling. The list is
// emptied first, so after a failed lookup no old addresses remain in it.
void TIdStackPosix::FillHostAddresses() {
    HostAddressList->Clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int r = ::getaddrinfo(LocalHostName().c_str(), nullptr, &hints, &list);
    if (r != 0) {
        // Lookups bypass Fail because their code does not come from errno. Passing kSocketError
        // with no tolerated codes makes CheckSocketResult throw every time, so the lines below can
        // rely on a successful lookup. The other lookups here use the same pattern.
        GLastSocketError = LookupErrorCode(r);
        CheckSocketResult(kSocketError);
    }
    for (addrinfo *p = list; p; p = p->ai_next)
        HostAddressList->Add(TextOf(*reinterpret_cast<sockaddr_in *>(p->ai_addr), *this));
    ::freeaddrinfo(list);
}

// Repeats the host name lookup on each call, since ListHostAddresses refills the list every time.
std::string TIdStackPosix::FirstHostAddress() {
    return ListHostAddresses().Strings(0);
}

// Returns the stack's own list, not a copy. The next call clears and refills it, so a caller who
// needs the old contents must copy them first.
TStringList &TIdStackPosix::ListHostAddresses() {
    if (!HostAddressList)
        HostAddressList = std::make_unique<TStringList>();
    FillHostAddresses();
    return *HostAddressList;
}

// The new socket is close-on-exec from the moment it exists, leaving no gap in which another
// thread's fork and exec could inherit it. The peer outputs are written only on success.
TIdStackSocketHandle TIdStackPosix::AcceptSocket(TIdStackSocketHandle listening,
                                                 std::string &peerAddress, int32_t &peerPort) {
    TSocketAddress addr;
    int fd;
    do
        fd = ::accept4(listening, addr.Get(), &addr.Length, SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail();
    peerAddress = TextOf(addr.Get(), *this);
    peerPort = PortOf(addr.Get());
    return fd;
}

int TIdStackPosix::BindSocket(TIdStackSocketHandle handle, int family, const std::string &address,
                              int32_t port) {
    // An empty address binds to all local interfaces, because the last argument allows the "any"
    // address.
    const TSocketAddress addr = MakeAddress(*this, family, address, port, true);
    if (::bind(handle, addr.Get(), addr.Length) != 0)
        return Fail();
    return 0;
}

int TIdStackPosix::ReleaseSocket(TIdStackSocketHandle handle) {
    // close is not retried on EINTR: the descriptor is gone either way.
    return ::close(handle) == 0 ? 0 : Fail();
}

int TIdStackPosix::ConnectSocket(TIdStackSocketHandle handle, int family,
                                 const std::string &address, int32_t port, int cancelFd) {
    const TSocketAddress addr = MakeAddress(*this, family, address, port, false);
    int flags = 0;
    if (cancelFd >= 0) {
        // A connect that can be abandoned runs without blocking, so the wait
        // for it can also watch the cancel descriptor.
        flags = ::fcntl(handle, F_GETFL);
        // The original flags are kept so that they can be put back after the attempt, whatever its
        // outcome.
        if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)
            return Fail();
    }
    int result = 0;
    // A connect can succeed at once even without blocking; then there is nothing to wait for and
    // the result stays 0.
    if (::connect(handle, addr.Get(), addr.Length) != 0) {
        // EINTR: the connect goes on in the background; wait for its outcome
        // instead of showing the user an interrupted call.
        if (errno != EINPROGRESS && errno != EINTR)
            result = Fail();
        else if (!WaitForConnect(handle, cancelFd))
            result = kSocketError;
        else {
            // Being writable does not mean being connected. SO_ERROR holds the outcome of the
            // background attempt: 0 for success, otherwise an errno value such as ECONNREFUSED,
            // which becomes 10061.
            int error = 0;
            socklen_t len = sizeof error;
            if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                result = Fail();
            else if (error != 0) {
                GLastSocketError = SocketErrorFromErrno(error);
                result = kSocketError;
            }
        }
    }
    // Reached after success, failure and cancel alike, so the caller gets the socket back in its
    // former blocking mode. The error code was stored earlier, so this call's errno cannot replace
    // it.
    if (cancelFd >= 0)
        ::fcntl(handle, F_SETFL, flags);
    return result;
}

TIdStackPosix::TAddressList TIdStackPosix::ResolveName(const std::string &name, int family) {
    if (IsInvalidTld(name)) {
        GLastSocketError = Id_WSAHOST_NOT_FOUND;
        CheckSocketResult(kSocketError);
    }
    addrinfo hints{};
    hints.ai_family = family;
    // Asking for one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int r = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    // Takes ownership before the check, so the list is also released when the check throws. A
    // unique_ptr does not call its deleter for a null pointer, which covers a failed lookup.
    TAddressList owned(list, &::freeaddrinfo);
    // A null list counts as an unknown host, so callers can use the first entry without testing
    // it.
    if (r != 0 || !list) {
        GLastSocketError = r != 0 ? LookupErrorCode(r) : Id_WSAHOST_NOT_FOUND;
        CheckSocketResult(kSocketError);
    }
    return owned;
}

std::string TIdStackPosix::LookupHost(const std::string &name) {
    const TAddressList list = ResolveName(name, AF_INET);
    // Further addresses are ignored.
    return TextOf(*reinterpret_cast<sockaddr_in *>(list->ai_addr), *this);
}

// Keeps the resolver's order, since callers may try the addresses in turn, and drops repeated
// texts by comparing with those already collected. A list without any IPv4 or IPv6 entry raises
// 11001 instead of returning an empty result.
std::vector<std::string> TIdStackPosix::LookupHostAddresses(const std::string &name) {
    const TAddressList list = ResolveName(name, AF_UNSPEC);
    std::vector<std::string> addresses;
    for (const addrinfo *p = list.get(); p; p = p->ai_next) {
        if (p->ai_family != AF_INET && p->ai_family != AF_INET6)
            continue;
        std::string text = TextOf(p->ai_addr, *this);
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(std::move(text));
    }
    if (addresses.empty()) {
        GLastSocketError = Id_WSAHOST_NOT_FOUND;
        CheckSocketResult(kSocketError);
    }
    return addresses;
}

std::string TIdStackPosix::LocalHostName() {
    char name[250] = {};
    // The call may use all but the last byte of the zeroed buffer, so the text stays terminated
    // even if the name is cut off. Failure gives an empty text and leaves the last socket error
    // alone.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// Reverse lookup for IPv4 text only; anything else raises 11001 without asking the resolver.
// NI_NAMEREQD turns an address without a name into an error, where getnameinfo would otherwise
// return the number as text.
std::string TIdStackPosix::LookupAddress(const std::string &address) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        GLastSocketError = Id_WSAHOST_NOT_FOUND;
        CheckSocketResult(kSocketError);
    }
    char host[NI_MAXHOST];
    const int r = ::getnameinfo(reinterpret_cast<sockaddr *>(&addr), sizeof addr, host, sizeof host,
                                nullptr, 0, NI_NAMEREQD);
    if (r != 0) {
        GLastSocketError = LookupErrorCode(r);
        CheckSocketResult(kSocketError);
    }
    return host;
}

// The service table is asked first, for any protocol, and a numeric text is the fallback: "http"
// normally gives 80, and "8080" gives 8080 when no service has that name. s_port is in network
// order, hence the ntohs.
int32_t TIdStackPosix::ServicePort(const std::string &name) {
    servent entry{};
    servent *found = nullptr;
    char work[1024];
    if (::getservbyname_r(name.c_str(), nullptr, &entry, work, sizeof work, &found) == 0 && found)
        return ntohs(static_cast<uint16_t>(found->s_port));
    const std::optional<int32_t> port = TryStrToInt(name);
    if (!port)
        throw EIdInvalidServiceName(Format(RSInvalidServiceName, name.c_str()));
    return *port;
}

// The official name comes first, then its aliases. An unknown port gives an empty list, not an
// error. The entry's strings live in `work`, so they must be added before this method returns.
std::unique_ptr<TStringList> TIdStackPosix::ServiceNames(int32_t port) {
    auto names = std::make_unique<TStringList>();
    servent entry{};
    servent *found = nullptr;
    char work[1024];
    if (::getservbyport_r(htons(static_cast<uint16_t>(port)), nullptr, &entry, work, sizeof work,
                          &found) == 0 &&
        found) {
        names->Add(found->s_name);
        for (char **alias = found->s_aliases; alias && *alias; ++alias)
            names->Add(*alias);
    }
    return names;
}

uint16_t TIdStackPosix::HostToNet16(uint16_t value) {
    return htons(value);
}
uint16_t TIdStackPosix::NetToHost16(uint16_t value) {
    return ntohs(value);
}
uint32_t TIdStackPosix::HostToNet32(uint32_t value) {
    return htonl(value);
}
uint32_t TIdStackPosix::NetToHost32(uint32_t value) {
    return ntohl(value);
}

int TIdStackPosix::ListenSocket(TIdStackSocketHandle handle, int backlog) {
    return ::listen(handle, backlog) == 0 ? 0 : Fail();
}

// A result of 0 on a stream socket means the peer has closed its sending side, not an error. Fewer
// bytes than `count` may arrive, so callers that need an exact amount have to loop.
int TIdStackPosix::ReceiveBytes(TIdStackSocketHandle handle, void *buffer, int count, int flags) {
    ssize_t n;
    do
        n = ::recv(handle, buffer, static_cast<size_t>(count), flags);
    while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : static_cast<int>(n);
}

// The sender is read into an IPv4 structure. Its address and port are written only after a
// successful receive, so a failed call leaves the caller's values untouched.
int TIdStackPosix::ReceiveDatagram(TIdStackSocketHandle handle, void *buffer, int count, int flags,
                                   std::string &fromAddress, int32_t &fromPort) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ssize_t n;
    do
        n = ::recvfrom(handle, buffer, static_cast<size_t>(count), flags,
                       reinterpret_cast<sockaddr *>(&addr), &len);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return Fail();
    fromAddress = TextOf(addr, *this);
    fromPort = ntohs(addr.sin_port);
    return static_cast<int>(n);
}

int TIdStackPosix::WaitForSockets(std::vector<TIdStackSocketHandle> *readList,
                                  std::vector<TIdStackSocketHandle> *writeList,
                                  std::vector<TIdStackSocketHandle> *errorList, int32_t timeout) {
    // The order read, write, error is shared with kAsked and kReady and with the filtering at the
    // end; all of them use the same index.
    std::vector<TIdStackSocketHandle> *lists[3] = {readList, writeList, errorList};
    for (auto *list : lists)
        if (list && list->size() > static_cast<size_t>(kIdMaxSetSize))
            throw EIdStackSetSizeExceeded(RSSetSizeExceeded);
    // A negative time-out other than "no limit" is no valid wait.
    if (timeout < 0 && timeout != kIdTimeoutInfinite) {
        GLastSocketError = Id_WSAEINVAL;
        return kSocketError;
    }

    // One poll entry per handle and set; a descriptor in two sets is polled twice.
    constexpr short kAsked[3] = {POLLIN, POLLOUT, POLLPRI};
    // A hang-up or error also counts as readable and writable, so the caller's next receive or
    // send on that handle reports what happened. The error set reacts only to POLLPRI.
    constexpr short kReady[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLHUP | POLLERR, POLLPRI};
    // Room for three full lists, 3 * 64 = 192 entries. The size check above has to come first,
    // since the filling loop has no bound of its own.
    pollfd fds[3 * kIdMaxSetSize];
    nfds_t count = 0;
    for (int s = 0; s < 3; ++s)
        if (lists[s])
            for (TIdStackSocketHandle h : *lists[s])
                fds[count++] = pollfd{h, kAsked[s], 0};

    using Clock = std::chrono::steady_clock;
    // A steady clock keeps the limit independent of changes to the system time. The deadline is
    // used only for positive time-outs; zero and unlimited waits are simply repeated after a
    // signal.
    const Clock::time_point deadline =
        timeout > 0 ? Clock::now() + std::chrono::milliseconds(timeout) : Clock::time_point{};
    int wait = timeout < 0 ? -1 : timeout;
    int r;
    for (;;) {
        r = ::poll(fds, count, wait);
        if (r >= 0 || errno != EINTR)
            break;
        // A signal cut the wait short: wait out the rest of the limit.
        if (timeout > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // With a limit of 5000 ms and a signal after 1200 ms, the next wait lasts about 3800
            // ms. Once the limit has passed, 0 gives one last check without waiting.
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
    if (r < 0)
        return Fail();
    // This pass runs before any list is changed, so on failure the caller still has the complete
    // lists.
    for (nfds_t i = 0; i < count; ++i)
        if (fds[i].revents & POLLNVAL) {
            // A handle that is no open socket fails the whole wait.
            GLastSocketError = Id_WSAENOTSOCK;
            return kSocketError;
        }

    int ready = 0;
    // Runs on across all three lists in the order they were filled, so entry i always belongs to
    // the handle being looked at. Skipped null lists added no entries.
    nfds_t i = 0;
    for (int s = 0; s < 3; ++s) {
        if (!lists[s])
            continue;
        std::vector<TIdStackSocketHandle> &list = *lists[s];
        size_t kept = 0;
        // Moves the ready handles to the front in their old order: {5, 7, 9} with 5 and 9 ready
        // becomes {5, 9}. On a time-out nothing is ready and each given list ends up empty.
        for (size_t k = 0; k < list.size(); ++k, ++i)
            if (fds[i].revents & kReady[s])
                list[kept++] = list[k];
        list.resize(kept);
        // Counts entries, not distinct handles: one handle that is ready in both the read and the
        // write list adds 2.
        ready += static_cast<int>(kept);
    }
    return ready;
}

// MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE, reported as 10058, instead of
// ending the process by a signal. The result may be less than `count`; sending the rest is up to
// the caller.
int TIdStackPosix::SendBytes(TIdStackSocketHandle handle, const void *buffer, int count,
                             int flags) {
    ssize_t n;
    do
        n = ::send(handle, buffer, static_cast<size_t>(count), flags | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int TIdStackPosix::SendDatagram(TIdStackSocketHandle handle, const void *buffer, int count,
                                int flags, const std::string &address, int32_t port) {
    const TSocketAddress addr = MakeAddress(*this, kIdAddressFamilyInet, address, port, false);
    ssize_t n;
    do
        n = ::sendto(handle, buffer, static_cast<size_t>(count), flags | MSG_NOSIGNAL, addr.Get(),
                     addr.Length);
    while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int TIdStackPosix::SetSocketOption(TIdStackSocketHandle handle, int level, int option,
                                   const void *value, int length) {
    return ::setsockopt(handle, level, option, value, static_cast<socklen_t>(length)) == 0 ? 0
                                                                                           : Fail();
}

// `length` is the buffer size going in and the size actually written coming out. It keeps its old
// value on failure.
int TIdStackPosix::GetSocketOption(TIdStackSocketHandle handle, int level, int option, void *value,
                                   int &length) {
    socklen_t len = static_cast<socklen_t>(length);
    if (::getsockopt(handle, level, option, value, &len) != 0)
        return Fail();
    length = static_cast<int>(len);
    return 0;
}

TIdStackSocketHandle TIdStackPosix::OpenSocket(int family, int type, int protocol) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? Fail() : fd;
}

int TIdStackPosix::ShutdownSocket(TIdStackSocketHandle handle, int how) {
    return ::shutdown(handle, how) == 0 ? 0 : Fail();
}

// The shared table has no row for 11001, so its text is added here; all other codes take the base
// class's path.
std::string TIdStackPosix::SocketErrorText(int32_t code) {
    if (code == Id_WSAHOST_NOT_FOUND)
        return Format(RSStackError, code, RSHostNotFound);
    return TIdStack::SocketErrorText(code);
}

int32_t TIdStackPosix::LastSocketError() {
    return GLastSocketError;
}

namespace {
// getpeername and getsockname share their shape; so does what we make of it.
void AddressOf(int (*query)(int, sockaddr *, socklen_t *), TIdStackSocketHandle handle,
               TIdStack &stack, int &family, std::string &address, int32_t &port) {
    TSocketAddress addr;
    // Throws on failure before any output is assigned, so the caller's variables change only when
    // the query worked.
    stack.CheckSocketResult(query(handle, addr.Get(), &addr.Length) == 0 ? 0 : Fail());
    family = addr.Get()->sa_family;
    address = TextOf(addr.Get(), stack);
    port = PortOf(addr.Get());
}
} // namespace

void TIdStackPosix::PeerAddressOf(TIdStackSocketHandle handle, int &family, std::string &address,
                                  int32_t &port) {
    AddressOf(::getpeername, handle, *this, family, address, port);
}

void TIdStackPosix::LocalAddressOf(TIdStackSocketHandle handle, int &family, std::string &address,
                                   int32_t &port) {
    AddressOf(::getsockname, handle, *this, family, address, port);
}

std::string TIdStackPosix::AddressToText(const uint8_t (&address)[4]) {
    return IntToStr(address[0]) + '.' + IntToStr(address[1]) + '.' + IntToStr(address[2]) + '.' +
           IntToStr(address[3]);
}

// Less strict than IsAddressText: numbers outside 0 to 255 are reduced to their low 8 bits, so 300
// becomes 44 and 256 becomes 0. Callers that need a real address have to test the text first.
void TIdStackPosix::TextToAddress(const std::string &text, uint8_t (&address)[4]) {
    std::string_view rest = text;
    for (uint8_t &byte : address)
        byte = static_cast<uint8_t>(StrToInt(TakePiece(rest)) & 0xFF);
}
