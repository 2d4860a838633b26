#include "page/url_resolution.h"

#include <gtest/gtest.h>

#include <string>

TEST(UrlResolution, Rfc3986Examples) {
    // RFC 3986 5.4.1 and 5.4.2, base "http://a/b/c/d;p?q".
    struct Case {
        const char *reference;
        const char *expected;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        // The compatible reading of a reference with the base's scheme.
        {"http:g", "http://a/b/c/g"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(ResolveReference("http://a/b/c/d;p?q", c.reference), c.expected);
    }
}

TEST(UrlResolution, ReadsAttributesAsBrowsersDo) {
    struct Case {
        const char *name;
        const char *base;
        const char *reference;
        const char *expected;
    } cases[] = {
        {"spaces around", "http://a/b/c", "  /g \n", "http://a/g"},
        {"tab and line break inside", "http://a/b/c", "/x\ty\nz", "http://a/xyz"},
        {"backslashes as slashes", "https://a/b/c", "\\\\host\\x\\y?q\\r", "https://host/x/y?q\\r"},
        {"backslash only for http(s)", "ftp://a/b/c", "x\\y", "ftp://a/b/x\\y"},
        {"scheme lower-cased, host kept", "http://a/", "HTTPS://Example.COM/P",
         "https://Example.COM/P"},
        {"base with empty path", "http://a", "g", "http://a/g"},
        {"base with port and query", "https://a:8443/p/q?x=1", "r?y=2", "https://a:8443/p/r?y=2"},
        {"network-path keeps the base scheme", "https://a/b", "//cdn.example/x.css",
         "https://cdn.example/x.css"},
        {"no absolute base", "", "x/y", "x/y"},
        {"a scheme with invalid characters is a path", "http://a/b/", "a b:c", "http://a/b/a b:c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveReference(c.base, c.reference), c.expected);
    }
}

TEST(UrlResolution, RemovesDotSegments) {
    // RFC 3986 5.2.4's own walk-throughs.
    EXPECT_EQ(RemoveDotSegments("/a/b/c/./../../g"), "/a/g");
    EXPECT_EQ(RemoveDotSegments("mid/content=5/../6"), "mid/6");
}
