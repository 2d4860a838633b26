#include "app/compare/answer_access.h"

#include <gtest/gtest.h>

namespace {

TFetchRecord Answer(int32_t status, std::vector<THeaderPair> headers = {},
                    const char *title = nullptr) {
    TFetchRecord record;
    record.Status = status;
    record.Headers = std::move(headers);
    if (title != nullptr) {
        record.Facts = TPageFacts{};
        record.Facts->IsHtml = true;
        record.Facts->Title = title;
    }
    return record;
}

} // namespace

TEST(AnswerAccess, EachAnswerGetsItsWord) {
    TFetchRecord followed = Answer(200);
    followed.Redirects.push_back({"http://127.0.0.1/", 301, "HTTP/1.1 301 Moved", "/new"});
    TFetchRecord failed;
    failed.Error = "Read timed out.";
    struct Case {
        const char *name;
        TFetchRecord record;
        const char *access;
    } cases[] = {
        {"a page", Answer(200), "ok"},
        {"not modified is no refusal", Answer(304), "redirected"},
        {"a redirect not followed", Answer(302, {{"Location", "/m/"}}), "redirected"},
        {"a redirect followed", followed, "redirected"},
        {"unauthorised", Answer(401), "blocked"},
        {"forbidden", Answer(403), "blocked"},
        {"unavailable for legal reasons", Answer(451), "blocked"},
        {"forbidden behind an interstitial", Answer(403, {}, "Just a moment..."), "challenged"},
        {"the interstitial's title in another case", Answer(503, {}, "JUST A MOMENT..."),
         "challenged"},
        {"a challenge header on any status", Answer(200, {{"CF-Mitigated", "challenge"}}),
         "challenged"},
        {"a challenge header wins over forbidden", Answer(403, {{"cf-mitigated", " Challenge "}}),
         "challenged"},
        {"a challenge page that is unavailable",
         Answer(503, {{"cf-mitigated", "challenge"}}, "Just a moment..."), "challenged"},
        {"a rate limit behind an interstitial", Answer(429, {}, "Attention Required! | Cloudflare"),
         "challenged"},
        {"AWS WAF's challenge", Answer(202, {{"X-Amzn-Waf-Action", "challenge"}}), "challenged"},
        {"AWS WAF's captcha", Answer(405, {{"x-amzn-waf-action", "captcha"}}), "challenged"},
        {"a mitigation that is no challenge", Answer(403, {{"cf-mitigated", "block"}}), "blocked"},
        {"an interstitial title on a page that is served", Answer(200, {}, "Just a moment..."),
         "ok"},
        {"payment required", Answer(402, {{"crawler-price", "USD 0.01"}}), "priced"},
        {"too many requests", Answer(429, {{"Retry-After", "60"}}), "rate-limited"},
        {"not found", Answer(404), "error"},
        {"unavailable without a challenge", Answer(503), "error"},
        {"no answer", failed, "failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccessText(AccessOf(c.record)), c.access);
    }
    EXPECT_EQ(CrawlerPrice(Answer(402, {{"Crawler-Price", "USD 0.01"}})), "USD 0.01");
    EXPECT_EQ(CrawlerPrice(Answer(402)), std::nullopt);
}
