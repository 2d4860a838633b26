#pragma once
// The Host line's value as browsers and crawlers write it (RFC 9110 7.2):
// the host, and the port only when it is not the scheme's own. The client's
// own lines name every port but 80 ("h:443" for https); a request profile,
// which asks as a browser or crawler asks, uses this.

#include "message/uri.h"

#include <string>

std::string BrowserHostValue(const TIdURI &uri);
