#include "app/inspect/redirect_address.h"

#include "message/uri.h"

#include <gtest/gtest.h>

// The address a Location leads to, as the client itself would merge it.
TEST(RedirectAddress, MergesLikeTheClient) {
    struct Case {
        const char *current;
        const char *location;
        const char *address;
    } cases[] = {
        {"http://h:8080/a/b?q", "c", "http://h:8080/a/c"},
        {"http://h:8080/a/b", "/x?y=1", "http://h:8080/x?y=1"},
        {"http://h:8080/a/b", "../up", "http://h:8080/up"},
        {"http://H/a", "http://Other:81/", "http://other:81/"},
        {"http://h/a", "https://h/a", "https://h/a"},
        {"http://h:80/a", "http://h:80/b", "http://h/b"},
        // A location without a port keeps a non-standard one.
        {"http://h:9000/a", "http://g/b", "http://g:9000/b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.current) + " + " + c.location);
        TIdURI current(c.current);
        if (current.PortText.empty())
            current.PortText = "80";
        EXPECT_EQ(RedirectAddress(current, c.location), c.address);
    }
}

TEST(RedirectAddress, AddressTextNamesOnlyAnUnusualPort) {
    TIdURI plain("HTTP://Example.COM:80/p?q");
    EXPECT_EQ(AddressText(plain), "http://example.com/p?q");
    TIdURI other("http://127.0.0.1:8080/");
    EXPECT_EQ(AddressText(other), "http://127.0.0.1:8080/");
}
