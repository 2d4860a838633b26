#include "app/agents/trustworthy_url.h"

#include "core/text.h"

#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// A name resolvers must answer with a loopback address (RFC 6761 6.3), so
// a browser trusts it without asking one.
bool IsLocalhostName(std::string_view host) {
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    static constexpr std::string_view kSuffix = ".localhost";
    return SameText(host, "localhost") ||
           (host.size() > kSuffix.size() &&
            SameText(host.substr(host.size() - kSuffix.size()), kSuffix));
}

bool IsLoopbackIPv4(std::string_view host) {
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    // inet_aton reads the same numbers a URL parser does (hex, octal,
    // fewer than four parts) but stops quietly at a space; only those
    // characters go to it.
    if (host.empty())
        return false;
    for (const char c : host)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
              c == 'x' || c == 'X' || c == '.'))
            return false;
    in_addr address{};
    if (::inet_aton(std::string(host).c_str(), &address) == 0)
        return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

bool IsLoopbackIPv6(std::string_view host) {
    if (host.size() < 2 || host.front() != '[' || host.back() != ']')
        return false;
    in6_addr address{};
    return ::inet_pton(AF_INET6, std::string(host.substr(1, host.size() - 2)).c_str(), &address) ==
               1 &&
           IN6_IS_ADDR_LOOPBACK(&address);
}

} // namespace

bool IsPotentiallyTrustworthy(std::string_view scheme, std::string_view host) {
    return SameText(scheme, "https") || SameText(scheme, "wss") || IsLocalhostName(host) ||
           IsLoopbackIPv4(host) || IsLoopbackIPv6(host);
}
