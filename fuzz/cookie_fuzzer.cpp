// Set-Cookie values of any bytes: parse into each record class, ask whether
// the host may set them, file them in a manager, then compose a Cookie line
// and purge. Only the system's own exceptions may leave: a port item that is
// no integer raises the conversion error by design.
#include "cookies/cookie.h"
#include "cookies/cookie_manager.h"
#include "core/exception.h"
#include "message/uri.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string host = "www.example.test";
    auto parse = [&](TIdNetscapeCookie &cookie) {
        try {
            cookie.ParseHeaderValue(text);
        } catch (const Exception &) {
        }
        (void)cookie.AcceptsHost(host);
    };
    TIdNetscapeCookie plain;
    parse(plain);
    TIdCookieRFC2109 v1;
    parse(v1);
    TIdCookieRFC2965 v2;
    parse(v2);
    TIdCookieManager manager;
    // Several cookies from one input: split at NUL so one input files many.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string value = text.substr(start, end - start);
        try {
            manager.AddSetCookie(value, host);
            manager.AddSetCookie2(value, host);
        } catch (const Exception &) {
        }
        start = end + 1;
    }
    TIdURI uri("http://www.example.test/a/b/c?q");
    (void)manager.CookieHeaderFor(uri, false);
    (void)manager.CookieHeaderFor(uri, true);
    manager.PurgeExpired();
    return 0;
}
