#pragma once
// What an answer let the agent do: read the page, or be sent elsewhere,
// turned away, put before a challenge, asked to pay, slowed down.

#include "app/inspect/fetch_record.h"

#include <optional>
#include <string>
#include <string_view>

enum class TAccess {
    Ok,          // an answer that is no refusal, no redirect and no error
    Redirected,  // a 3xx answer, or redirects were followed to the answer
    Blocked,     // 401, 403 or 451
    Challenged,  // a bot challenge instead of the page
    Priced,      // 402: the page is for sale to crawlers
    RateLimited, // 429
    Error,       // any other 4xx or 5xx
    Failed,      // no answer
};
// "ok", "redirected", "blocked", "challenged", "priced", "rate-limited",
// "error", "failed".
std::string_view AccessText(TAccess access);

// Whether a bot-management service answered with a challenge instead of the
// page: a "cf-mitigated: challenge" line or AWS WAF's "x-amzn-waf-action" of
// challenge or captcha, on any status; or a 403, 429 or 503 HTML answer whose
// title is a known interstitial's ("Just a moment..."). The comparison and
// the access word both ask this one rule.
bool IsChallengeAnswer(const TFetchRecord &record);
// Whether IsChallengeAnswer reads the answer's page facts (its status is
// one a challenge page comes with): a fetch that puts its facts off reads
// them for such an answer all the same.
bool ChallengeReadsFacts(const TFetchRecord &record);

// The access of an answer. A challenge (IsChallengeAnswer) wins over the
// status's own word, since the page behind it may be open to a browser.
TAccess AccessOf(const TFetchRecord &record);

// The value of the answer's crawler-price line (the price a pay-per-crawl
// answer names); none when it has none.
std::optional<std::string> CrawlerPrice(const TFetchRecord &record);
