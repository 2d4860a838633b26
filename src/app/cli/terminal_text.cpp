/*
 * Escapes the bytes a terminal would obey in one pass over the text, then adds the line's own feed
 * after that pass, so a line feed inside the text shows as \x0A.
 */
#include "app/cli/terminal_text.h"

namespace {

void AppendHex(std::string &out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    // An unsigned byte keeps both indexes within 0 to 15: ESC, 0x1B, gives 1 and then B.
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

bool IsControl(unsigned char byte) {
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// A terminal that reads UTF-8 may obey U+0080 to U+009F as it obeys ESC
// sequences (U+009B is CSI, U+009D is OSC).
bool StartsC1(std::string_view text, size_t at) {
    // A C2 that ends the text has no second byte to test and is copied as it is.
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

} // namespace

std::string TerminalSafe(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (IsControl(byte)) {
            AppendHex(safe, byte);
        } else if (StartsC1(text, i)) {
            AppendHex(safe, byte);
            // Stepping i here consumes the pair, so C2 9B becomes \xC2\x9B and 9B is not copied
            // raw next.
            AppendHex(safe, static_cast<unsigned char>(text[++i]));
        } else {
            safe += text[i];
        }
    }
    return safe;
}

void AppendShownLine(std::string &out, std::string_view line, bool terminal) {
    if (terminal)
        out += TerminalSafe(line);
    else
        out += line;
    out += '\n';
}
