#pragma once
// Server text on a terminal. Header lines, status texts, addresses from a
// Location are the server's bytes; written raw to a terminal, ESC and the
// other control bytes would be read as commands (move the cursor, rewrite
// what was shown, set the window title), so a server could change what the
// user sees. Every line of server text zentrovel-cli writes goes through
// AppendShownLine.

#include <string>
#include <string_view>

// The text with every control byte but TAB (0x00 to 0x1F, and DEL 0x7F)
// written as "\xHH" in upper-case hex, and so each byte of a C1 control
// character in UTF-8 (U+0080 to U+009F: C2 80 to C2 9F); every other byte
// as it is.
std::string TerminalSafe(std::string_view text);

// Appends the line and a line feed to out: made safe when the output is a
// terminal, and otherwise exact, without a copy of its own.
void AppendShownLine(std::string &out, std::string_view line, bool terminal);
