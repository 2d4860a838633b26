// The Host line a request profile sends: the port only when it is not the
// scheme's own, as browsers and crawlers write it.

#include "http/host_line.h"

#include <gtest/gtest.h>

TEST(HostLine, NamesThePortOnlyWhenItIsNotTheSchemesOwn) {
    struct Case {
        const char *protocol;
        const char *host;
        const char *port;
        const char *value;
    } cases[] = {
        {"http", "example.com", "80", "example.com"},
        {"https", "example.com", "443", "example.com"},
        {"HTTPS", "example.com", "443", "example.com"},
        {"http", "example.com", "443", "example.com:443"},
        {"https", "example.com", "80", "example.com:80"},
        {"https", "example.com", "8443", "example.com:8443"},
        {"http", "127.0.0.1", "8080", "127.0.0.1:8080"},
        {"https", "[::1]", "443", "[::1]"},
        {"https", "[::1]", "4443", "[::1]:4443"},
        {"http", "example.com", "", "example.com"},
    };
    for (const Case &c : cases) {
        TIdURI uri;
        uri.Protocol = c.protocol;
        uri.Host = c.host;
        uri.PortText = c.port;
        EXPECT_EQ(BrowserHostValue(uri), c.value) << c.protocol << "://" << c.host << ":" << c.port;
    }
}
