/*
 * Turns one walk over an HTML tree into raw facts: title, headings, links, meta values, robots
 * directives and the stream of visible words. Each element's name and namespace map to role bits;
 * ElementStart raises counters by those bits and ElementEnd lowers them by the same bits, so the
 * two calls must come in balanced pairs, in document order. Text reads the counters to choose
 * whether its bytes reach the title, the words and the open h1 entries. Single-valued facts keep
 * their first usable declaration, while robots directives and alternates accumulate.
 */
#include "page/facts_collector.h"

#include "core/text.h"
#include "page/encoding_sniffing.h"
#include "page/link_header.h"
#include "page/meta_refresh.h"
#include "page/page_facts.h"
#include "page/robots_directives.h"

#include <string>
#include <unordered_map>

namespace {

// What an element is to the facts.
enum TRole : uint8_t {
    kBlock = 1,   // its edges separate words (a block box, a table cell, a line break)
    kHidden = 2,  // its text is not shown
    kOutside = 4, // its content is not in the document a browser builds
    kHead = 8,
    kTitle = 16,
    kSpecial = 32, // meta, link, base, a or h1: looked at further
};

// Returns 0 for a name not in the table, which makes the element inline and shown. The match is
// exact, so name must be in lower case; the keys are views of string literals and stay valid for
// the static map.
uint8_t HtmlRole(std::string_view name) {
    static const std::unordered_map<std::string_view, uint8_t> roles = [] {
        std::unordered_map<std::string_view, uint8_t> r;
        for (const char *n :
             {"address",   "article",  "aside",    "blockquote", "body",       "br",     "caption",
              "center",    "col",      "colgroup", "dd",         "details",    "dialog", "dir",
              "div",       "dl",       "dt",       "fieldset",   "figcaption", "figure", "footer",
              "form",      "frameset", "h2",       "h3",         "h4",         "h5",     "h6",
              "header",    "hgroup",   "hr",       "html",       "legend",     "li",     "listing",
              "main",      "menu",     "nav",      "ol",         "optgroup",   "option", "p",
              "plaintext", "pre",      "search",   "section",    "summary",    "table",  "tbody",
              "td",        "tfoot",    "th",       "thead",      "tr",         "ul",     "xmp"})
            r[n] = kBlock;
        // Shown by no browser (their default style is display: none, or
        // their content is raw text that is never rendered).
        for (const char *n : {"script", "style", "iframe", "noembed", "noframes", "datalist", "rp",
                              "area", "param"})
            r[n] = kHidden | kBlock;
        // Scripting is on in browsers: noscript content is raw text.
        r["noscript"] = kHidden | kOutside | kBlock;
        r["template"] = kHidden | kOutside | kBlock;
        r["head"] = kHidden | kHead | kBlock;
        r["title"] = kHidden | kTitle | kBlock;
        r["h1"] = kBlock | kSpecial;
        for (const char *n : {"meta", "link", "base", "a"})
            r[n] = kSpecial;
        return r;
    }();
    const auto it = roles.find(name);
    return it == roles.end() ? 0 : it->second;
}

// In SVG and MathML only these hide their text.
uint8_t ForeignRole(std::string_view name) {
    // No kBlock or kTitle here: an SVG title hides its text but neither breaks a word nor becomes
    // the page's title.
    if (name == "script" || name == "style" || name == "title" || name == "desc" ||
        name == "metadata")
        return kHidden;
    return 0;
}

std::string_view TrimAsciiWhitespace(std::string_view text) {
    auto ws = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
    while (!text.empty() && ws(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ws(text.back()))
        text.remove_suffix(1);
    return text;
}

// The meta keys of the social values, and which of them are addresses.
struct TSocialKey {
    std::string_view Key;
    TSocialMeta Meta;
    bool Url;
};
constexpr TSocialKey kSocialKeys[] = {
    {"og:title", kOgTitle, false},         {"og:description", kOgDescription, false},
    {"og:image", kOgImage, true},          {"og:url", kOgUrl, true},
    {"twitter:card", kTwitterCard, false}, {"twitter:title", kTwitterTitle, false},
};

uint8_t RoleOf(const THtmlElement &element) {
    return element.Namespace() == THtmlNamespace::Html ? HtmlRole(element.Name())
                                                       : ForeignRole(element.Name());
}

} // namespace

std::string CutAtCharacter(std::string_view text, size_t cap) {
    if (text.size() <= cap)
        return std::string(text);
    // text[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut would split a character, so it moves back. With cap 2, "aé" (61 C3 A9) first tries 2,
    // finds A9, moves to 1, finds C3 and returns "a".
    size_t cut = cap;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut));
}

// Whitespace is only remembered, then written as one space before the next other byte, so a run
// split over two calls still collapses and a trailing one is not stored. "a " then " b" gives "a
// b".
void TCollapsedText::Append(std::string_view text) {
    for (const char c : text) {
        if (FFull)
            return;
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
            FPendingSpace = !FText.empty();
            continue;
        }
        if (FPendingSpace) {
            FText += ' ';
            FPendingSpace = false;
        }
        FText += c;
        // Only a byte beyond the cap proves the text too long; one of exactly FCap bytes stays
        // whole. With cap 4, "abc é" grows to "abc " plus C3, is cut to "abc " and then loses the
        // space.
        if (FText.size() > FCap) {
            FText = CutAtCharacter(FText, FCap);
            while (!FText.empty() && FText.back() == ' ')
                FText.pop_back();
            FFull = true;
        }
    }
}

TFactsCollector::TFactsCollector(std::string_view token, std::span<const std::string> others)
    : Title(kMaxFactTextBytes), Description(kMaxFactTextBytes), OtherRobots(others.size()),
      FToken(token), FOthers(others) {}

void TFactsCollector::ElementStart(const THtmlElement &element) {
    // Raised first, so that FTitleDepth records the title's own depth, the value FDepth has when
    // its text arrives.
    ++FDepth;
    const uint8_t role = RoleOf(element);
    if (role == 0)
        return;
    if (FOutside == 0 && element.Namespace() == THtmlNamespace::Html)
        StartHtml(element, role);
    // Comes before FHidden and FOutside rise: Boundary does nothing inside hidden content, yet the
    // edge of a script or template still parts the words around it.
    if (role & kBlock)
        Boundary();
    if (role & kOutside)
        ++FOutside;
    if (role & kHidden)
        ++FHidden;
    if (role & kHead)
        ++FInHead;
}

void TFactsCollector::StartHtml(const THtmlElement &element, uint8_t role) {
    if ((role & kTitle) && !TitleFound) {
        TitleFound = true;
        FTitleDepth = FDepth;
        return;
    }
    if (!(role & kSpecial))
        return;
    const std::string_view name = element.Name();
    if (name == "a") {
        if (element.Attribute("href")) {
            ++Links;
            if (const auto rel = element.Attribute("rel"); rel && HasRelationType(*rel, "nofollow"))
                ++NofollowLinks;
        }
    } else if (name == "h1") {
        // Past kMaxH1 an h1 still pushes false, so that its end pops its own mark and not that of
        // an h1 around it. FCollecting holds indexes, not pointers, since H1 may reallocate as it
        // grows.
        const bool kept = H1.size() < kMaxH1;
        FOpenH1.push_back(kept);
        if (kept) {
            FCollecting.push_back(H1.size());
            H1.emplace_back(kMaxFactTextBytes);
        }
    } else if (name == "meta") {
        Meta(element);
    } else if (name == "link") {
        if (FInHead > 0)
            Link(element);
    } else if (name == "base") {
        if (const auto href = element.Attribute("href"); href && !BaseFound) {
            BaseFound = true;
            BaseHref = CutAtCharacter(*href, kMaxFactUrlBytes);
        }
    }
}

void TFactsCollector::Meta(const THtmlElement &element) {
    // The first meta that names an encoding is the one the tree builder
    // would act on ("change the encoding").
    if (!FMetaCharsetSeen) {
        const TCharset *declared = nullptr;
        if (const auto charset = element.Attribute("charset"))
            declared = CharsetForLabel(*charset);
        if (declared == nullptr) {
            const auto equiv = element.Attribute("http-equiv");
            const auto content = element.Attribute("content");
            if (equiv && content && SameText(TrimAsciiWhitespace(*equiv), "content-type"))
                declared = CharsetFromMetaContent(*content);
        }
        if (declared != nullptr) {
            FMetaCharsetSeen = true;
            MetaCharset = declared;
        }
    }
    const auto content = element.Attribute("content");
    if (!content)
        return;
    // The http-equiv keyword is an enumerated attribute: matched whole,
    // ignoring ASCII case only. The document acts on the first refresh
    // that reads as one and on none after it.
    if (const auto equiv = element.Attribute("http-equiv");
        equiv && !RefreshFound && SameText(*equiv, "refresh")) {
        // Content that does not parse leaves RefreshFound false, so a later refresh can still
        // count.
        if (const auto refresh = ParseRefresh(*content)) {
            RefreshFound = true;
            RefreshDelay = refresh->Delay;
            RefreshHasUrl = refresh->HasUrl;
            RefreshUrl = CutAtCharacter(refresh->Url, kMaxFactUrlBytes);
            RefreshAfterBase = BaseFound;
        }
    }
    // Open Graph names its keys in property and Twitter in name, but pages
    // mix the two and the readers of both accept either.
    if (const auto property = element.Attribute("property"))
        SocialMeta(TrimAsciiWhitespace(*property), *content);
    const auto name = element.Attribute("name");
    if (!name)
        return;
    const std::string_view n = TrimAsciiWhitespace(*name);
    SocialMeta(n, *content);
    if (SameText(n, "description")) {
        if (!DescriptionFound) {
            DescriptionFound = true;
            Description.Append(*content);
        }
    } else {
        const bool all = SameText(n, "robots");
        // The generic name applies to this crawler and to each of the others. An empty token is
        // excluded because it would otherwise match a meta with an empty name.
        if (all || (!FToken.empty() && SameText(n, FToken)))
            AppendRobotsDirectives(*content, Robots);
        for (size_t i = 0; i < FOthers.size(); ++i)
            if (all || (!FOthers[i].empty() && SameText(n, FOthers[i])))
                AppendRobotsDirectives(*content, OtherRobots[i]);
    }
}

void TFactsCollector::SocialMeta(std::string_view key, std::string_view content) {
    for (const TSocialKey &entry : kSocialKeys) {
        if (!SameText(key, entry.Key))
            continue;
        std::optional<std::string> &value = Social[entry.Meta];
        // An empty first value counts as set, since the optional is engaged, and blocks later
        // ones.
        if (value)
            return;
        if (entry.Url) {
            value = CutAtCharacter(content, kMaxFactUrlBytes);
        } else {
            TCollapsedText text(kMaxFactTextBytes);
            text.Append(content);
            value = text.Text();
        }
        return;
    }
}

void TFactsCollector::Link(const THtmlElement &element) {
    const auto rel = element.Attribute("rel");
    const auto href = element.Attribute("href");
    if (!rel || !href)
        return;
    if (!CanonicalFound && HasRelationType(*rel, "canonical")) {
        CanonicalFound = true;
        CanonicalHref = CutAtCharacter(*href, kMaxFactUrlBytes);
    }
    if (Alternates.size() < kMaxHreflang && HasRelationType(*rel, "alternate")) {
        const auto lang = element.Attribute("hreflang");
        if (!lang)
            return;
        std::string tag =
            LowerCase(CutAtCharacter(TrimAsciiWhitespace(*lang), kMaxHreflangTagBytes));
        if (!tag.empty())
            Alternates.emplace_back(std::move(tag), CutAtCharacter(*href, kMaxFactUrlBytes));
    }
}

// Undoes ElementStart in reverse: counters fall before Boundary, so a hidden block's closing edge
// is judged by what surrounds it, and FDepth falls last because the title test needs the element's
// own depth.
void TFactsCollector::ElementEnd(const THtmlElement &element) {
    const uint8_t role = RoleOf(element);
    if (role != 0) {
        if (role & kHead)
            --FInHead;
        if (role & kHidden)
            --FHidden;
        if (role & kOutside)
            --FOutside;
        if (role & kBlock)
            Boundary();
        // The FOutside test mirrors the one in ElementStart: an h1 inside a template pushed no
        // mark, so popping here would close an outer h1.
        if (FOutside == 0 && (role & kSpecial) && element.Namespace() == THtmlNamespace::Html &&
            element.Name() == "h1" && !FOpenH1.empty()) {
            // The innermost open h1 is the last one that collects, if it does.
            if (FOpenH1.back())
                FCollecting.pop_back();
            FOpenH1.pop_back();
        }
        if (FTitleDepth == FDepth)
            FTitleDepth = 0;
    }
    --FDepth;
}

// Breaks the word stream and leaves a pending space in each open h1, so that a line break between
// "a" and "b" in a heading gives "a b". At an h1's own opening edge its entry is still empty and
// Space has no effect on it.
void TFactsCollector::Boundary() {
    if (FOutside > 0 || FHidden > 0)
        return;
    Words.Break();
    for (const size_t i : FCollecting)
        H1[i].Space();
}

void TFactsCollector::Text(std::string_view utf8) {
    if (FOutside > 0)
        return;
    // Must precede the FHidden test: title carries kHidden, as does the head around it, so its
    // text would not get past that return.
    if (FTitleDepth != 0 && FDepth == FTitleDepth)
        Title.Append(utf8);
    if (FHidden > 0)
        return;
    Words.Append(utf8);
    for (const size_t i : FCollecting)
        H1[i].Append(utf8);
}
