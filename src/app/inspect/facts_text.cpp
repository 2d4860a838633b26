/*
 * Turns page facts into names and one-line values, and compares them fact by fact. The field is
 * picked by a switch over one enumeration, so a new fact needs a case in the name, value and
 * comparison switches as well as a place in kShownFacts. PageFactsLines walks that table and puts
 * label and value together, while SamePageFact works on the stored fields and not on their text.
 */
#include "app/inspect/facts_text.h"

namespace {

std::string Joined(const std::vector<std::string> &items, std::string_view separator) {
    std::string text;
    for (const std::string &item : items) {
        // The test is on the text so far, not on the position: "" then "a" gives just "a", and a
        // list of empty items gives "", which OneLine shows as "-".
        if (!text.empty())
            text += separator;
        text += item;
    }
    return text;
}

// A value shown on one line: a line break inside it would start a line of
// its own that reads like another fact.
std::string OneLine(std::string text) {
    // CR and LF are replaced one by one, so a CR LF pair becomes two spaces and the length stays
    // the same.
    for (char &c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text.empty() ? "-" : text;
}

} // namespace

std::string_view PageFactName(TPageFact fact) {
    // Words leaves the switch by break, so the return below serves it and also ends the function
    // for a value outside the enumeration. Without a default, a compiler that checks switches can
    // point out a fact that has no case.
    switch (fact) {
    case TPageFact::Charset:
        return "charset";
    case TPageFact::Title:
        return "title";
    case TPageFact::Description:
        return "description";
    case TPageFact::H1:
        return "h1";
    case TPageFact::Robots:
        return "robots";
    case TPageFact::Canonical:
        return "canonical";
    case TPageFact::Hreflang:
        return "hreflang";
    case TPageFact::Refresh:
        return "refresh";
    case TPageFact::OgTitle:
        return "og_title";
    case TPageFact::OgDescription:
        return "og_description";
    case TPageFact::OgImage:
        return "og_image";
    case TPageFact::OgUrl:
        return "og_url";
    case TPageFact::TwitterCard:
        return "twitter_card";
    case TPageFact::TwitterTitle:
        return "twitter_title";
    case TPageFact::Links:
        return "links";
    case TPageFact::NofollowLinks:
        return "nofollow_links";
    case TPageFact::Words:
        break;
    }
    return "words";
}

std::string_view PageFactLabel(TPageFact fact) {
    switch (fact) {
    case TPageFact::OgTitle:
        return "og:title";
    case TPageFact::OgDescription:
        return "og:description";
    case TPageFact::OgImage:
        return "og:image";
    case TPageFact::OgUrl:
        return "og:url";
    case TPageFact::TwitterCard:
        return "twitter:card";
    case TPageFact::TwitterTitle:
        return "twitter:title";
    // A fact without a case here is shown under its JSON name, so only labels that differ are
    // listed.
    default:
        return PageFactName(fact);
    }
}

std::string PageFactValue(const TPageFacts &facts, TPageFact fact) {
    switch (fact) {
    case TPageFact::Charset:
        return OneLine(facts.Charset);
    case TPageFact::Title:
        return OneLine(facts.Title);
    case TPageFact::Description:
        return OneLine(facts.Description);
    case TPageFact::H1:
        return OneLine(Joined(facts.H1, " | "));
    case TPageFact::Robots:
        return OneLine(Joined(facts.Robots, ", "));
    case TPageFact::Canonical:
        return OneLine(facts.Canonical);
    // The braces give pairs its own scope, as C++ does not let the later case labels jump past its
    // initialisation. Lang "en" with Url "/a" and "de" with "/b" give "en=/a, de=/b".
    case TPageFact::Hreflang: {
        std::vector<std::string> pairs;
        for (const THreflang &alternate : facts.Hreflang)
            pairs.push_back(alternate.Lang + "=" + alternate.Url);
        return OneLine(Joined(pairs, ", "));
    }
    case TPageFact::Refresh:
        // No refresh at all is a lone "-"; one without an address keeps its delay in front, as in
        // "5 -".
        if (!facts.Refresh)
            return "-";
        return std::to_string(facts.Refresh->Delay) + " " + OneLine(facts.Refresh->Url);
    case TPageFact::OgTitle:
        return OneLine(facts.OgTitle);
    case TPageFact::OgDescription:
        return OneLine(facts.OgDescription);
    case TPageFact::OgImage:
        return OneLine(facts.OgImage);
    case TPageFact::OgUrl:
        return OneLine(facts.OgUrl);
    case TPageFact::TwitterCard:
        return OneLine(facts.TwitterCard);
    case TPageFact::TwitterTitle:
        return OneLine(facts.TwitterTitle);
    // Counts do not go through OneLine, so a page without links shows "0" and not "-".
    case TPageFact::Links:
        return std::to_string(facts.Links);
    case TPageFact::NofollowLinks:
        return std::to_string(facts.NofollowLinks);
    case TPageFact::Words:
        break;
    }
    return std::to_string(facts.Words);
}

// Values that look alike as text can still differ here: one H1 "a | b" and two H1s "a" and "b" are
// shown the same but compare unequal. The order of list items counts too.
bool SamePageFact(const TPageFacts &a, const TPageFacts &b, TPageFact fact) {
    switch (fact) {
    case TPageFact::Charset:
        return a.Charset == b.Charset;
    case TPageFact::Title:
        return a.Title == b.Title;
    case TPageFact::Description:
        return a.Description == b.Description;
    case TPageFact::H1:
        return a.H1 == b.H1;
    case TPageFact::Robots:
        return a.Robots == b.Robots;
    case TPageFact::Canonical:
        return a.Canonical == b.Canonical;
    case TPageFact::Hreflang:
        return a.Hreflang == b.Hreflang;
    case TPageFact::Refresh:
        return a.Refresh == b.Refresh;
    case TPageFact::OgTitle:
        return a.OgTitle == b.OgTitle;
    case TPageFact::OgDescription:
        return a.OgDescription == b.OgDescription;
    case TPageFact::OgImage:
        return a.OgImage == b.OgImage;
    case TPageFact::OgUrl:
        return a.OgUrl == b.OgUrl;
    case TPageFact::TwitterCard:
        return a.TwitterCard == b.TwitterCard;
    case TPageFact::TwitterTitle:
        return a.TwitterTitle == b.TwitterTitle;
    case TPageFact::Links:
        return a.Links == b.Links;
    case TPageFact::NofollowLinks:
        return a.NofollowLinks == b.NofollowLinks;
    case TPageFact::Words:
        break;
    }
    return a.Words == b.Words;
}

std::vector<std::string> PageFactsLines(const TPageFacts &facts) {
    if (!facts.IsHtml)
        return {"facts: none (no HTML)"};
    std::vector<std::string> lines = {"facts:"};
    // The table decides both which facts appear and their order; a title "Home" becomes "  title:
    // Home".
    for (TPageFact fact : kShownFacts)
        lines.push_back("  " + std::string(PageFactLabel(fact)) + ": " +
                        PageFactValue(facts, fact));
    if (facts.Truncated)
        lines.push_back("  (read from the start of the body only)");
    return lines;
}
