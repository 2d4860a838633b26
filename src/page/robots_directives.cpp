/*
 * Turns comma-separated robots directives into a normalised, duplicate-free list. RobotsTagApplies
 * picks out the part of a header value that holds directives, as a view into the caller's text,
 * and AppendRobotsDirectives can take that view and add its items to a vector. SortDirectives then
 * puts the vector in an order fit for comparison.
 */
#include "page/robots_directives.h"

#include "core/text.h"

#include <algorithm>

namespace {

bool IsSpace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Normalised(std::string_view item) {
    std::string out;
    // A whitespace run is only remembered here; it is written once the next character shows it is
    // not beside a colon.
    bool space = false;
    for (const char raw : TrimSpaces(item)) {
        const char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw + 32) : raw;
        if (IsSpace(c)) {
            space = true;
            continue;
        }
        if (c == ':') {
            space = false;
            out += c;
            continue;
        }
        if (space && !out.empty() && out.back() != ':')
            out += ' ';
        space = false;
        out += c;
    }
    if (out.size() > kMaxDirectiveBytes) {
        // Cut at a character boundary.
        size_t cut = kMaxDirectiveBytes;
        // With a two-byte character at bytes 127 and 128, out[128] is a continuation byte, so the
        // cut moves back to 127.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

} // namespace

void AppendRobotsDirectives(std::string_view list, std::vector<std::string> &directives) {
    size_t pos = 0;
    // Entries from earlier calls count towards the cap. When no comma is left, comma is
    // list.size(), so pos ends one past it and stops the loop.
    while (pos <= list.size() && directives.size() < kMaxRobotsDirectives) {
        const size_t comma = std::min(list.find(',', pos), list.size());
        std::string item = Normalised(list.substr(pos, comma - pos));
        if (!item.empty() &&
            std::find(directives.begin(), directives.end(), item) == directives.end())
            directives.push_back(std::move(item));
        pos = comma + 1;
    }
}

bool RobotsTagApplies(std::string_view value, std::string_view token,
                      std::string_view &directives) {
    directives = value;
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return true;
    const std::string_view name = TrimSpaces(value.substr(0, colon));
    // A list before the colon ("noindex, max-snippet: 20") or a name with
    // spaces is no crawler name.
    if (name.empty() || name.find_first_of(", \t") != std::string_view::npos)
        return true;
    // Without this, "max-snippet: 20" would be read as a rule for a crawler called max-snippet.
    for (const std::string_view valued :
         {"unavailable_after", "max-snippet", "max-image-preview", "max-video-preview"})
        if (SameText(name, valued))
            return true;
    directives = value.substr(colon + 1);
    return !token.empty() && SameText(name, token);
}

void SortDirectives(std::vector<std::string> &directives) {
    std::sort(directives.begin(), directives.end());
    // unique drops only adjacent repeats, so the sort must come first.
    directives.erase(std::unique(directives.begin(), directives.end()), directives.end());
}
