/*
 * Checks one rule pattern at a time, apart from groups and tokens: whether it matches a path, and
 * how much it weighs against other patterns. Paths go through the same normalization as in the
 * path tests before they reach the matcher, while patterns are handed over raw and brought to that
 * form by the pattern itself. The weight is the length by which the longest match is chosen among
 * rules.
 */
#include "robots/robots_path.h"
#include "robots/robots_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Normalizes the path first, because the matcher compares it with an already normalized pattern; a
// raw "%62" would not equal "b". The scratch string stays alive until the match is done.
bool Matches(const char *pattern, const std::string &path) {
    std::string scratch;
    return TRobotsPattern(pattern).Matches(NormalizeRobotsPath(path, scratch));
}
} // namespace

// The examples of RFC 9309 2.2.2 and 2.2.3, and the path examples crawler
// documentation gives for each kind of pattern.
TEST(RobotsPattern, MatchesFromTheFirstOctet) {
    struct Case {
        const char *pattern;
        const char *path;
        bool matches;
    } cases[] = {
        {"/", "/", true},
        {"/", "/any/thing", true},
        {"/*", "/", true},
        {"/*", "/x", true},
        {"/$", "/", true},
        {"/$", "/page.htm", false},
        {"/fish", "/fish", true},
        {"/fish", "/fish.html", true},
        {"/fish", "/fish/salmon.html", true},
        {"/fish", "/fishheads", true},
        {"/fish", "/fishheads/yummy.html", true},
        {"/fish", "/fish.php?id=anything", true},
        {"/fish", "/Fish.asp", false},
        {"/fish", "/catfish", false},
        {"/fish", "/?id=fish", false},
        {"/fish", "/desert/fish", false},
        {"/fish*", "/fish", true},
        {"/fish*", "/fishheads/yummy.html", true},
        {"/fish*", "/Fish.asp", false},
        {"/fish*", "/catfish", false},
        {"/fish/", "/fish/", true},
        {"/fish/", "/fish/?id=anything", true},
        {"/fish/", "/fish/salmon.htm", true},
        {"/fish/", "/fish", false},
        {"/fish/", "/fish.html", false},
        {"/fish/", "/animals/fish/", false},
        {"/fish/", "/Fish/Salmon.asp", false},
        {"/*.php", "/index.php", true},
        {"/*.php", "/folder/filename.php", true},
        {"/*.php", "/folder/filename.php?parameters", true},
        {"/*.php", "/folder/any.php.file.html", true},
        {"/*.php", "/filename.php/", true},
        {"/*.php", "/", false},
        {"/*.php", "/windows.PHP", false},
        {"/*.php$", "/filename.php", true},
        {"/*.php$", "/folder/filename.php", true},
        {"/*.php$", "/filename.php?parameters", false},
        {"/*.php$", "/filename.php/", false},
        {"/*.php$", "/filename.php5", false},
        {"/*.php$", "/windows.PHP", false},
        {"/fish*.php", "/fish.php", true},
        {"/fish*.php", "/fishheads/catfish.php?parameters", true},
        {"/fish*.php", "/Fish.PHP", false},
        {"/this/path/exactly$", "/this/path/exactly", true},
        {"/this/path/exactly$", "/this/path/exactly/not", false},
        {"/this/*/exactly", "/this/a/b/exactly", true},
        {"/this/*/exactly", "/this/exactly", false},
        {"*.gif$", "/a/b.gif", true},
        {"*.gif$", "/a/b.gif?x", false},
        {"/x/", "/X/", false},
        // A pattern that does not start with "/" or "*" cannot match a path.
        {"fish", "/fish", false},
        // Wildcards take no octets of the next piece: each piece must fit
        // after the one before it.
        {"/*ab*ab$", "/ab", false},
        {"/*ab*ab$", "/abab", true},
        {"/*ab*ab$", "/aab", false},
        {"/*aba$", "/ababa", true},
        {"/**x", "/x", true},
        {"*", "/anything", true},
        {"*$", "/anything", true},
        {"$", "/", false},
        {"/a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         false},
        {"/a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
         true},
        // RFC 9309 2.2.3: an escaped "*" or "$" is the octet itself.
        {"/path/file-with-a-%2A.html", "/path/file-with-a-*.html", true},
        {"/path/file-with-a-%2A.html", "/path/file-with-a-b.html", false},
        {"/path/foo-%24", "/path/foo-$", true},
        {"/a$b", "/a$b", true},
        {"/a$b", "/a", false},
        // RFC 9309 2.2.2: both sides compared in one encoding.
        {"/foo/bar?baz=quz", "/foo/bar?baz=quz", true},
        {"/foo/bar/\xE3\x83\x84", "/foo/bar/%E3%83%84", true},
        {"/foo/bar/\xE3\x83\x84", "/foo/bar/\xE3\x83\x84", true},
        {"/foo/bar/%E3%83%84", "/foo/bar/\xE3\x83\x84", true},
        {"/foo/bar/%e3%83%84", "/foo/bar/%E3%83%84", true},
        {"/foo/bar/%62%61%7A", "/foo/bar/baz", true},
        {"/foo/bar/baz", "/foo/bar/%62%61%7A", true},
        {"/%7Euser", "/~user", true},
        {"/a%2Fb", "/a/b", false},
        {"/a/b", "/a%2Fb", false},
        {"/a b", "/a%20b", true},
        {"/100%", "/100%25", true},
        {"", "/", false},
    };
    for (const Case &c : cases) {
        // The rows have no names, so the pattern and the path together identify a failing one.
        SCOPED_TRACE(std::string(c.pattern) + " against " + c.path);
        EXPECT_EQ(Matches(c.pattern, c.path), c.matches);
    }
}

// Weight is counted after normalization, so spelling does not change which rule wins: "/%62" is 4
// octets as written but weighs 2, as "/b" does. The three raw octets after the slash in the last
// row become three escapes of 3 octets each, giving 1 + 9 = 10. A star and the end mark add one
// each, which makes "/$" heavier than "/".
TEST(RobotsPattern, SpecificityCountsNormalisedOctets) {
    struct Case {
        const char *pattern;
        size_t specificity;
    } cases[] = {
        {"", 0},
        {"/", 1},
        {"/$", 2},
        {"/*.htm", 6},
        {"/page", 5},
        {"/%62", 2},
        {"/\xE3\x83\x84", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(TRobotsPattern(c.pattern).Specificity(), c.specificity);
    }
}
