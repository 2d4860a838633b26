/*
 * Checks the single spelling to which a path is brought before it is compared with rules, so that
 * two ways of writing one URI get one verdict. Each row normalizes a path and compares the result
 * octet by octet.
 */
#include "robots/robots_path.h"

#include <gtest/gtest.h>

#include <string>

// RFC 9309 2.2.2: unreserved octets decoded, every other escape in upper
// case, octets a URI cannot carry as they are encoded.
TEST(RobotsPath, OneFormForEachURI) {
    struct Case {
        const char *name;
        // Holds a NUL in one row, hence the explicit length of 4 there.
        std::string path;
        // A stray percent is itself escaped: "/%4" has one hex digit after it, so it becomes "%25"
        // followed by the "4".
        const char *normal;
    } cases[] = {
        {"plain", "/foo/bar?baz=quz", "/foo/bar?baz=quz"},
        {"reserved octets stay", "/a:b@c!d&e'f(g)h+i,j;k=l[m]", "/a:b@c!d&e'f(g)h+i,j;k=l[m]"},
        {"UTF-8 encoded", "/foo/bar/\xE3\x83\x84", "/foo/bar/%E3%83%84"},
        {"escapes in upper case", "/foo/bar/%e3%83%84", "/foo/bar/%E3%83%84"},
        {"unreserved decoded", "/foo/bar/%62%61%7A", "/foo/bar/baz"},
        {"tilde, dot, hyphen, underscore, digit decoded", "/%7E%2E%2D%5F%31", "/~.-_1"},
        {"an escaped slash stays escaped", "/a%2fb", "/a%2Fb"},
        {"an escaped percent stays escaped", "/a%25", "/a%25"},
        {"star and dollar are written escaped", "/a*b$", "/a%2Ab%24"},
        {"escaped star stays", "/a%2a", "/a%2A"},
        {"percent without hex digits", "/100%", "/100%25"},
        {"percent with one hex digit", "/%4", "/%254"},
        {"percent with no hex digits", "/%zz", "/%25zz"},
        {"blank and tab", "/a b\t", "/a%20b%09"},
        {"octets a URI cannot carry", "/\"<>\\^`{|}\x7F", "/%22%3C%3E%5C%5E%60%7B%7C%7D%7F"},
        {"NUL", std::string("/a\0b", 4), "/a%00b"},
        {"the fragment is dropped", "/page?x=1#part", "/page?x=1"},
        {"empty is the root", "", "/"},
        {"only a fragment is the root", "#top", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so no octets of an earlier path can carry over into the next result.
        std::string scratch;
        EXPECT_EQ(NormalizeRobotsPath(c.path, scratch), c.normal);
    }
}
