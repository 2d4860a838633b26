#pragma once
// The page facts as text, one value per fact: the `facts:` block of a
// fetch and the fact changes of a comparison show the same values.

#include "page/page_facts.h"

#include <string>
#include <string_view>
#include <vector>

// The facts shown, in the order the block lists them.
enum class TPageFact {
    Charset,
    Title,
    Description,
    H1,
    Robots,
    Canonical,
    Hreflang,
    Refresh,
    OgTitle,
    OgDescription,
    OgImage,
    OgUrl,
    TwitterCard,
    TwitterTitle,
    Links,
    NofollowLinks,
    Words,
};
inline constexpr TPageFact kShownFacts[] = {
    TPageFact::Charset,     TPageFact::Title,
    TPageFact::Description, TPageFact::H1,
    TPageFact::Robots,      TPageFact::Canonical,
    TPageFact::Hreflang,    TPageFact::Refresh,
    TPageFact::OgTitle,     TPageFact::OgDescription,
    TPageFact::OgImage,     TPageFact::OgUrl,
    TPageFact::TwitterCard, TPageFact::TwitterTitle,
    TPageFact::Links,       TPageFact::NofollowLinks,
    TPageFact::Words,
};

// "charset", "title", "description", "h1", "robots", "canonical",
// "hreflang", "refresh", "og_title", "og_description", "og_image",
// "og_url", "twitter_card", "twitter_title", "links", "nofollow_links",
// "words": the JSON field names.
std::string_view PageFactName(TPageFact fact);

// The name a text shows for fact: the JSON name, but the Open Graph and
// Twitter keys as pages write them ("og:title", "twitter:card").
std::string_view PageFactLabel(TPageFact fact);

// One fact's value on one line: a text as it is, a list joined by " | "
// (robots by ", "), hreflang as "lang=URL" joined by ", ", a refresh as
// its delay and address ("5 https://example.com/next"; "0 -" for a reload
// of the page itself), a count in decimal; "-" for an empty value.
std::string PageFactValue(const TPageFacts &facts, TPageFact fact);

// Whether two answers' facts hold the same value of fact.
bool SamePageFact(const TPageFacts &a, const TPageFacts &b, TPageFact fact);

// The `facts:` block: "facts:" and one "  label: value" line per fact, or
// "facts: none (no HTML)" for an answer that is no HTML; a last line says
// when only the start of the body was read.
std::vector<std::string> PageFactsLines(const TPageFacts &facts);
