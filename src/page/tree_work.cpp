#include "page/tree_work.h"

#include "page/ascii_chars.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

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
enum : uint32_t {
    kVoid = 1,           // never pushed
    kRawText = 2,        // its content is text up to its end tag
    kPhrasing = 4,       // an implied end tag looks past it
    kClosesP = 8,        // its start tag closes an open p
    kBreakout = 16,      // its start tag leaves foreign content
    kForeignRoot = 32,   // svg, math
    kListItem = 64,      // li
    kDefinition = 128,   // dd, dt
    kOption = 256,       // option
    kOptgroup = 512,     // optgroup
    kRow = 1024,         // tr
    kCell = 2048,        // td, th
    kP = 4096,           // p
    kLooseBlock = 8192,  // div, address: an li, dd or dt looks past them
    kPlaintext = 16384,  // its content is text to the end
    kFormatting = 32768, // kept in the list of active formatting elements
    kMarker = 65536,     // puts a marker on that list (cells, captions, objects)
};

struct TTagKind {
    uint64_t Name;
    uint32_t Flags;
};

constexpr TTagKind Kind(std::string_view name, uint32_t flags) {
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
        Kind("a", kFormatting | kPhrasing),
        Kind("abbr", kPhrasing),
        Kind("b", kFormatting | kPhrasing | kBreakout),
        Kind("bdi", kPhrasing),
        Kind("bdo", kPhrasing),
        Kind("big", kFormatting | kPhrasing | kBreakout),
        Kind("cite", kPhrasing),
        Kind("code", kFormatting | kPhrasing | kBreakout),
        Kind("data", kPhrasing),
        Kind("dfn", kPhrasing),
        Kind("em", kFormatting | kPhrasing | kBreakout),
        Kind("font", kFormatting | kPhrasing),
        Kind("i", kFormatting | kPhrasing | kBreakout),
        Kind("kbd", kPhrasing),
        Kind("label", kPhrasing),
        Kind("mark", kPhrasing),
        Kind("nobr", kFormatting | kPhrasing | kBreakout),
        Kind("q", kPhrasing),
        Kind("s", kFormatting | kPhrasing | kBreakout),
        Kind("samp", kPhrasing),
        Kind("small", kFormatting | kPhrasing | kBreakout),
        Kind("span", kPhrasing | kBreakout),
        Kind("strike", kFormatting | kPhrasing | kBreakout),
        Kind("strong", kFormatting | kPhrasing | kBreakout),
        Kind("sub", kPhrasing | kBreakout),
        Kind("sup", kPhrasing | kBreakout),
        Kind("time", kPhrasing),
        Kind("tt", kFormatting | kPhrasing | kBreakout),
        Kind("u", kFormatting | kPhrasing | kBreakout),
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
        Kind("td", kCell | kMarker),
        Kind("th", kCell | kMarker),
        Kind("caption", kMarker),
        Kind("template", kMarker),
        Kind("applet", kMarker),
        Kind("object", kMarker),
        Kind("marquee", kMarker),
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

uint32_t FlagsOf(uint64_t name) {
    const auto it = std::lower_bound(kKinds.begin(), kKinds.end(), name,
                                     [](const TTagKind &k, uint64_t n) { return k.Name < n; });
    return it != kKinds.end() && it->Name == name ? it->Flags : 0;
}

struct TOpen {
    uint64_t Name;
    uint32_t Flags;
    bool Foreign; // an svg or math element, or inside one
    // One more than the stack position of the highest formatting element at
    // or below this one; 0 for none.
    uint32_t Formatting;
};

// A formatting element's start tag compares it, attributes and all, with
// every formatting element still active (the "Noah's Ark" clause): about
// eight times a scope check's work per element.
constexpr uint64_t kUnitsPerActiveFormatting = 8;

// The tree builder's list of active formatting elements, roughly: formatting
// elements stay on it after an ancestor's end tag has closed them, until
// their own end tag or the end of the cell (or caption, object...) they are
// in. Each method returns the entries it looked at.
class TActiveList {
public:
    // Entries after the last marker.
    size_t Entries() const { return FEntries.size() - FAfterMarker; }

    size_t Start(uint64_t name, std::string_view attributes) {
        const uint64_t key = Hash(attributes);
        size_t looked = 0, same = 0, earliest = 0;
        for (size_t k = FEntries.size(); k-- > FAfterMarker;) {
            ++looked;
            const TEntry &e = FEntries[k];
            // An <a> ends the one still active; at most three entries of
            // one name and attributes are kept (the "Noah's Ark" clause).
            if (name == kA && e.Name == kA) {
                FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(k));
                continue;
            }
            if (e.Name == name && e.Attributes == key) {
                ++same;
                earliest = k;
            }
        }
        if (same >= 3)
            FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(earliest));
        FEntries.push_back({name, key});
        return looked;
    }

    size_t End(uint64_t name) {
        size_t looked = 0;
        for (size_t k = FEntries.size(); k-- > FAfterMarker;) {
            ++looked;
            if (FEntries[k].Name == name) {
                FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
        return looked;
    }

    void Mark() {
        FMarkers.push_back(FAfterMarker);
        FEntries.push_back({0, 0});
        FAfterMarker = FEntries.size();
    }

    size_t ClearToMarker() {
        if (FMarkers.empty())
            return 0;
        const size_t looked = FEntries.size() - FAfterMarker + 1;
        FEntries.resize(FAfterMarker - 1);
        FAfterMarker = FMarkers.back();
        FMarkers.pop_back();
        return looked;
    }

private:
    struct TEntry {
        uint64_t Name; // 0: a marker
        uint64_t Attributes;
    };
    static constexpr uint64_t kA = Packed("a");

    static uint64_t Hash(std::string_view bytes) {
        uint64_t h = 0xcbf29ce484222325ULL;
        for (const char c : bytes) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ULL;
        }
        return h;
    }

    std::vector<TEntry> FEntries;
    // The index after the last marker, and those of the markers before it.
    size_t FAfterMarker = 0;
    std::vector<size_t> FMarkers;
};

// How many characters of text cost one unit per stack position: the look
// for a formatting element on the stack is a plain loop over pointers,
// about eight times cheaper per element than a tag's scope check.
constexpr uint64_t kCharactersPerUnit = 8;

// Whether a start tag of these flags implicitly closes the open element, and
// whether the search for the element it closes may look past it.
struct TImplied {
    bool Closes;
    bool PassOver;
};

TImplied ImpliedBy(uint32_t tag, const TOpen &open) {
    const uint32_t o = open.Flags;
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
            for (size_t i = 0; i < name.size() && same; ++i)
                same = LowerAscii(s[pos + 2 + i]) == name[i];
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
    TActiveList active;
    uint64_t work = 0;
    size_t pos = 0;
    const size_t n = s.size();
    std::array<char, 16> lower{};
    for (;;) {
        // Text: for each character the tree builder looks for the last
        // active formatting element among the open elements, from the
        // bottom of the stack up.
        const size_t next = std::min(s.find('<', pos), n);
        const uint64_t reach =
            std::max<uint64_t>(stack.empty() ? 0 : stack.back().Formatting, active.Entries());
        if (reach > 0 && next > pos) {
            const uint64_t cost = (next - pos) * reach / kCharactersPerUnit;
            if (work + cost > budget) {
                size_t cut =
                    pos + static_cast<size_t>((budget - work) * kCharactersPerUnit / reach);
                while (cut > pos && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
                    --cut;
                return cut;
            }
            work += cost;
        }
        if (next == n)
            return n;
        pos = next;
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
        if (i >= n || !IsAsciiAlpha(s[i])) {
            pos += 1;
            continue;
        }
        // The name, lower-cased; only its first bytes are kept.
        size_t len = 0;
        const size_t nameStart = i;
        while (i < n && !IsAsciiWhitespace(s[i]) && s[i] != '/' && s[i] != '>') {
            if (len < lower.size())
                lower[len++] = LowerAscii(s[i]);
            ++i;
        }
        const std::string_view nameText(lower.data(), len);
        const uint64_t name = Packed(nameText, i - nameStart);
        const uint32_t flags = FlagsOf(name);
        // The attributes: a quoted value may hold ">" (and "<").
        const size_t attributesStart = i;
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
        const std::string_view attributes = s.substr(attributesStart, i - attributesStart);

        work += stack.size() + 1;
        if (work > budget)
            return tagStart;

        if (endTag) {
            if (flags & kFormatting)
                work += active.End(name);
            if (flags & kMarker)
                work += active.ClearToMarker();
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
        const TOpen below = stack.empty() ? TOpen{} : stack.back();
        if (flags & kMarker)
            active.Mark();
        if (flags & kFormatting) {
            work += kUnitsPerActiveFormatting * active.Start(name, attributes);
            if (work > budget)
                return tagStart;
            stack.push_back({name, flags, foreign, static_cast<uint32_t>(stack.size() + 1)});
        } else {
            stack.push_back({name, flags, foreign, below.Formatting});
        }
    }
}
