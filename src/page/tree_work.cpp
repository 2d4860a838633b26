#include "page/tree_work.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

bool IsAsciiWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A tag name packed into 64 bits: its first seven lower-case bytes and its
// length (up to 255), so "option" and "options" differ. Long names that
// share their start and length are taken as one, which only merges unusual
// custom elements.
constexpr uint64_t Packed(std::string_view start, size_t length) {
    uint64_t v = 0;
    for (size_t i = 0; i < start.size() && i < 7; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(start[i])) << (8 * i);
    v |= static_cast<uint64_t>(std::min<size_t>(length, 255)) << 56;
    return v;
}

constexpr uint64_t Packed(std::string_view name) {
    return Packed(name, name.size());
}

// What the estimate needs to know of a tag.
enum : uint16_t {
    kVoid = 1,          // never pushed
    kRawText = 2,       // its content is text up to its end tag
    kPhrasing = 4,      // an implied end tag looks past it
    kClosesP = 8,       // its start tag closes an open p
    kBreakout = 16,     // its start tag leaves foreign content
    kForeignRoot = 32,  // svg, math
    kListItem = 64,     // li
    kDefinition = 128,  // dd, dt
    kOption = 256,      // option
    kOptgroup = 512,    // optgroup
    kRow = 1024,        // tr
    kCell = 2048,       // td, th
    kP = 4096,          // p
    kLooseBlock = 8192, // div, address: an li, dd or dt looks past them
    kPlaintext = 16384, // its content is text to the end
};

struct TTagKind {
    uint64_t Name;
    uint16_t Flags;
};

constexpr TTagKind Kind(std::string_view name, uint16_t flags) {
    return {Packed(name), flags};
}

constexpr auto kKinds = [] {
    std::array kinds{
        Kind("area", kVoid),
        Kind("base", kVoid),
        Kind("basefont", kVoid),
        Kind("bgsound", kVoid),
        Kind("br", kVoid | kBreakout),
        Kind("col", kVoid),
        Kind("embed", kVoid | kBreakout),
        Kind("frame", kVoid),
        Kind("hr", kVoid | kClosesP | kBreakout),
        Kind("image", kVoid),
        Kind("img", kVoid | kBreakout),
        Kind("input", kVoid),
        Kind("keygen", kVoid),
        Kind("link", kVoid),
        Kind("meta", kVoid | kBreakout),
        Kind("param", kVoid),
        Kind("source", kVoid),
        Kind("track", kVoid),
        Kind("wbr", kVoid),
        Kind("script", kRawText),
        Kind("style", kRawText),
        Kind("textarea", kRawText),
        Kind("title", kRawText),
        Kind("xmp", kRawText | kClosesP),
        Kind("iframe", kRawText),
        Kind("noembed", kRawText),
        Kind("noframes", kRawText),
        Kind("plaintext", kPlaintext),
        Kind("a", kPhrasing),
        Kind("abbr", kPhrasing),
        Kind("b", kPhrasing | kBreakout),
        Kind("bdi", kPhrasing),
        Kind("bdo", kPhrasing),
        Kind("big", kPhrasing | kBreakout),
        Kind("cite", kPhrasing),
        Kind("code", kPhrasing | kBreakout),
        Kind("data", kPhrasing),
        Kind("dfn", kPhrasing),
        Kind("em", kPhrasing | kBreakout),
        Kind("font", kPhrasing),
        Kind("i", kPhrasing | kBreakout),
        Kind("kbd", kPhrasing),
        Kind("label", kPhrasing),
        Kind("mark", kPhrasing),
        Kind("nobr", kPhrasing | kBreakout),
        Kind("q", kPhrasing),
        Kind("s", kPhrasing | kBreakout),
        Kind("samp", kPhrasing),
        Kind("small", kPhrasing | kBreakout),
        Kind("span", kPhrasing | kBreakout),
        Kind("strike", kPhrasing | kBreakout),
        Kind("strong", kPhrasing | kBreakout),
        Kind("sub", kPhrasing | kBreakout),
        Kind("sup", kPhrasing | kBreakout),
        Kind("time", kPhrasing),
        Kind("tt", kPhrasing | kBreakout),
        Kind("u", kPhrasing | kBreakout),
        Kind("var", kPhrasing | kBreakout),
        Kind("address", kClosesP | kLooseBlock),
        Kind("article", kClosesP),
        Kind("aside", kClosesP),
        Kind("blockquote", kClosesP | kBreakout),
        Kind("center", kClosesP | kBreakout),
        Kind("details", kClosesP),
        Kind("dialog", kClosesP),
        Kind("dir", kClosesP),
        Kind("div", kClosesP | kLooseBlock | kBreakout),
        Kind("dl", kClosesP | kBreakout),
        Kind("fieldset", kClosesP),
        Kind("figcaption", kClosesP),
        Kind("figure", kClosesP),
        Kind("footer", kClosesP),
        Kind("form", kClosesP),
        Kind("h1", kClosesP | kBreakout),
        Kind("h2", kClosesP | kBreakout),
        Kind("h3", kClosesP | kBreakout),
        Kind("h4", kClosesP | kBreakout),
        Kind("h5", kClosesP | kBreakout),
        Kind("h6", kClosesP | kBreakout),
        Kind("header", kClosesP),
        Kind("hgroup", kClosesP),
        Kind("main", kClosesP),
        Kind("menu", kClosesP | kBreakout),
        Kind("nav", kClosesP),
        Kind("ol", kClosesP | kBreakout),
        Kind("pre", kClosesP | kBreakout),
        Kind("listing", kClosesP | kBreakout),
        Kind("section", kClosesP),
        Kind("summary", kClosesP),
        Kind("table", kClosesP | kBreakout),
        Kind("ul", kClosesP | kBreakout),
        Kind("p", kClosesP | kP | kBreakout),
        Kind("li", kClosesP | kListItem | kBreakout),
        Kind("dd", kClosesP | kDefinition | kBreakout),
        Kind("dt", kClosesP | kDefinition | kBreakout),
        Kind("option", kOption),
        Kind("optgroup", kOptgroup),
        Kind("tr", kRow),
        Kind("td", kCell),
        Kind("th", kCell),
        Kind("body", kBreakout),
        Kind("head", kBreakout),
        Kind("ruby", kBreakout),
        Kind("svg", kForeignRoot),
        Kind("math", kForeignRoot),
    };
    std::sort(kinds.begin(), kinds.end(),
              [](const TTagKind &a, const TTagKind &b) { return a.Name < b.Name; });
    return kinds;
}();

uint16_t FlagsOf(uint64_t name) {
    const auto it = std::lower_bound(kKinds.begin(), kKinds.end(), name,
                                     [](const TTagKind &k, uint64_t n) { return k.Name < n; });
    return it != kKinds.end() && it->Name == name ? it->Flags : 0;
}

struct TOpen {
    uint64_t Name;
    uint16_t Flags;
    bool Foreign; // an svg or math element, or inside one
};

// Whether a start tag of these flags implicitly closes the open element, and
// whether the search for the element it closes may look past it.
struct TImplied {
    bool Closes;
    bool PassOver;
};

TImplied ImpliedBy(uint16_t tag, const TOpen &open) {
    const uint16_t o = open.Flags;
    const bool phrasing = (o & kPhrasing) != 0;
    if (tag & kListItem)
        return {(o & kListItem) != 0, phrasing || (o & (kP | kLooseBlock))};
    if (tag & kDefinition)
        return {(o & kDefinition) != 0, phrasing || (o & (kP | kLooseBlock))};
    if (tag & kOption)
        return {(o & kOption) != 0, false};
    if (tag & kOptgroup)
        return {(o & (kOption | kOptgroup)) != 0, (o & kOption) != 0};
    if (tag & kRow)
        return {(o & kRow) != 0, phrasing || (o & kCell)};
    if (tag & kCell)
        return {(o & kCell) != 0, phrasing};
    if (tag & kClosesP)
        return {(o & kP) != 0, phrasing};
    return {false, false};
}

// How far the search for an implicitly closed element goes down the stack.
constexpr size_t kImpliedSearch = 8;

// Case-insensitive search for "</" name from pos; npos when absent.
size_t FindEndTag(std::string_view s, size_t pos, std::string_view name) {
    for (;;) {
        pos = s.find("</", pos);
        if (pos == std::string_view::npos)
            return pos;
        if (s.size() - pos - 2 >= name.size()) {
            bool same = true;
            for (size_t i = 0; i < name.size() && same; ++i) {
                const char c = s[pos + 2 + i];
                same = ((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c) == name[i];
            }
            if (same)
                return pos;
        }
        pos += 2;
    }
}

} // namespace

uint64_t TreeWorkBudget(uint64_t bytes) {
    return kTreeWorkBase + kTreeWorkPerByte * bytes;
}

size_t AffordableTreePrefix(std::string_view s, uint64_t budget) {
    std::vector<TOpen> stack;
    uint64_t work = 0;
    size_t pos = 0;
    const size_t n = s.size();
    std::array<char, 16> lower{};
    while ((pos = s.find('<', pos)) != std::string_view::npos) {
        const size_t tagStart = pos;
        const std::string_view rest = s.substr(pos);
        if (rest.starts_with("<!--")) {
            const size_t close = s.find("-->", pos + 4);
            if (close == std::string_view::npos)
                return n;
            pos = close + 3;
            continue;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            const size_t close = s.find('>', pos + 2);
            if (close == std::string_view::npos)
                return n;
            pos = close + 1;
            continue;
        }
        const bool endTag = rest.size() > 1 && rest[1] == '/';
        size_t i = pos + (endTag ? 2 : 1);
        if (i >= n || !IsAlpha(s[i])) {
            pos += 1;
            continue;
        }
        // The name, lower-cased; only its first bytes are kept.
        size_t len = 0;
        const size_t nameStart = i;
        while (i < n && !IsAsciiWhitespace(s[i]) && s[i] != '/' && s[i] != '>') {
            if (len < lower.size()) {
                const char c = s[i];
                lower[len++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            }
            ++i;
        }
        const std::string_view nameText(lower.data(), len);
        const uint64_t name = Packed(nameText, i - nameStart);
        const uint16_t flags = FlagsOf(name);
        // The attributes: a quoted value may hold ">" (and "<").
        bool selfClosing = false;
        for (;;) {
            if (i >= n)
                return n; // a tag cut off by the end is text to the tokenizer's end
            const char c = s[i];
            if (c == '>')
                break;
            if (c == '=') {
                ++i;
                while (i < n && IsAsciiWhitespace(s[i]))
                    ++i;
                if (i < n && (s[i] == '"' || s[i] == '\'')) {
                    const size_t close = s.find(s[i], i + 1);
                    if (close == std::string_view::npos)
                        return n;
                    i = close + 1;
                }
                selfClosing = false;
                continue;
            }
            selfClosing = c == '/';
            ++i;
        }
        pos = i + 1;

        work += stack.size() + 1;
        if (work > budget)
            return tagStart;

        if (endTag) {
            // The matching element, wherever it is; passing over the
            // elements above it is work too.
            for (size_t k = stack.size(); k-- > 0;) {
                ++work;
                if (stack[k].Name == name) {
                    stack.resize(k);
                    break;
                }
            }
            if (work > budget)
                return tagStart;
            continue;
        }
        const bool inForeign = !stack.empty() && stack.back().Foreign;
        if (inForeign && (flags & kBreakout)) {
            while (!stack.empty() && stack.back().Foreign)
                stack.pop_back();
        } else if (inForeign && selfClosing) {
            continue;
        }
        if (flags & kRawText) {
            const size_t close = FindEndTag(s, pos, nameText);
            if (close == std::string_view::npos)
                return n;
            pos = close;
            continue;
        }
        if (flags & kPlaintext)
            return n;
        if (flags & kVoid)
            continue;
        for (size_t k = stack.size(), seen = 0; k-- > 0 && seen < kImpliedSearch; ++seen) {
            const TImplied implied = ImpliedBy(flags, stack[k]);
            if (implied.Closes) {
                stack.resize(k);
                break;
            }
            if (!implied.PassOver)
                break;
        }
        const bool foreign = (!stack.empty() && stack.back().Foreign) || (flags & kForeignRoot);
        stack.push_back({name, flags, foreign});
    }
    return n;
}
