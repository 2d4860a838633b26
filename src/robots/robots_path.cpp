/*
 * Brings rule text and request paths to one spelling, so that comparing them octet by octet is
 * enough. A 256-entry table sorts octets into kept, encoded and percent, and AppendRobotsOctets
 * writes its output by that table in a single pass. Patterns call it piece by piece;
 * NormalizeRobotsPath calls it only from the first octet that is not kept as it stands.
 */
#include "robots/robots_path.h"

#include <array>

namespace {

enum TOctetKind : unsigned char { okEncode, okKeep, okPercent };

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

constexpr std::array<TOctetKind, 256> OctetKinds() {
    std::array<TOctetKind, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        const bool alnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        kinds[c] = alnum ? okKeep : okEncode;
    }
    // RFC 3986 2.2 and 2.3, less "*" and "$" (patterns give them a meaning)
    // and "#" (it would end the URI).
    for (char c : std::string_view("-._~:/?[]@!&'()+,;="))
        kinds[static_cast<unsigned char>(c)] = okKeep;
    kinds['%'] = okPercent;
    return kinds;
}

constexpr std::array<TOctetKind, 256> kOctetKinds = OctetKinds();
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void AppendEncoded(std::string &out, unsigned char c) {
    const char escape[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 15]};
    out.append(escape, 3);
}

} // namespace

void AppendRobotsOctets(std::string &out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (kOctetKinds[c]) {
        case okKeep:
            out += static_cast<char>(c);
            break;
        case okEncode:
            AppendEncoded(out, c);
            break;
        case okPercent: {
            // Both digits must lie within the text: a trailing "100%" or "%4" gives -1 here, just
            // as "%zz" does.
            const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
            if (low < 0) {
                // Only the "%" is used up; the octets after it go through the loop on their own,
                // so "%zz" becomes "%25zz".
                AppendEncoded(out, '%');
                break;
            }
            const unsigned char value = static_cast<unsigned char>(high * 16 + low);
            if (IsUnreserved(value))
                out += static_cast<char>(value);
            else
                AppendEncoded(out, value);
            // Steps over the two digits, so an escape is decoded once: "%2541" stays "%2541" and
            // does not turn into "A".
            i += 2;
            break;
        }
        }
    }
}

// The result views either pathAndQuery or scratch, so both must outlive its use, and pathAndQuery
// must not point into scratch, which gets overwritten.
std::string_view NormalizeRobotsPath(std::string_view pathAndQuery, std::string &scratch) {
    pathAndQuery = pathAndQuery.substr(0, pathAndQuery.find('#'));
    if (pathAndQuery.empty())
        return "/";
    // The kept prefix cannot end inside an escape, since "%" itself is not okKeep.
    size_t plain = 0;
    while (plain < pathAndQuery.size() &&
           kOctetKinds[static_cast<unsigned char>(pathAndQuery[plain])] == okKeep)
        ++plain;
    if (plain == pathAndQuery.size())
        return pathAndQuery;
    // Escapes triple an octet at most; most paths have a few.
    scratch.reserve(pathAndQuery.size() + 32);
    scratch.assign(pathAndQuery.substr(0, plain));
    AppendRobotsOctets(scratch, pathAndQuery.substr(plain));
    return scratch;
}
