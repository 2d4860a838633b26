#include "app/cli/terminal_text.h"

std::string TerminalSafe(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            safe += "\\x";
            safe += kHex[byte >> 4];
            safe += kHex[byte & 0xF];
        } else {
            safe += c;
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
