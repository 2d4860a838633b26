/*
 * Writes addresses in one normal form, so that they can be compared as plain strings. AddressText
 * does it for a parsed address and RedirectAddress for a merged one; both end in Address, which
 * keeps their forms alike.
 */
#include "app/inspect/redirect_address.h"

#include "core/text.h"
#include "message/uri.h"
#include "text/string_helpers.h"

namespace {

std::string Address(const std::string &protocol, const std::string &host, const std::string &port,
                    const std::string &path) {
    const std::string scheme = LowerCase(protocol);
    const bool standard =
        (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    return scheme + "://" + LowerCase(host) + (standard || port.empty() ? "" : ":" + port) + path;
}

} // namespace

std::string AddressText(const TIdURI &uri) {
    return Address(uri.Protocol, uri.Host, uri.PortText,
                   uri.DirPart + uri.LeafName + uri.QueryText);
}

std::string RedirectAddress(const TIdURI &current, const std::string &location) {
    const TIdURI target(location);
    const std::string protocol = target.Protocol.empty() ? std::string("http") : target.Protocol;
    const std::string host = target.Host.empty() ? current.Host : target.Host;
    std::string port = target.PortText;
    if (port.empty()) {
        // A current port of 8080 is kept. With 80, 443 or text that is no number, the new scheme
        // decides: from port 80 to an https location gives 443, which Address then leaves out.
        const int32_t number = StrToIntDef(current.PortText, 0);
        if (number == 0 || number == 80 || number == 443)
            port = SameText(protocol, "https") ? "443" : "80";
        else
            port = current.PortText;
    }
    const std::string dir = MergePath(current.DirPart, target.DirPart, '/');
    return Address(protocol, host, port, dir + target.LeafName + target.QueryText);
}
