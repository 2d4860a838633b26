/*
 * Checks small text helpers for searching, cutting tokens, judging addresses and merging paths,
 * mostly through tables of inputs and results. FindSub, LastPos and FindInBuffer return positions
 * counted from 1 with 0 for no match, whereas FindInList returns an index counted from 0 with -1
 * for none. Mixing up the two conventions is the main trap when using them together. TakeToken and
 * TakeTokenNoCase also change the string they are given.
 */
#include "text/string_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// An empty search text counts as not found, unlike std::string::find, which would match it at the
// front.
TEST(FindSub, FirstOccurrenceOneBased) {
    struct Case {
        const char *sub;
        std::string text;
        int pos;
    } cases[] = {
        {"b", "abcb", 2},
        {"cb", "abcb", 3},
        {"x", "abc", 0},
        {"", "abc", 0},
        {"abcd", "abc", 0},
        {"a", "", 0},
        {"\r\n", "ab\r\ncd", 3},
        {"c", std::string("a\0c", 3), 3}, // a NUL byte does not end the text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sub);
        EXPECT_EQ(FindSub(c.sub, c.text), c.pos);
    }
}

TEST(TakeToken, CutsTheFrontAndLeavesTheRest) {
    // The token is the text before the first delimiter. With remove, the input loses the token and
    // the delimiter; if the delimiter is absent, the whole input is the token and nothing remains.
    // Ignoring case affects only the search, so the token and the rest keep their letters.
    struct Case {
        const char *name;
        std::string input;
        std::string delimiter;
        bool remove;
        bool caseSensitive;
        const char *token;
        const char *rest;
    } cases[] = {
        {"request line", "GET /index.html HTTP/1.1", " ", true, true, "GET",
         "/index.html HTTP/1.1"},
        {"kept without remove", "GET /index.html HTTP/1.1", " ", false, true, "GET",
         "GET /index.html HTTP/1.1"},
        {"absent delimiter", "GET", " ", true, true, "GET", ""},
        {"absent delimiter kept", "GET", " ", false, true, "GET", "GET"},
        {"two-byte delimiter", "a, b, c", ", ", true, true, "a", "b, c"},
        {"delimiter first", ":x", ":", true, true, "", "x"},
        {"delimiter last", "x:", ":", true, true, "x", ""},
        {"NUL delimiter", std::string("ab\0cd", 5), std::string(1, '\0'), true, true, "ab", "cd"},
        {"case differs", "aXbxc", "x", true, true, "aXb", "c"},
        {"no case", "aXbxc", "x", true, false, "a", "bxc"},
        {"no case keeps letters", "Name; Domain=x", "; DOMAIN=", true, false, "Name", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per row, as TakeToken may cut it; the second check looks at what is left.
        std::string input = c.input;
        EXPECT_EQ(TakeToken(input, c.delimiter, c.remove, c.caseSensitive), c.token);
        EXPECT_EQ(input, c.rest);
    }
    std::string input = "one TWO three";
    EXPECT_EQ(TakeTokenNoCase(input, " two "), "one");
    EXPECT_EQ(input, "three");
}

TEST(LastPos, LastOccurrenceAtOrBeforeTheStart) {
    // The start is a position counted from 1, and -1 means the end of the text. A match must begin
    // at or before it: "/" in "a/b/c" from 3 skips the one at 4 and gives 2. A start of 0 finds
    // nothing, and one past the end is lowered.
    struct Case {
        const char *sub;
        const char *text;
        int start;
        int pos;
    } cases[] = {
        {"/", "a/b/c", -1, 4},    {"/", "a/b/c", 3, 2},   {"/", "a/b/c", 4, 4},
        {"/", "abc", -1, 0},      {"/", "a/b/c", 0, 0},   {"/", "/abc", 1, 1},
        {"/", "a/b/c", 99, 4},    {"bc", "abcbc", -1, 4}, // start is lowered so the whole sub fits
        {"BC", "abcbc", 3, 2},                            // letter case does not matter
        {"abcdef", "abc", -1, 0}, {"", "abc", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " in " + c.text + " from " + std::to_string(c.start));
        EXPECT_EQ(LastPos(c.sub, c.text, c.start), c.pos);
    }
}

// The flag asks for exact letter case. Whole elements are compared, so "ab" does not match "abc".
TEST(FindInList, IndexOfFirstEqualElement) {
    EXPECT_EQ(FindInList("b", {"a", "b", "b"}, true), 1);
    EXPECT_EQ(FindInList("B", {"a", "b"}, true), -1);
    EXPECT_EQ(FindInList("B", {"a", "b"}, false), 1);
    EXPECT_EQ(FindInList("ab", {"a", "abc"}, false), -1);
    EXPECT_EQ(FindInList("a", {}, true), -1);
}

TEST(FindInBuffer, FindsBytesInARawBlock) {
    // The block has no closing NUL, so the size passed in is the only limit on the search.
    const char block[] = {'a', 'b', '\r', '\n', 'c', 'd'};
    EXPECT_EQ(FindInBuffer("\r\n", block, 6), 3);
    EXPECT_EQ(FindInBuffer("cd", block, 6), 5);
    // The match would begin at 5 but needs the sixth byte, which lies outside the size given.
    EXPECT_EQ(FindInBuffer("cd", block, 5), 0); // only the given size is searched
    EXPECT_EQ(FindInBuffer("x", block, 0), 0);
    // With size 0 there is nothing to read, so a null block is accepted.
    EXPECT_EQ(FindInBuffer("x", nullptr, 0), 0);
    EXPECT_EQ(FindInBuffer("", block, 6), 0);
    EXPECT_EQ(FindInBuffer("ab\r\ncdx", block, 6), 0);
    EXPECT_EQ(FindInBuffer("a", block, -1), 0);
}

TEST(Addresses, DottedAddressesAndHostNames) {
    struct Case {
        const char *text;
        bool dotted;
        bool hostName;
    } cases[] = {
        {"192.168.0.1", true, false},
        {" 10.0.0.1 ", true, false},
        {"256.1.1.1", false, true},
        {"1.2.3", false, true},
        {"1.2.3.4.5", true, false},
        {"a.b.c.d", false, true},
        {"1..2.3", false, true},
        {"-1.2.3.4", false, true},
        {"0.0.0.0", true, false},
        {"localhost", false, true},
        {"server.example", false, true},
        {".example", false, false},
        {"", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsDottedAddress(c.text), c.dotted);
        EXPECT_EQ(LooksLikeHostName(c.text), c.hostName);
    }
}

TEST(Addresses, DomainSuffixStartsAtTheFirstDot) {
    // The dot stays in the result. A name without a dot comes back whole, so the result does not
    // always begin with one.
    EXPECT_EQ(DomainSuffix("node.server.example"), ".server.example");
    EXPECT_EQ(DomainSuffix("localhost"), "localhost");
    EXPECT_EQ(DomainSuffix(".example"), ".example");
    EXPECT_EQ(DomainSuffix(""), "");
}

TEST(MergePath, ResolvesRelativePaths) {
    // A relative path is added to the base segment by segment, with a separator supplied if the
    // base lacks one. Each ".." drops the last directory and stops at the root: "/a/b/" with
    // "../../c" goes to "/a/", then "/", then "/c". Empty segments vanish, but "." is kept. A
    // closing separator appears only if the path has one, hence "/a" for "..", while an empty path
    // returns the base unchanged.
    struct Case {
        const char *base;
        const char *path;
        const char *merged;
    } cases[] = {
        {"/dir/", "/x/y", "/x/y"},
        {"/dir/", "/x//../y", "/x//../y"}, // an absolute path is not cleaned
        {"/dir/", "sub/", "/dir/sub/"},
        {"/dir/", "", "/dir/"},
        {"/dir/", "../up/", "/up/"},
        {"/a/b", "c", "/a/b/c"},
        {"/a/", "b//c/", "/a/b/c/"},
        {"/a/", "./b/", "/a/./b/"},
        {"", "a/b", "a/b"},
        {"/", "../x", "/x"},
        {"/", "../../x", "/x"},
        {"/a/b/", "../../c", "/c"},
        {"/a/b/", "..", "/a"},
        {"/a/", "b/", "/a/b/"},
        {"", "", ""},
        {"/", "", "/"},
        // Only a whole ".." segment climbs.
        {"/a/", "..b/c", "/a/..b/c"},
        {"/a/", ".../c", "/a/.../c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        EXPECT_EQ(MergePath(c.base, c.path, '/'), c.merged);
    }
}
