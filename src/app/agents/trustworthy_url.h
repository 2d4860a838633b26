#pragma once
// Whether a URL is potentially trustworthy in the browsers' sense (W3C
// Secure Contexts): browsers send some request lines only to such URLs.

#include <string_view>

// https (and wss) to any host; any scheme to a loopback host: "localhost" or
// a name ending in ".localhost" (each also with one final dot), an IPv4
// address in 127.0.0.0/8 in any form a URL parser reads as one ("127.1"
// too), or [::1]. scheme and host as a URL holds them (an IPv6 host in its
// brackets); letter case does not matter.
bool IsPotentiallyTrustworthy(std::string_view scheme, std::string_view host);
