#pragma once
// What an HTML answer says about itself, read the way browsers and crawlers
// read it: title, description, headings, the robots directives that concern
// one crawler, canonical and language alternates, links, and a fingerprint
// of the visible text. Two answers' facts can then be compared for what the
// page says rather than for its bytes.

#include "page/html_tree.h"
#include "page/robots_directives.h"
#include "page/text_fingerprint.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Only this much of a body is read for facts.
inline constexpr size_t kMaxFactsBodyBytes = size_t{16} << 20;
// Caps that keep a facts value small whatever the page holds: texts (title,
// description, each h1, the Open Graph and Twitter texts) are cut at kMaxFactTextBytes, URLs at
// kMaxFactUrlBytes and language tags at kMaxHreflangTagBytes, all at a character boundary.
inline constexpr size_t kMaxFactTextBytes = 1024;
inline constexpr size_t kMaxFactUrlBytes = 2048;
inline constexpr size_t kMaxHreflangTagBytes = 64;
inline constexpr size_t kMaxH1 = 32;
inline constexpr size_t kMaxHreflang = 256;

// One header line of the answer: name and value (the comparison's records
// keep them so).
using TFactsHeader = std::pair<std::string, std::string>;

struct TPageInput {
    // The decoded body (content codings removed), or its start; only the
    // first kMaxFactsBodyBytes are read.
    std::string_view Body;
    // The whole body's size when Body holds only its start; 0 when Body is
    // the whole body.
    uint64_t BodySize = 0;
    // The Content-Type value; "" when the answer had none.
    std::string_view ContentType;
    // The page's address (after redirects), the base of its relative URLs.
    std::string_view Url;
    // The crawler's robots product token ("Googlebot", "GPTBot"); "" for an
    // agent that has none.
    std::string_view RobotsToken;
    // The answer's header lines; X-Robots-Tag and Link lines are read (names
    // compared ignoring case, IsFactsHeader), the others are ignored.
    std::span<const TFactsHeader> Headers;
    // Other crawlers' tokens whose robots directives in the same answer are
    // wanted too (ReadPage); ExtractPageFacts ignores them.
    std::span<const std::string> OtherRobotsTokens;
};

struct THreflang {
    // The language tag in ASCII lower case ("en-gb", "x-default").
    std::string Lang;
    // The alternate's address, resolved.
    std::string Url;

    bool operator==(const THreflang &) const = default;
};

// A refresh the page asks for: load Url (or the page again) after Delay.
struct TRefresh {
    // Whole seconds, as ParseRefresh reads them.
    uint64_t Delay = 0;
    // The address, resolved; "" when none is given: the page reloads itself.
    std::string Url;

    bool operator==(const TRefresh &) const = default;
};

struct TPageFacts {
    // True for an HTML answer: Content-Type text/html or application/xhtml+xml,
    // or none and a body that starts like HTML. Every other field is empty
    // when false.
    bool IsHtml = false;
    // The encoding the text was read in, by its WHATWG name ("UTF-8",
    // "windows-1251", "Shift_JIS").
    std::string Charset;
    // The document's title as browsers give it: the first HTML title
    // element's text, ASCII whitespace collapsed and trimmed; "" for none.
    std::string Title;
    // The content of the first <meta name="description">, collapsed as the title.
    std::string Description;
    // The text of each h1 in document order (visible text only), collapsed;
    // at most kMaxH1.
    std::vector<std::string> H1;
    // The robots directives that apply to this crawler, from <meta
    // name="robots">, the meta named for its product token, and the
    // X-Robots-Tag lines without a crawler name or with its own; normalised
    // (lower case, "max-snippet:20"), sorted, without repeats; at most
    // kMaxRobotsDirectives.
    std::vector<std::string> Robots;
    // The canonical address, resolved; "" for none. A Link header with
    // rel="canonical" wins over <link rel="canonical"> in the head: the
    // header is the server's own statement about the answer, while the
    // markup can come from content the page embeds; each source's first
    // canonical counts.
    std::string Canonical;
    // The refresh browsers act on; nullopt for none. A Refresh header line
    // wins, as browsers read it before the document; otherwise the first
    // <meta http-equiv=refresh> (head or body) whose content reads as a
    // refresh: each one is acted on as the parser inserts it, and once one
    // is under way the later ones are ignored. Addresses resolve against
    // the page's address, or the first <base href> when that came before
    // the meta.
    std::optional<TRefresh> Refresh;
    // What a link preview shows: the content of the first <meta> whose
    // property or name is og:title, og:description, og:image, og:url,
    // twitter:card, twitter:title (either attribute, ASCII case ignored);
    // texts collapsed as the description, the og:image and og:url addresses
    // resolved as the canonical; "" for none.
    std::string OgTitle;
    std::string OgDescription;
    std::string OgImage;
    std::string OgUrl;
    std::string TwitterCard;
    std::string TwitterTitle;
    // The language alternates, sorted by Lang, one per tag (the first given
    // wins): <link rel="alternate" hreflang> in the head, then Link headers
    // with rel="alternate" and hreflang. At most kMaxHreflang.
    std::vector<THreflang> Hreflang;
    // The <a> elements with an href, and those of them whose rel holds
    // "nofollow".
    uint64_t Links = 0;
    uint64_t NofollowLinks = 0;
    // Words of visible text: the body's text outside script, style,
    // template, noscript, iframe, noembed and noframes.
    uint64_t Words = 0;
    // The visible text's fingerprint, for Similarity.
    TTextFingerprint Text;
    // True when the facts come from only a start of the body: it was longer
    // than kMaxFactsBodyBytes, the caller passed only its start, or the
    // parser read only a prefix to keep within its limits.
    bool Truncated = false;

    bool operator==(const TPageFacts &) const = default;
};

// True when a body of this Content-Type is HTML: text/html or
// application/xhtml+xml, or an absent (or unreadable) type and a body that,
// after a byte order mark and whitespace, starts with "<!doctype html",
// "<html", "<head", "<body" (each followed by whitespace or ">") or "<!--",
// in any letter case.
bool IsHtmlAnswer(std::string_view contentType, std::string_view body);

// Whether a header line of this name is one the facts read (X-Robots-Tag,
// Link, Refresh); an answer's facts depend on its body, Content-Type,
// address and these lines alone.
bool IsFactsHeader(std::string_view name);

// The facts of an answer. Never fails on what the page holds.
TPageFacts ExtractPageFacts(const TPageInput &input);
// The same with another parser behind the facts.
TPageFacts ExtractPageFacts(const TPageInput &input, THtmlParser &parser);

// The facts of an answer and, from the same parse, what it says to other
// crawlers: the page is parsed once however many tokens are asked for.
struct TPageReading {
    TPageFacts Facts;
    // One entry per token of the input's OtherRobotsTokens, in that order:
    // the robots directives the answer holds for that token, as Facts.Robots
    // holds them for RobotsToken. Empty lists for an answer that is no HTML.
    std::vector<std::vector<std::string>> OtherRobots;
};
TPageReading ReadPage(const TPageInput &input);
TPageReading ReadPage(const TPageInput &input, THtmlParser &parser);
