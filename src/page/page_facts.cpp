#include "page/page_facts.h"

#include "core/text.h"
#include "page/ascii_chars.h"
#include "page/encoding_sniffing.h"
#include "page/facts_collector.h"
#include "page/gumbo_html_parser.h"
#include "page/link_header.h"
#include "page/meta_refresh.h"
#include "page/robots_directives.h"
#include "page/text_decoder.h"
#include "page/url_resolution.h"

#include <algorithm>
#include <memory>

namespace {

// Link values read per Link line: enough for any real answer, and a bound on
// what one line can make the facts look at.
constexpr size_t kMaxLinksPerLine = 256;

// The body's first bytes as UTF-8 text, after a byte order mark and
// whitespace.
bool StartsLikeHtml(std::string_view body) {
    size_t bom = 0;
    const TCharset *charset = CharsetFromBom(body, bom);
    std::string storage;
    std::string_view text = body.substr(bom);
    if (charset != nullptr && IsUtf16(*charset))
        text = DecodeToUtf8(text.substr(0, std::min<size_t>(text.size(), 1024)), *charset, storage);
    while (!text.empty() && IsAsciiWhitespace(text.front()))
        text.remove_prefix(1);
    if (text.starts_with("<!--"))
        return true;
    for (const std::string_view tag : {"<!doctype html", "<html", "<head", "<body"}) {
        if (!StartsWithNoCase(text, tag))
            continue;
        if (text.size() == tag.size())
            return false;
        const char next = text[tag.size()];
        if (IsAsciiWhitespace(next) || next == '>')
            return true;
    }
    return false;
}

bool IsHtmlType(const TMediaType &type, std::string_view body) {
    if (type.Valid)
        return type.Essence == "text/html" || type.Essence == "application/xhtml+xml";
    return StartsLikeHtml(body);
}

// The page's encoding before any meta element in the tree is looked at, and
// whether a meta element may still change it.
struct TEncodingChoice {
    const TCharset *Charset;
    bool Certain;
};

TEncodingChoice ChooseEncoding(const TMediaType &type, std::string_view body, size_t &bom) {
    // The HTML standard's order: a byte order mark beats the transport's
    // charset, which beats what the page declares.
    if (const TCharset *charset = CharsetFromBom(body, bom))
        return {charset, true};
    if (type.Valid && !type.Charset.empty())
        if (const TCharset *charset = CharsetForLabel(type.Charset))
            return {charset, true};
    if (type.Essence == "application/xhtml+xml") {
        // An XML document: its declaration, or UTF-8 (XML 1.0 4.3.3).
        const TCharset *charset = CharsetFromXmlDeclaration(body);
        return {charset != nullptr ? charset : &Utf8Charset(), true};
    }
    if (const TCharset *charset = PrescanCharset(body))
        return {charset, false};
    return {&Windows1252Charset(), false};
}

bool IsHeader(const TFactsHeader &header, std::string_view name) {
    return SameText(TrimView(header.first), name);
}

// An address a page names, resolved and capped; "" for an empty one.
std::string ResolvedFactUrl(std::string_view base, std::string_view href) {
    if (TrimView(href).empty())
        return "";
    return CutAtCharacter(ResolveReference(base, CutAtCharacter(href, kMaxFactUrlBytes)),
                          kMaxFactUrlBytes);
}

TRefresh RefreshOf(std::string_view base, uint64_t delay, bool hasUrl, std::string_view url) {
    // "url=" with nothing after it names the page itself, as an empty
    // reference resolves.
    return {delay, hasUrl ? CutAtCharacter(ResolveReference(base, url), kMaxFactUrlBytes) : ""};
}

// Header lines and the address are bytes as received; facts are UTF-8.
std::string Utf8Of(std::string_view text) {
    if (IsValidUtf8(text))
        return std::string(text);
    std::string repaired;
    AppendRepairedUtf8(text, repaired);
    return repaired;
}

} // namespace

bool IsHtmlAnswer(std::string_view contentType, std::string_view body) {
    return IsHtmlType(ParseMediaType(contentType),
                      body.substr(0, std::min(body.size(), kMaxFactsBodyBytes)));
}

bool IsFactsHeader(std::string_view name) {
    const std::string_view trimmed = TrimView(name);
    return SameText(trimmed, "X-Robots-Tag") || SameText(trimmed, "Link") ||
           SameText(trimmed, "Refresh");
}

TPageFacts ExtractPageFacts(const TPageInput &input) {
    TGumboHtmlParser parser;
    return ExtractPageFacts(input, parser);
}

TPageFacts ExtractPageFacts(const TPageInput &input, THtmlParser &parser) {
    TPageInput alone = input;
    alone.OtherRobotsTokens = {};
    return ReadPage(alone, parser).Facts;
}

TPageReading ReadPage(const TPageInput &input) {
    TGumboHtmlParser parser;
    return ReadPage(input, parser);
}

TPageReading ReadPage(const TPageInput &input, THtmlParser &parser) {
    TPageReading reading;
    reading.OtherRobots.resize(input.OtherRobotsTokens.size());
    TPageFacts &facts = reading.Facts;
    std::string_view body = input.Body.substr(0, std::min(input.Body.size(), kMaxFactsBodyBytes));
    const TMediaType type = ParseMediaType(input.ContentType);
    if (!IsHtmlType(type, body))
        return reading;
    facts.IsHtml = true;
    facts.Truncated = input.Body.size() > body.size() || input.BodySize > body.size();

    size_t bom = 0;
    TEncodingChoice encoding = ChooseEncoding(type, body, bom);
    body.remove_prefix(bom);
    std::string storage;
    std::string_view text = DecodeToUtf8(body, *encoding.Charset, storage);
    auto collector = std::make_unique<TFactsCollector>(input.RobotsToken, input.OtherRobotsTokens);
    size_t parsed = parser.Walk(text, *collector);
    // The tree builder's "change the encoding": a page read on a guess is
    // read again in the encoding its first charset meta names, as browsers
    // reload it.
    if (!encoding.Certain) {
        const TCharset *declared = DeclaredCharset(collector->MetaCharset);
        if (declared != nullptr && declared != encoding.Charset) {
            encoding = {declared, true};
            text = DecodeToUtf8(body, *declared, storage);
            collector =
                std::make_unique<TFactsCollector>(input.RobotsToken, input.OtherRobotsTokens);
            parsed = parser.Walk(text, *collector);
        }
    }
    if (parsed < text.size())
        facts.Truncated = true;
    TFactsCollector &c = *collector;

    facts.Charset = std::string(encoding.Charset->Name);
    facts.Title = c.Title.Text();
    facts.Description = c.Description.Text();
    for (const TCollapsedText &h1 : c.H1)
        facts.H1.push_back(h1.Text());
    facts.Links = c.Links;
    facts.NofollowLinks = c.NofollowLinks;
    facts.Words = c.Words.Words();
    facts.Text = c.Words.Finish();

    // The document's base URL: the first <base href>, resolved against the
    // page's address. Link headers resolve against the address alone
    // (RFC 8288 3.1).
    const std::string url = Utf8Of(input.Url);
    const std::string base = c.BaseFound ? ResolveReference(url, c.BaseHref) : url;

    facts.Robots = std::move(c.Robots);
    reading.OtherRobots = std::move(c.OtherRobots);
    std::string headerCanonical;
    bool headerHasCanonical = false;
    // Lines of one name are one value joined by ", ", as a browser gets
    // the header.
    std::string refreshHeader;
    bool hasRefreshHeader = false;
    std::vector<std::pair<std::string, std::string>> alternates;
    for (auto &[lang, href] : c.Alternates)
        alternates.emplace_back(std::move(lang),
                                CutAtCharacter(ResolveReference(base, href), kMaxFactUrlBytes));
    for (const TFactsHeader &header : input.Headers) {
        if (IsHeader(header, "X-Robots-Tag")) {
            const std::string value = Utf8Of(header.second);
            std::string_view directives;
            if (RobotsTagApplies(value, input.RobotsToken, directives))
                AppendRobotsDirectives(directives, facts.Robots);
            for (size_t i = 0; i < input.OtherRobotsTokens.size(); ++i)
                if (RobotsTagApplies(value, input.OtherRobotsTokens[i], directives))
                    AppendRobotsDirectives(directives, reading.OtherRobots[i]);
        } else if (IsHeader(header, "Refresh")) {
            if (hasRefreshHeader)
                refreshHeader += ", ";
            hasRefreshHeader = true;
            refreshHeader += Utf8Of(TrimView(header.second));
        } else if (IsHeader(header, "Link")) {
            for (const TLinkValue &link :
                 ParseLinkHeader(Utf8Of(header.second), kMaxLinksPerLine)) {
                if (!headerHasCanonical && HasRelationType(link.Rel, "canonical")) {
                    headerHasCanonical = true;
                    headerCanonical =
                        ResolveReference(url, CutAtCharacter(link.Target, kMaxFactUrlBytes));
                }
                if (alternates.size() < 2 * kMaxHreflang &&
                    HasRelationType(link.Rel, "alternate")) {
                    std::string tag =
                        LowerCase(CutAtCharacter(TrimView(link.Hreflang), kMaxHreflangTagBytes));
                    if (!tag.empty())
                        alternates.emplace_back(
                            std::move(tag),
                            CutAtCharacter(ResolveReference(
                                               url, CutAtCharacter(link.Target, kMaxFactUrlBytes)),
                                           kMaxFactUrlBytes));
                }
            }
        }
    }
    SortDirectives(facts.Robots);
    for (std::vector<std::string> &other : reading.OtherRobots)
        SortDirectives(other);

    if (const auto header = hasRefreshHeader ? ParseRefresh(refreshHeader) : std::nullopt)
        facts.Refresh = RefreshOf(url, header->Delay, header->HasUrl,
                                  CutAtCharacter(header->Url, kMaxFactUrlBytes));
    else if (c.RefreshFound)
        facts.Refresh = RefreshOf(c.RefreshAfterBase ? base : url, c.RefreshDelay, c.RefreshHasUrl,
                                  c.RefreshUrl);

    facts.OgTitle = c.Social[kOgTitle].value_or("");
    facts.OgDescription = c.Social[kOgDescription].value_or("");
    facts.TwitterCard = c.Social[kTwitterCard].value_or("");
    facts.TwitterTitle = c.Social[kTwitterTitle].value_or("");
    if (c.Social[kOgImage])
        facts.OgImage = ResolvedFactUrl(base, *c.Social[kOgImage]);
    if (c.Social[kOgUrl])
        facts.OgUrl = ResolvedFactUrl(base, *c.Social[kOgUrl]);

    if (headerHasCanonical)
        facts.Canonical = CutAtCharacter(headerCanonical, kMaxFactUrlBytes);
    else if (c.CanonicalFound)
        facts.Canonical = CutAtCharacter(ResolveReference(base, c.CanonicalHref), kMaxFactUrlBytes);

    // The first alternate for a language wins: a stable sort keeps their order.
    std::stable_sort(alternates.begin(), alternates.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[lang, url] : alternates) {
        if (!facts.Hreflang.empty() && facts.Hreflang.back().Lang == lang)
            continue;
        if (facts.Hreflang.size() == kMaxHreflang)
            break;
        facts.Hreflang.push_back({std::move(lang), std::move(url)});
    }
    return reading;
}
