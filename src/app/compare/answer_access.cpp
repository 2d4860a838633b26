/*
 * Sorts a fetched answer into one access word by its error, status, header lines, page title and
 * redirects. AccessOf rules out a failed fetch, then asks IsChallengeAnswer, and only then reads
 * the status by itself. Nothing is stored between calls, but the title test sees only page facts
 * that were read into the record beforehand.
 */
#include "app/compare/answer_access.h"

#include "core/text.h"

#include <array>

namespace {

// Titles that bot-challenge interstitials show while a script checks the
// browser, in ASCII lower case; a title starting with one is a challenge.
constexpr std::array<std::string_view, 4> kChallengeTitles = {
    "just a moment...",
    "attention required!",
    "checking your browser",
    "please wait while we verify",
};

// The first line of the name wins and later duplicates are ignored; an empty value still counts as
// present.
std::optional<std::string> HeaderValue(const TFetchRecord &record, std::string_view name) {
    for (const THeaderPair &line : record.Headers)
        if (SameText(line.first, name))
            return line.second;
    return std::nullopt;
}

// A bot-management service's own line saying that it challenged the request.
bool ChallengeLine(const THeaderPair &line) {
    const std::string_view value = TrimView(line.second);
    if (SameText(line.first, "cf-mitigated"))
        return SameText(value, "challenge");
    if (SameText(line.first, "x-amzn-waf-action"))
        return SameText(value, "challenge") || SameText(value, "captcha");
    return false;
}

bool ChallengeTitle(const TFetchRecord &record) {
    // Without HTML facts there is no title to judge, so only a header line can show a challenge.
    if (!record.Facts || !record.Facts->IsHtml)
        return false;
    const std::string title = LowerCase(record.Facts->Title);
    for (std::string_view known : kChallengeTitles)
        if (title.starts_with(known))
            return true;
    return false;
}

} // namespace

bool IsChallengeAnswer(const TFetchRecord &record) {
    for (const THeaderPair &line : record.Headers)
        if (ChallengeLine(line))
            return true;
    // The status test keeps an ordinary 200 page titled "Just a moment..." from counting as a
    // challenge.
    return ChallengeReadsFacts(record) && ChallengeTitle(record);
}

bool ChallengeReadsFacts(const TFetchRecord &record) {
    if (!record.Status)
        return false;
    const int32_t status = *record.Status;
    return status == 403 || status == 429 || status == 503;
}

std::string_view AccessText(TAccess access) {
    switch (access) {
    case TAccess::Ok:
        return "ok";
    case TAccess::Redirected:
        return "redirected";
    case TAccess::Blocked:
        return "blocked";
    case TAccess::Challenged:
        return "challenged";
    case TAccess::Priced:
        return "priced";
    case TAccess::RateLimited:
        return "rate-limited";
    case TAccess::Error:
        return "error";
    case TAccess::Failed:
        break;
    }
    return "failed";
}

TAccess AccessOf(const TFetchRecord &record) {
    // An error outweighs a status that did arrive, and past this line Status holds a value.
    if (record.Error || !record.Status)
        return TAccess::Failed;
    if (IsChallengeAnswer(record))
        return TAccess::Challenged;
    const int32_t status = *record.Status;
    if (status == 402)
        return TAccess::Priced;
    if (status == 401 || status == 403 || status == 451)
        return TAccess::Blocked;
    if (status == 429)
        return TAccess::RateLimited;
    if (status >= 400)
        return TAccess::Error;
    // Errors are gone by now: a 404 reached through a redirect is Error, a 200 reached the same
    // way is Redirected.
    if ((status >= 300 && status < 400) || !record.Redirects.empty())
        return TAccess::Redirected;
    return TAccess::Ok;
}

std::optional<std::string> CrawlerPrice(const TFetchRecord &record) {
    return HeaderValue(record, "crawler-price");
}
