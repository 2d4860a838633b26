#include "app/inspect/facts_text.h"

namespace {

std::string Joined(const std::vector<std::string> &items, std::string_view separator) {
    std::string text;
    for (const std::string &item : items) {
        if (!text.empty())
            text += separator;
        text += item;
    }
    return text;
}

// A value shown on one line: a line break inside it would start a line of
// its own that reads like another fact.
std::string OneLine(std::string text) {
    for (char &c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text.empty() ? "-" : text;
}

} // namespace

std::string_view PageFactName(TPageFact fact) {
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
    case TPageFact::Links:
        return "links";
    case TPageFact::NofollowLinks:
        return "nofollow_links";
    case TPageFact::Words:
        break;
    }
    return "words";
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
    case TPageFact::Hreflang: {
        std::vector<std::string> pairs;
        for (const THreflang &alternate : facts.Hreflang)
            pairs.push_back(alternate.Lang + "=" + alternate.Url);
        return OneLine(Joined(pairs, ", "));
    }
    case TPageFact::Links:
        return std::to_string(facts.Links);
    case TPageFact::NofollowLinks:
        return std::to_string(facts.NofollowLinks);
    case TPageFact::Words:
        break;
    }
    return std::to_string(facts.Words);
}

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
    for (TPageFact fact : kShownFacts)
        lines.push_back("  " + std::string(PageFactName(fact)) + ": " + PageFactValue(facts, fact));
    if (facts.Truncated)
        lines.push_back("  (read from the start of the body only)");
    return lines;
}
