#include "app/inspect/facts_text.h"
#include "app/inspect/fetch_record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TPageFacts SocialFacts(const std::string &body) {
    TPageInput input;
    input.Body = body;
    input.ContentType = "text/html";
    input.Url = "https://example.com/dir/page.html";
    return ExtractPageFacts(input);
}

} // namespace

// The refresh and link preview facts as the block shows them, under the
// names pages give them, and as JSON, where an absent one is null.
TEST(FactsText, RefreshAndLinkPreviewLines) {
    const TPageFacts f = SocialFacts(
        "<meta http-equiv=refresh content='5; url=/elsewhere'>"
        "<meta property=og:title content='A  title'><meta property=og:image content=i.png>"
        "<meta name=twitter:card content=summary>");
    const std::vector<std::string> lines = PageFactsLines(f);
    const std::vector<std::string> expected = {
        "  refresh: 5 https://example.com/elsewhere",
        "  og:title: A title",
        "  og:description: -",
        "  og:image: https://example.com/dir/i.png",
        "  og:url: -",
        "  twitter:card: summary",
        "  twitter:title: -",
    };
    const auto from = std::find(lines.begin(), lines.end(), "  hreflang: -");
    ASSERT_NE(from, lines.end());
    EXPECT_EQ(std::vector<std::string>(from + 1, from + 1 + expected.size()), expected);

    const nlohmann::json json = PageFactsJson(f);
    EXPECT_EQ(json["refresh"],
              nlohmann::json({{"delay", 5}, {"url", "https://example.com/elsewhere"}}));
    EXPECT_EQ(json["og_title"], "A title");
    EXPECT_TRUE(json["og_description"].is_null());
    EXPECT_EQ(json["og_image"], "https://example.com/dir/i.png");
    EXPECT_TRUE(json["og_url"].is_null());
    EXPECT_EQ(json["twitter_card"], "summary");
    EXPECT_TRUE(json["twitter_title"].is_null());

    // A reload names no address; no refresh at all is "-" and null.
    const TPageFacts reload = SocialFacts("<meta http-equiv=refresh content=0>");
    EXPECT_EQ(PageFactValue(reload, TPageFact::Refresh), "0 -");
    EXPECT_EQ(PageFactsJson(reload)["refresh"], nlohmann::json({{"delay", 0}, {"url", nullptr}}));
    const TPageFacts none = SocialFacts("<p>text");
    EXPECT_EQ(PageFactValue(none, TPageFact::Refresh), "-");
    EXPECT_TRUE(PageFactsJson(none)["refresh"].is_null());
    EXPECT_FALSE(SamePageFact(reload, none, TPageFact::Refresh));
    EXPECT_FALSE(SamePageFact(f, reload, TPageFact::OgTitle));
    EXPECT_TRUE(SamePageFact(reload, none, TPageFact::OgTitle));
}
