/*
 * Checks how a Link header is split into its values and how a rel value is searched for one
 * relation type. ParseLinkHeader returns targets as they were written, unresolved, together with
 * their rel and hreflang, and ExpectLinks compares such a list with the expected one in order.
 * HasRelationType then works on a rel string alone.
 */
#include "page/link_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Expected {
    std::string Target, Rel, Hreflang;
};

void ExpectLinks(const std::vector<TLinkValue> &links, const std::vector<Expected> &expected) {
    // The loop indexes both lists, so their sizes must agree first. ASSERT leaves only this
    // helper, and the caller goes on with its next case.
    ASSERT_EQ(links.size(), expected.size());
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(links[i].Target, expected[i].Target);
        EXPECT_EQ(links[i].Rel, expected[i].Rel);
        EXPECT_EQ(links[i].Hreflang, expected[i].Hreflang);
    }
}

} // namespace

TEST(LinkHeader, ParsesLinkValues) {
    struct Case {
        const char *name;
        const char *value;
        std::vector<Expected> links;
    } cases[] = {
        // RFC 8288 3.5's examples.
        {"title with a space",
         "<http://example.com/TheBook/chapter2>; rel=\"previous\"; title=\"previous chapter\"",
         {{"http://example.com/TheBook/chapter2", "previous", ""}}},
        {"extension relation",
         "</>; rel=\"http://example.net/foo\"",
         {{"/", "http://example.net/foo", ""}}},
        {"anchor", "</terms>; rel=\"copyright\"; anchor=\"#foo\"", {{"/terms", "copyright", ""}}},
        {"two values",
         "</TheBook/chapter2>; rel=\"previous\"; title*=UTF-8'de'letztes%20Kapitel, "
         "</TheBook/chapter4>; rel=\"next\"; title*=UTF-8'de'n%c3%a4chstes%20Kapitel",
         {{"/TheBook/chapter2", "previous", ""}, {"/TheBook/chapter4", "next", ""}}},
        {"several relation types",
         "<http://example.org/>; rel=\"Start http://example.net/relation/other\"",
         {{"http://example.org/", "start http://example.net/relation/other", ""}}},
        // What pages send for canonical and language alternates.
        {"canonical and alternate",
         "<https://e.org/a>; rel=\"canonical\", <https://e.org/de>; rel=alternate; hreflang=de",
         {{"https://e.org/a", "canonical", ""}, {"https://e.org/de", "alternate", "de"}}},
        {"comma in a quoted parameter",
         "<a>; title=\"x, <y>\"; rel=next, <b>; rel=prev",
         {{"a", "next", ""}, {"b", "prev", ""}}},
        {"comma in the URI",
         "<https://e.org/a,b>; rel=canonical",
         {{"https://e.org/a,b", "canonical", ""}}},
        {"escaped quote", "<a>; title=\"say \\\"hi\\\", then\"; rel=next", {{"a", "next", ""}}},
        {"garbage before a value",
         "garbage; rel=canonical, <https://e.org/x>; rel=canonical",
         {{"https://e.org/x", "canonical", ""}}},
        {"rel twice keeps the first", "<a>; rel=canonical; rel=next", {{"a", "canonical", ""}}},
        {"spaces around =",
         "<a> ; rel = \"canonical\" ; hreflang = en",
         {{"a", "canonical", "en"}}},
        {"no rel", "<a>; type=\"text/html\"", {{"a", "", ""}}},
        {"unclosed URI", "<https://e.org/x; rel=canonical", {}},
        {"empty", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cap of 16 is well above the two links that the longest rows hold, so it plays no
        // part here.
        ExpectLinks(ParseLinkHeader(c.value, 16), c.links);
    }
}

// Links beyond the cap are dropped without failing the parse: three values with a cap of 2 give 2.
TEST(LinkHeader, ReadsAtMostTheCap) {
    EXPECT_EQ(ParseLinkHeader("<a>, <b>, <c>", 2).size(), 2u);
}

// A type has to match a whole word of the list, split at spaces, tabs or line breaks; "canonicals"
// therefore does not hold "canonical".
TEST(LinkHeader, RelationTypesIgnoreCaseAndSpacing) {
    EXPECT_TRUE(HasRelationType("alternate Canonical", "canonical"));
    EXPECT_TRUE(HasRelationType("\tnofollow\n", "nofollow"));
    EXPECT_FALSE(HasRelationType("canonicals", "canonical"));
    EXPECT_FALSE(HasRelationType("no-follow", "nofollow"));
    EXPECT_FALSE(HasRelationType("", "nofollow"));
}
