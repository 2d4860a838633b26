/*
 * Finds out which encoding a page declares, from its media type, a byte order mark, a meta tag
 * near its start or an XML declaration. Each source has its own function, and none keeps state
 * between calls. ParseMediaType returns the charset parameter as text, while the others resolve
 * the label through CharsetForLabel and return a row of its table, or nullptr when their source
 * tells nothing. PrescanCharset walks the tags with GetAttribute, hands content values to
 * CharsetFromMetaContent and passes its find through DeclaredCharset.
 */
#include "page/encoding_sniffing.h"

#include "page/ascii_chars.h"

#include <algorithm>
#include <vector>

namespace {

// HTTP whitespace: the MIME type rules trim with this set.
bool IsHttpWhitespace(char c) {
    // Form feed is left out, unlike in IsAsciiWhitespace, so the two are not interchangeable.
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// RFC 9110 5.6.2 token characters.
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Empty text is no token, which makes ParseMediaType reject "text/" and "/html".
bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// Tab, space to "~" and the bytes from 0x80 up.
bool IsQuotedStringTokenChar(char c) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the last
    // comparison.
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u <= 0x7E) || u >= 0x80;
}

std::string_view TrimHttpWhitespace(std::string_view text) {
    while (!text.empty() && IsHttpWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsHttpWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The prescan's "get an attribute": reads one attribute at pos (lower-cased
// name and value) and returns false when the tag ends first or the bytes
// run out; eof is set in the second case.
bool GetAttribute(std::string_view s, size_t &pos, std::string &name, std::string &value,
                  bool &eof) {
    // The strings are reset on each call but eof is not, so the caller must pass it in as false.
    name.clear();
    value.clear();
    const size_t n = s.size();
    while (pos < n && (IsAsciiWhitespace(s[pos]) || s[pos] == '/'))
        ++pos;
    if (pos >= n) {
        eof = true;
        return false;
    }
    if (s[pos] == '>')
        return false;
    bool equals = false;
    for (; pos < n; ++pos) {
        const char c = s[pos];
        // A "=" before any name byte falls through and becomes the first byte of the name.
        if (c == '=' && !name.empty()) {
            equals = true;
            ++pos;
            break;
        }
        if (IsAsciiWhitespace(c))
            break;
        // An attribute without a value. pos stays on the "/" or ">", so the next call skips the
        // slash or reports the end of the tag.
        if (c == '/' || c == '>')
            return true;
        name += LowerAscii(c);
    }
    if (!equals) {
        // Spaces, then a "=" or the next attribute.
        while (pos < n && IsAsciiWhitespace(s[pos]))
            ++pos;
        if (pos >= n) {
            eof = true;
            return false;
        }
        // The byte after the spaces starts the next attribute, or is the "/" or ">" that follows;
        // pos stays on it for the next call.
        if (s[pos] != '=')
            return true;
        ++pos;
    }
    while (pos < n && IsAsciiWhitespace(s[pos]))
        ++pos;
    if (pos >= n) {
        eof = true;
        return false;
    }
    if (s[pos] == '"' || s[pos] == '\'') {
        const char quote = s[pos];
        for (++pos; pos < n; ++pos) {
            if (s[pos] == quote) {
                ++pos;
                return true;
            }
            value += LowerAscii(s[pos]);
        }
        eof = true;
        return false;
    }
    if (s[pos] == '>')
        return true;
    // An unquoted value ends at whitespace or ">" but not at "/", so "charset=utf-8/>" yields
    // "utf-8/", which names no encoding.
    for (; pos < n; ++pos) {
        const char c = s[pos];
        if (IsAsciiWhitespace(c) || c == '>')
            return true;
        value += LowerAscii(c);
    }
    eof = true;
    return false;
}

} // namespace

// Splits a Content-Type value into a lower-cased essence and its first usable charset. For
// "Text/HTML ; Charset=UTF-8" the Essence is "text/html" and the Charset "UTF-8", letter case
// kept. A missing slash or a part that is no token returns the result before Valid is set.
TMediaType ParseMediaType(std::string_view contentType) {
    TMediaType result;
    const std::string_view input = TrimHttpWhitespace(contentType);
    const size_t slash = input.find('/');
    if (slash == std::string_view::npos)
        return result;
    const std::string_view type = input.substr(0, slash);
    size_t pos = slash + 1;
    const size_t semicolon = std::min(input.find(';', pos), input.size());
    std::string_view subtype = input.substr(pos, semicolon - pos);
    while (!subtype.empty() && IsHttpWhitespace(subtype.back()))
        subtype.remove_suffix(1);
    if (!IsToken(type) || !IsToken(subtype))
        return result;
    result.Valid = true;
    for (const char c : type)
        result.Essence += LowerAscii(c);
    result.Essence += '/';
    for (const char c : subtype)
        result.Essence += LowerAscii(c);

    pos = semicolon;
    bool haveCharset = false;
    // At the top of each round pos is on a ";" or at the end of the input, and each branch below
    // must leave it so.
    while (pos < input.size()) {
        ++pos; // the ";"
        while (pos < input.size() && IsHttpWhitespace(input[pos]))
            ++pos;
        size_t end = pos;
        while (end < input.size() && input[end] != ';' && input[end] != '=')
            ++end;
        const std::string_view name = input.substr(pos, end - pos);
        pos = end;
        if (pos >= input.size())
            break;
        if (input[pos] == ';')
            continue;
        ++pos; // the "="
        std::string value;
        if (pos < input.size() && input[pos] == '"') {
            // A quoted string: a backslash takes the next byte as it is.
            for (++pos; pos < input.size(); ++pos) {
                const char c = input[pos];
                if (c == '"') {
                    ++pos;
                    break;
                }
                // The backslash is dropped and the byte after it taken, even a quote; a backslash
                // that is the last byte is kept itself.
                if (c == '\\' && pos + 1 < input.size())
                    ++pos;
                value += input[pos];
            }
            // Bytes between the closing quote and the next ";" are ignored.
            while (pos < input.size() && input[pos] != ';')
                ++pos;
        } else {
            end = std::min(input.find(';', pos), input.size());
            value = std::string(TrimHttpWhitespace(input.substr(pos, end - pos)));
            pos = end;
            // An empty unquoted value does not count, so a later charset can still be taken; an
            // empty quoted one does count and blocks later ones.
            if (value.empty())
                continue;
        }
        // The length test is needed because StartsWithNoCase alone would also accept "charsets".
        const bool named = name.size() == 7 && StartsWithNoCase(name, "charset");
        if (named && !haveCharset &&
            std::all_of(value.begin(), value.end(), IsQuotedStringTokenChar)) {
            result.Charset = std::move(value);
            haveCharset = true;
        }
    }
    return result;
}

// length receives the size of the mark in bytes, 3 or 2, and 0 together with nullptr when there is
// none.
const TCharset *CharsetFromBom(std::string_view bytes, size_t &length) {
    length = 0;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        length = 3;
        return &Utf8Charset();
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        length = 2;
        return CharsetForLabel("utf-16be");
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        length = 2;
        return CharsetForLabel("utf-16le");
    }
    return nullptr;
}

// Looks at no more than the first kPrescanBytes bytes. Comments and other tags are stepped over
// whole, so a "<meta" inside a comment or a quoted attribute is not taken for a tag. A construct
// still open at the limit ends the search with nullptr.
const TCharset *PrescanCharset(std::string_view bytes) {
    const std::string_view s = bytes.substr(0, std::min(bytes.size(), kPrescanBytes));
    const size_t n = s.size();
    std::string name, value;
    std::vector<std::string> seen;
    for (size_t pos = 0; pos < n; ++pos) {
        const std::string_view rest = s.substr(pos);
        if (rest.starts_with("<!--")) {
            // The "-->" may share its dashes with the "<!--".
            const size_t close = s.find("-->", pos + 2);
            if (close == std::string_view::npos)
                return nullptr;
            // Leaves pos on the ">", and the loop's increment steps past it. For "<!-->" at 0 the
            // match is at 2 and pos becomes 4.
            pos = close + 2;
            continue;
        }
        if (StartsWithNoCase(rest, "<meta") && rest.size() > 5 &&
            (IsAsciiWhitespace(rest[5]) || rest[5] == '/')) {
            pos += 5;
            // A repeated attribute is skipped, as the tokenizer drops it.
            seen.clear();
            bool gotPragma = false, eof = false;
            int needPragma = -1; // -1: not known, 0: no, 1: yes
            const TCharset *charset = nullptr;
            while (GetAttribute(s, pos, name, value, eof)) {
                if (std::find(seen.begin(), seen.end(), name) != seen.end())
                    continue;
                seen.push_back(name);
                if (name == "http-equiv") {
                    if (value == "content-type")
                        gotPragma = true;
                } else if (name == "content") {
                    // The first content that names an encoding is kept, and it does not displace
                    // one from a charset attribute. A charset attribute overrides in either order,
                    // even with an unknown label, which resets charset to nullptr.
                    if (charset == nullptr) {
                        charset = CharsetFromMetaContent(value);
                        if (charset != nullptr)
                            needPragma = 1;
                    }
                } else if (name == "charset") {
                    charset = CharsetForLabel(value);
                    needPragma = 0;
                }
            }
            if (eof)
                return nullptr;
            // An encoding found in content counts only beside http-equiv="content-type"; one from
            // a charset attribute needs no such partner. Otherwise the scan goes on after this
            // tag.
            if (needPragma == -1 || (needPragma == 1 && !gotPragma) || charset == nullptr)
                continue;
            return DeclaredCharset(charset);
        }
        // Setting bit 0x20 lowers a letter: "M" (0x4D) becomes "m" (0x6D). "[" becomes "{", which
        // lies beyond "z" and fails.
        const bool letterAfter =
            rest.size() > 1 && ((rest[1] | 0x20) >= 'a' && (rest[1] | 0x20) <= 'z');
        const bool letterAfterSlash = rest.size() > 2 && rest[1] == '/' &&
                                      ((rest[2] | 0x20) >= 'a' && (rest[2] | 0x20) <= 'z');
        if (rest[0] == '<' && (letterAfter || letterAfterSlash)) {
            while (pos < n && !IsAsciiWhitespace(s[pos]) && s[pos] != '>')
                ++pos;
            bool eof = false;
            // The attributes are read only to move pos to the tag's real end, since a quoted value
            // may contain ">".
            while (GetAttribute(s, pos, name, value, eof)) {
            }
            if (eof)
                return nullptr;
            continue;
        }
        if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
            const size_t close = s.find('>', pos + 2);
            if (close == std::string_view::npos)
                return nullptr;
            pos = close;
        }
    }
    return nullptr;
}

// A meta tag that could be read as ASCII bytes cannot stand in UTF-16 text, so such a claim is
// taken as UTF-8; x-user-defined becomes windows-1252.
const TCharset *DeclaredCharset(const TCharset *charset) {
    if (charset == nullptr)
        return nullptr;
    if (IsUtf16(*charset))
        return &Utf8Charset();
    if (IsUserDefined(*charset))
        return &Windows1252Charset();
    return charset;
}

// Extracts the label after "charset=" and resolves it, without the substitutions of
// DeclaredCharset. In "text/html; charset=utf-8" the word is found at 11, the "=" at 18, and the
// label runs from 19 to the end.
const TCharset *CharsetFromMetaContent(std::string_view content) {
    size_t pos = 0;
    for (;;) {
        // The next "charset", in any letter case.
        size_t at = std::string_view::npos;
        for (size_t i = pos; i + 7 <= content.size(); ++i)
            if (StartsWithNoCase(content.substr(i), "charset")) {
                at = i;
                break;
            }
        if (at == std::string_view::npos)
            return nullptr;
        pos = at + 7;
        while (pos < content.size() && IsAsciiWhitespace(content[pos]))
            ++pos;
        // A "charset" without "=" is passed over and the search resumes from pos, so "charset
        // charset=koi8-r" still gives KOI8-R.
        if (pos >= content.size() || content[pos] != '=')
            continue;
        ++pos;
        while (pos < content.size() && IsAsciiWhitespace(content[pos]))
            ++pos;
        if (pos >= content.size())
            return nullptr;
        const char c = content[pos];
        if (c == '"' || c == '\'') {
            const size_t close = content.find(c, pos + 1);
            if (close == std::string_view::npos)
                return nullptr;
            return CharsetForLabel(content.substr(pos + 1, close - pos - 1));
        }
        size_t end = pos;
        while (end < content.size() && !IsAsciiWhitespace(content[end]) && content[end] != ';')
            ++end;
        return CharsetForLabel(content.substr(pos, end - pos));
    }
}

// Matches "<?xml" and "encoding" in lower case only, and returns a UTF-16 label's row as it is,
// unlike PrescanCharset.
const TCharset *CharsetFromXmlDeclaration(std::string_view bytes) {
    // XML 1.0 2.8 and 4.3.3: the declaration must come first, and its
    // encoding pseudo-attribute follows the version.
    if (!bytes.starts_with("<?xml") || bytes.size() < 6 || !IsAsciiWhitespace(bytes[5]))
        return nullptr;
    // Without a "?>" this is npos, and the minimum below falls back to the scan limit.
    const size_t close = bytes.find("?>");
    const std::string_view decl =
        bytes.substr(0, std::min(close, std::min(bytes.size(), kPrescanBytes)));
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return nullptr;
    size_t pos = at + 8;
    while (pos < decl.size() && IsAsciiWhitespace(decl[pos]))
        ++pos;
    if (pos >= decl.size() || decl[pos] != '=')
        return nullptr;
    ++pos;
    while (pos < decl.size() && IsAsciiWhitespace(decl[pos]))
        ++pos;
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\''))
        return nullptr;
    // The closing quote must be the same character as the opening one and lie before the "?>".
    const size_t end = decl.find(decl[pos], pos + 1);
    if (end == std::string_view::npos)
        return nullptr;
    return CharsetForLabel(decl.substr(pos + 1, end - pos - 1));
}
