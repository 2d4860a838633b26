/*
 * Checks how text is made fit for a terminal: a table of inputs goes through TerminalSafe, which
 * must escape control bytes and leave other text alone, and AppendShownLine is called once with
 * its flag set and once without.
 */
#include "app/cli/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(TerminalText, ControlBytesButTabAreShownAsHex) {
    struct Case {
        const char *name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text stays", "Server: nginx", "Server: nginx"},
        {"TAB stays", "X-A:\tb", "X-A:\tb"},
        {"ESC sequence", "X: \x1b[2J\x1b]0;title\x07", "X: \\x1B[2J\\x1B]0;title\\x07"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"CR and LF", "a\rb\nc", "a\\x0Db\\x0Ac"},
        {"last control byte and DEL", "\x1f\x7f", "\\x1F\\x7F"},
        {"bytes above DEL stay", "caf\xc3\xa9 \x80", "caf\xc3\xa9 \x80"},
        {"C1 controls in UTF-8: CSI and the last",
         "a\xc2\x9b"
         "2J\xc2\x9f",
         "a\\xC2\\x9B2J\\xC2\\x9F"},
        {"first C1 control", "\xc2\x80", "\\xC2\\x80"},
        {"no-break space after them stays", "\xc2\xa0", "\xc2\xa0"},
        {"a lone C2 at the end stays", "x\xc2", "x\xc2"},
        {"a backslash stays", "a\\x41", "a\\x41"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        // All rows share one EXPECT_EQ, so only this name tells which one failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalSafe(c.text), c.shown);
    }
}

TEST(TerminalText, ShownLinesAreSafeOnlyOnATerminal) {
    std::string out = "a\n";
    // The flag alone decides whether ESC becomes the four characters \x1B or goes out raw; both
    // calls keep what out holds and end their line.
    AppendShownLine(out, "X: \x1b[2J", true);
    AppendShownLine(out, "X: \x1b[2J", false);
    EXPECT_EQ(out, "a\nX: \\x1B[2J\nX: \x1b[2J\n");
}
