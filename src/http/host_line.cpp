/*
 * Compares the port text with the scheme's default to decide whether the Host value carries a
 * port.
 */
#include "http/host_line.h"

#include "core/text.h"

namespace {

bool IsSchemePort(const TIdURI &uri) {
    // Otherwise an empty port would leave a bare colon, "h:".
    if (uri.PortText.empty())
        return true;
    return (SameText(uri.Protocol, "http") && uri.PortText == "80") ||
           (SameText(uri.Protocol, "https") && uri.PortText == "443");
}

} // namespace

std::string BrowserHostValue(const TIdURI &uri) {
    return IsSchemePort(uri) ? uri.Host : uri.Host + ":" + uri.PortText;
}
