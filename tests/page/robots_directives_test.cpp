/*
 * Checks how robots directives are cleaned into a list and how an X-Robots-Tag line is matched to
 * a crawler. AppendRobotsDirectives splits on commas and adds to the caller's vector, which
 * SortDirectives then orders in place. RobotsTagApplies decides from a line and a crawler token,
 * handing back the directive text still untrimmed.
 */
#include "page/robots_directives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RobotsDirectives, Normalises) {
    std::vector<std::string> d;
    AppendRobotsDirectives(
        " NoIndex ,  NOFOLLOW,, max-snippet : 20 ,Max-Image-Preview:LARGE, noindex,"
        "unavailable_after:  25 Jun 2010 15:00:00 PST",
        d);
    // The repeated noindex and the empty item between two commas leave no entry, and the date
    // keeps its inner spaces and colons.
    EXPECT_EQ(d, (std::vector<std::string>{"noindex", "nofollow", "max-snippet:20",
                                           "max-image-preview:large",
                                           "unavailable_after:25 jun 2010 15:00:00 pst"}));
    SortDirectives(d);
    EXPECT_EQ(d.front(), "max-image-preview:large");
}

TEST(RobotsDirectives, KeepsWithinCaps) {
    std::vector<std::string> d;
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "d" + std::to_string(i) + ",";
    // The hundred items are all distinct, so only the cap can shorten the list, not the removal of
    // duplicates.
    AppendRobotsDirectives(many, d);
    EXPECT_EQ(d.size(), kMaxRobotsDirectives);
    d.clear();
    // An overlong directive is cut to the limit rather than dropped.
    AppendRobotsDirectives(std::string(500, 'x'), d);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].size(), kMaxDirectiveBytes);
}

TEST(RobotsDirectives, XRobotsTagLinesApplyToTheirCrawler) {
    struct Case {
        const char *value;
        const char *token;
        bool applies;
        const char *directives; // when it applies
    } cases[] = {
        {"noindex, nofollow", "Googlebot", true, "noindex, nofollow"},
        {"noindex", "", true, "noindex"},
        {"GPTBot: noindex", "GPTBot", true, " noindex"},
        {"gptbot: noindex", "GPTBot", true, " noindex"},
        {"GPTBot: noindex", "Googlebot", false, ""},
        {"GPTBot: noindex", "", false, ""},
        {"googlebot: unavailable_after: 25 Jun 2010 15:00:00 PST", "Googlebot", true,
         " unavailable_after: 25 Jun 2010 15:00:00 PST"},
        // A directive with a value is no crawler name.
        {"unavailable_after: 25 Jun 2010 15:00:00 PST", "Googlebot", true,
         "unavailable_after: 25 Jun 2010 15:00:00 PST"},
        {"max-snippet: 20", "Bingbot", true, "max-snippet: 20"},
        {"noindex, max-snippet: 20", "Bingbot", true, "noindex, max-snippet: 20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.token);
        std::string_view directives;
        EXPECT_EQ(RobotsTagApplies(c.value, c.token, directives), c.applies);
        // The output is compared only on a match, so its content after false is left open.
        if (c.applies) {
            EXPECT_EQ(directives, c.directives);
        }
    }
}
