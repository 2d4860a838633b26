/*
 * Checks how AccessOf sorts an answer into one access word from its status, headers, redirects,
 * error and page title, and how CrawlerPrice reads the price line. The records are filled in by
 * hand and go through a single table of cases.
 */
#include "app/compare/answer_access.h"

#include <gtest/gtest.h>

namespace {

// Without a title the record has no page facts at all; with one it counts as HTML, which lets a
// case pose as an interstitial page.
TFetchRecord PageAnswer(int32_t status, std::vector<THeaderPair> headers = {},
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

// The cases fix which sign wins. A challenge header beats the status, even a 200, and its value is
// matched without regard to case or outer spaces, so " Challenge " counts and "block" does not. An
// interstitial title counts on a 403, 429 or 503, but a 200 with that title stays "ok".
TEST(AnswerAccess, EachAnswerGetsItsWord) {
    TFetchRecord followed = PageAnswer(200);
    // The recorded hop decides here: the final status is 200, yet the word is "redirected".
    followed.Redirects.push_back({"http://127.0.0.1/", 301, "HTTP/1.1 301 Moved", "/new"});
    TFetchRecord failed;
    failed.Error = "Read timed out.";
    struct Case {
        const char *name;
        TFetchRecord record;
        const char *access;
    } cases[] = {
        {"a page", PageAnswer(200), "ok"},
        {"not modified is no refusal", PageAnswer(304), "redirected"},
        {"a redirect not followed", PageAnswer(302, {{"Location", "/m/"}}), "redirected"},
        {"a redirect followed", followed, "redirected"},
        {"unauthorised", PageAnswer(401), "blocked"},
        {"forbidden", PageAnswer(403), "blocked"},
        {"unavailable for legal reasons", PageAnswer(451), "blocked"},
        {"forbidden behind an interstitial", PageAnswer(403, {}, "Just a moment..."), "challenged"},
        {"the interstitial's title in another case", PageAnswer(503, {}, "JUST A MOMENT..."),
         "challenged"},
        {"a challenge header on any status", PageAnswer(200, {{"CF-Mitigated", "challenge"}}),
         "challenged"},
        {"a challenge header wins over forbidden",
         PageAnswer(403, {{"cf-mitigated", " Challenge "}}), "challenged"},
        {"a challenge page that is unavailable",
         PageAnswer(503, {{"cf-mitigated", "challenge"}}, "Just a moment..."), "challenged"},
        {"a rate limit behind an interstitial",
         PageAnswer(429, {}, "Attention Required! | Cloudflare"), "challenged"},
        {"AWS WAF's challenge", PageAnswer(202, {{"X-Amzn-Waf-Action", "challenge"}}),
         "challenged"},
        {"AWS WAF's captcha", PageAnswer(405, {{"x-amzn-waf-action", "captcha"}}), "challenged"},
        {"a mitigation that is no challenge", PageAnswer(403, {{"cf-mitigated", "block"}}),
         "blocked"},
        {"an interstitial title on a page that is served", PageAnswer(200, {}, "Just a moment..."),
         "ok"},
        {"payment required", PageAnswer(402, {{"crawler-price", "USD 0.01"}}), "priced"},
        {"too many requests", PageAnswer(429, {{"Retry-After", "60"}}), "rate-limited"},
        {"not found", PageAnswer(404), "error"},
        {"unavailable without a challenge", PageAnswer(503), "error"},
        {"no answer", failed, "failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccessText(AccessOf(c.record)), c.access);
    }
    // The header name is matched in either case, and a 402 without the line gives no price.
    EXPECT_EQ(CrawlerPrice(PageAnswer(402, {{"Crawler-Price", "USD 0.01"}})), "USD 0.01");
    EXPECT_EQ(CrawlerPrice(PageAnswer(402)), std::nullopt);
}
