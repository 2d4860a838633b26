#pragma once
// Addresses of a redirect chain as the client reaches them, so that a
// chain that comes back to where it has been can be stopped before the
// request goes out again.

#include <string>

class TIdURI;

// The address a request goes to: scheme and host in lower case (both are
// case-insensitive), the port unless it is the scheme's own, then path and
// query as written.
std::string AddressText(const TIdURI &uri);

// The address the client goes to when it follows location from current:
// the client's own merge (a relative path against the current directory,
// host and non-standard port kept when the location names none).
std::string RedirectAddress(const TIdURI &current, const std::string &location);
