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
struct TName {
    uint64_t Packed = 0;
    bool operator==(const TName &) const = default;
};

constexpr TName Packed(std::string_view start, size_t length) {
    uint64_t v = 0;
    for (size_t i = 0; i < start.size() && i < 7; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(start[i])) << (8 * i);
    v |= static_cast<uint64_t>(std::min<size_t>(length, 255)) << 56;
    return TName{v};
}

constexpr TName Packed(std::string_view name) {
    return Packed(name, name.size());
}

bool IsOneOf(TName name, std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names)
        if (Packed(n) == name)
            return true;
    return false;
}

bool IsVoid(TName n) {
    return IsOneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                       "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr",
                       "image"});
}

// Elements whose content is text up to their end tag.
bool IsRawText(TName n) {
    return IsOneOf(
        n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Text-level elements: an implied end tag looks past them.
bool IsPhrasing(TName n) {
    return IsOneOf(n, {"a",    "abbr", "b",    "bdi",  "bdo",   "big",  "cite",   "code",
                       "data", "dfn",  "em",   "font", "i",     "kbd",  "label",  "mark",
                       "nobr", "q",    "s",    "samp", "small", "span", "strike", "strong",
                       "sub",  "sup",  "time", "tt",   "u",     "var"});
}

// Start tags that close an open p (the tree builder's "close a p element").
bool ClosesP(TName n) {
    return IsOneOf(n, {"address", "article", "aside",   "blockquote", "center",   "details",
                       "dialog",  "dir",     "div",     "dl",         "fieldset", "figcaption",
                       "figure",  "footer",  "form",    "h1",         "h2",       "h3",
                       "h4",      "h5",      "h6",      "header",     "hgroup",   "li",
                       "dd",      "dt",      "main",    "menu",       "nav",      "ol",
                       "p",       "pre",     "section", "summary",    "table",    "ul"});
}

// The open element a start tag implicitly closes, looked for among the top
// entries of the stack: whether open closes for name, and whether the search
// may look past open to the entries below it.
struct TImplied {
    bool Closes;
    bool PassOver;
};

TImplied ImpliedBy(TName name, TName open) {
    const bool phrasing = IsPhrasing(open);
    if (name == Packed("li"))
        return {open == Packed("li"), phrasing || IsOneOf(open, {"p", "div", "address"})};
    if (name == Packed("dd") || name == Packed("dt"))
        return {IsOneOf(open, {"dd", "dt"}), phrasing || IsOneOf(open, {"p", "div", "address"})};
    if (name == Packed("option"))
        return {open == Packed("option"), false};
    if (name == Packed("optgroup"))
        return {IsOneOf(open, {"option", "optgroup"}), open == Packed("option")};
    if (name == Packed("tr"))
        return {open == Packed("tr"), phrasing || IsOneOf(open, {"td", "th"})};
    if (name == Packed("td") || name == Packed("th"))
        return {IsOneOf(open, {"td", "th"}), phrasing};
    if (ClosesP(name))
        return {open == Packed("p"), phrasing};
    return {false, false};
}

// How far the search for an implicitly closed element goes down the stack.
constexpr size_t kImpliedSearch = 8;

bool IsForeignRoot(TName n) {
    return n == Packed("svg") || n == Packed("math");
}

// HTML elements whose start tag ends foreign content.
bool BreaksOutOfForeign(TName n) {
    return IsOneOf(
        n, {"b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
            "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
            "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
            "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
            "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"});
}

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

struct TOpen {
    TName Name;
    bool Foreign; // an svg or math element, or inside one
};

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
        const TName name = Packed(nameText, i - nameStart);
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
        if (IsRawText(name)) {
            const size_t close = FindEndTag(s, pos, nameText);
            if (close == std::string_view::npos)
                return n;
            pos = close;
            continue;
        }
        if (name == Packed("plaintext"))
            return n;
        if (IsVoid(name))
            continue;
        const bool inForeign = !stack.empty() && stack.back().Foreign;
        if (inForeign && BreaksOutOfForeign(name)) {
            while (!stack.empty() && stack.back().Foreign)
                stack.pop_back();
        } else if (inForeign && selfClosing) {
            continue;
        }
        for (size_t k = stack.size(), seen = 0; k-- > 0 && seen < kImpliedSearch; ++seen) {
            const TImplied implied = ImpliedBy(name, stack[k].Name);
            if (implied.Closes) {
                stack.resize(k);
                break;
            }
            if (!implied.PassOver)
                break;
        }
        const bool foreign = (!stack.empty() && stack.back().Foreign) || IsForeignRoot(name);
        stack.push_back({name, foreign});
    }
    return n;
}
