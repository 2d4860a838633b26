/*
 * Reads a Link header value in one forward pass: a single position moves through the text, and the
 * small skipping helpers advance it by reference. Malformed input raises no error; the parser
 * skips to the next comma outside quotes or stops, keeping the links already read. Relation lists
 * are split by one shared walker, used both to normalise a rel while parsing and to search one
 * afterwards. Results are owned strings, so they may outlive the text parsed.
 */
#include "page/link_header.h"

#include "core/text.h"
#include "page/ascii_chars.h"

namespace {

bool IsOws(char c) {
    return c == ' ' || c == '\t';
}

void SkipOws(std::string_view s, size_t &pos) {
    while (pos < s.size() && IsOws(s[pos]))
        ++pos;
}

// Calls take(type) for each relation type of a rel value (RFC 8288 3.3:
// separated by whitespace), until it returns false.
template <class Take> void ForEachRelationType(std::string_view rel, Take take) {
    size_t i = 0;
    while (i < rel.size()) {
        while (i < rel.size() && IsAsciiWhitespace(rel[i]))
            ++i;
        const size_t start = i;
        while (i < rel.size() && !IsAsciiWhitespace(rel[i]))
            ++i;
        // Trailing whitespace leaves i equal to start, so take never sees an empty type.
        if (i > start && !take(rel.substr(start, i - start)))
            return;
    }
}

// Relation types in lower case, one space between them.
std::string NormalisedRel(std::string_view rel) {
    std::string out;
    ForEachRelationType(rel, [&](std::string_view type) {
        if (!out.empty())
            out += ' ';
        out += LowerCase(type);
        return true;
    });
    return out;
}

// Skips to just past the next comma that is outside a quoted string.
void SkipToNextValue(std::string_view s, size_t &pos) {
    bool quoted = false;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (quoted) {
            if (c == '\\')
                ++pos;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            ++pos;
            return;
        }
    }
}

} // namespace

std::vector<TLinkValue> ParseLinkHeader(std::string_view s, size_t maxLinks) {
    std::vector<TLinkValue> links;
    size_t pos = 0;
    while (pos < s.size() && links.size() < maxLinks) {
        while (pos < s.size() && (IsOws(s[pos]) || s[pos] == ','))
            ++pos;
        if (pos >= s.size())
            break;
        if (s[pos] != '<') {
            SkipToNextValue(s, pos);
            continue;
        }
        // Searching straight for ">" keeps commas and semicolons inside the target: "<a,b;c>"
        // gives "a,b;c". With no ">" left, parsing ends.
        const size_t close = s.find('>', pos + 1);
        if (close == std::string_view::npos)
            break;
        TLinkValue link;
        link.Target = std::string(s.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        bool haveRel = false, haveLang = false;
        for (;;) {
            SkipOws(s, pos);
            if (pos >= s.size() || s[pos] != ';')
                break;
            ++pos;
            SkipOws(s, pos);
            const size_t nameStart = pos;
            while (pos < s.size() && s[pos] != '=' && s[pos] != ';' && s[pos] != ',' &&
                   !IsOws(s[pos]))
                ++pos;
            const std::string_view name = s.substr(nameStart, pos - nameStart);
            SkipOws(s, pos);
            std::string value;
            if (pos < s.size() && s[pos] == '=') {
                ++pos;
                SkipOws(s, pos);
                if (pos < s.size() && s[pos] == '"') {
                    for (++pos; pos < s.size(); ++pos) {
                        if (s[pos] == '"') {
                            ++pos;
                            break;
                        }
                        // The backslash is dropped and the next character taken literally; a
                        // backslash that ends the input is kept.
                        if (s[pos] == '\\' && pos + 1 < s.size())
                            ++pos;
                        value += s[pos];
                    }
                } else {
                    const size_t start = pos;
                    while (pos < s.size() && s[pos] != ';' && s[pos] != ',' && !IsOws(s[pos]))
                        ++pos;
                    value = std::string(s.substr(start, pos - start));
                }
            }
            // A flag, not an empty Rel, marks the first one: in "rel=\"\"; rel=next" the empty
            // value stays. A bare "rel" without "=" counts too.
            if (SameText(name, "rel") && !haveRel) {
                link.Rel = NormalisedRel(value);
                haveRel = true;
            } else if (SameText(name, "hreflang") && !haveLang) {
                link.Hreflang = std::move(value);
                haveLang = true;
            }
        }
        links.push_back(std::move(link));
        // Whatever is left of this link-value up to its comma is not ours.
        SkipToNextValue(s, pos);
    }
    return links;
}

bool HasRelationType(std::string_view rel, std::string_view type) {
    bool found = false;
    ForEachRelationType(rel, [&](std::string_view each) {
        // Stopping at the first match matters, since a later type would overwrite found:
        // "canonical next" would otherwise report no "canonical".
        found = SameText(each, type);
        return !found;
    });
    return found;
}
