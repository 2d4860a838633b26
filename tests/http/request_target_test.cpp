// The request target as it goes on the request line: exactly the bytes that
// cannot stand there are percent-encoded, nothing is decoded.

#include "http/request_target.h"

#include <gtest/gtest.h>

#include <string>

TEST(RequestTarget, EncodesExactlyTheBytesThatCannotStandThere) {
    struct Case {
        const char *name;
        std::string target;
        std::string sent;
    } cases[] = {
        {"plain", "/dir/page.html?q=1&r=2", "/dir/page.html?q=1&r=2"},
        {"space", "/a b?c d", "/a%20b?c%20d"},
        {"TAB, CR, LF, NUL", std::string("/\t\r\n\0", 5), "/%09%0D%0A%00"},
        {"the last control and DEL", "/\x1f\x7f", "/%1F%7F"},
        {"UTF-8 bytes", "/caf\xc3\xa9", "/caf%C3%A9"},
        {"a lone byte above 0x7F", "/\x80\xff", "/%80%FF"},
        {"quote and angle brackets", "/\"<x>\"", "/%22%3Cx%3E%22"},
        // RFC 3986 2.2 and 2.3, and what servers take as they are.
        {"every other printable byte stays", "/!#$&'()*+,-./:;=?@[\\]^_`{|}~09AZaz",
         "/!#$&'()*+,-./:;=?@[\\]^_`{|}~09AZaz"},
        {"existing escapes stay, never decoded", "/%20%zz%%41%C3%A9", "/%20%zz%%41%C3%A9"},
        {"a lone percent stays", "/100%", "/100%"},
        {"the whole server", "*", "*"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RequestTargetText(c.target), c.sent);
        std::string line = "GET ";
        AppendRequestTarget(line, c.target);
        EXPECT_EQ(line, "GET " + c.sent);
    }
}
