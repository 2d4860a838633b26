#pragma once
// The visitor that reads a document tree's facts as it is walked; the raw
// findings it keeps are turned into TPageFacts by ExtractPageFacts.

#include "page/charset.h"
#include "page/html_tree.h"
#include "page/meta_refresh.h"
#include "page/text_fingerprint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text kept with ASCII whitespace runs made one space, none at either end,
// cut at a character boundary once it reaches its cap.
class TCollapsedText {
public:
    explicit TCollapsedText(size_t cap) : FCap(cap) {}
    void Append(std::string_view text);
    // A separation that counts as whitespace (a block element's edge).
    void Space() { FPendingSpace = !FText.empty(); }
    const std::string &Text() const { return FText; }

private:
    std::string FText;
    size_t FCap;
    bool FPendingSpace = false;
    bool FFull = false;
};

// text cut to at most cap bytes at a character boundary.
std::string CutAtCharacter(std::string_view text, size_t cap);

// The Open Graph and Twitter card values the facts keep, by index into
// TFactsCollector::Social.
enum TSocialMeta : size_t {
    kOgTitle,
    kOgDescription,
    kOgImage,
    kOgUrl,
    kTwitterCard,
    kTwitterTitle,
    kSocialMetas,
};

class TFactsCollector : public THtmlVisitor {
public:
    // token: the crawler's robots product token, "" for none; others: more
    // crawlers' tokens whose robots directives are read in the same walk.
    // Neither is copied: both outlive the collector.
    explicit TFactsCollector(std::string_view token, std::span<const std::string> others = {});

    void ElementStart(const THtmlElement &element) override;
    void ElementEnd(const THtmlElement &element) override;
    void Text(std::string_view utf8) override;

    // The first HTML title element's text; TitleFound tells an empty title
    // from none.
    TCollapsedText Title;
    bool TitleFound = false;
    TCollapsedText Description;
    bool DescriptionFound = false;
    // The content of the first meta that names each TSocialMeta by name or
    // property: texts collapsed and capped, URLs as written (capped);
    // nullopt for none.
    std::array<std::optional<std::string>, kSocialMetas> Social;
    // The first <meta http-equiv=refresh> whose content reads as a refresh:
    // its delay, whether it names an address and that address as written
    // (capped). RefreshAfterBase tells whether the first <base href> came
    // before it: a browser resolves the address when it meets the element,
    // against the base the document has by then.
    bool RefreshFound = false;
    uint64_t RefreshDelay = 0;
    bool RefreshHasUrl = false;
    std::string RefreshUrl;
    bool RefreshAfterBase = false;
    std::vector<TCollapsedText> H1;
    // Directives of the robots meta elements that apply, in document order.
    std::vector<std::string> Robots;
    // The same for each of the other tokens, in their order.
    std::vector<std::vector<std::string>> OtherRobots;
    // The first <link rel=canonical>'s href in the head, as written (capped).
    std::string CanonicalHref;
    bool CanonicalFound = false;
    // (lower-case language tag, href as written) of each alternate in the
    // head, in document order, repeats included; at most kMaxHreflang.
    std::vector<std::pair<std::string, std::string>> Alternates;
    // The first <base href>'s value; BaseFound tells "" from none.
    std::string BaseHref;
    bool BaseFound = false;
    // The encoding the first meta element that declares one names
    // (charset, or http-equiv Content-Type); nullptr for none.
    const TCharset *MetaCharset = nullptr;
    uint64_t Links = 0;
    uint64_t NofollowLinks = 0;
    TWordStream Words;

private:
    void StartHtml(const THtmlElement &element, uint8_t role);
    void Meta(const THtmlElement &element);
    void SocialMeta(std::string_view key, std::string_view content);
    void Link(const THtmlElement &element);
    void Boundary();

    std::string_view FToken;
    std::span<const std::string> FOthers;
    // Depth of the element being read (0: the document).
    size_t FDepth = 0;
    // Open elements whose content is outside the document as a browser
    // with scripting builds it (template, noscript): no fact comes from it.
    size_t FOutside = 0;
    // Open elements whose text is not shown (head, script, style, title...).
    size_t FHidden = 0;
    size_t FInHead = 0;
    // The depth of the title being read (its text children are one deeper);
    // 0 when none is.
    size_t FTitleDepth = 0;
    // For each open h1, whether it has an entry in H1 (none past the cap).
    std::vector<bool> FOpenH1;
    // The entries of the open h1 elements that have one (at most kMaxH1).
    std::vector<size_t> FCollecting;
    bool FMetaCharsetSeen = false;
};
