/*
 * Checks decoding of bytes in a labelled charset to UTF-8, covering legacy multi-byte, single-byte
 * and UTF-16 input as well as repair of broken UTF-8. A label is first resolved to a charset,
 * which DecodeToUtf8 takes along with a storage string owned by the caller. The result is a view,
 * and one test pins when it points straight at the input.
 */
#include "page/text_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result is copied because the view may point into the local storage, which dies on return.
// The label must be one that CharsetForLabel knows, since its result is dereferenced unchecked.
std::string Decode(std::string_view bytes, const char *label) {
    std::string storage;
    return std::string(DecodeToUtf8(bytes, *CharsetForLabel(label), storage));
}

} // namespace

TEST(TextDecoder, Decodes) {
    struct Case {
        const char *name;
        // A std::string rather than a pointer, so that the UTF-16 cases can carry zero bytes by
        // giving an explicit length.
        std::string bytes;
        const char *label;
        const char *text;
    } cases[] = {
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", "windows-1251", "Привет, мир"},
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r", "Привет"},
        {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA", "shift_jis", "日本語"},
        // Trail bytes in the ASCII range, 0x5C among them, are not ASCII.
        {"Shift_JIS 5C trail byte", "\x95\x5C\x8E\xA6\\", "shift_jis", "表示\\"},
        {"GBK", "\xD6\xD0\xCE\xC4", "gbk", "中文"},
        {"EUC-JP", "\xC6\xFC\xCB\xDC", "euc-jp", "日本"},
        {"ISO-2022-JP", "\x1B$B\x46\x7C\x4B\x5C\x1B(Bx", "iso-2022-jp", "日本x"},
        {"UTF-16LE", std::string("h\0i\0", 4), "utf-16le", "hi"},
        {"UTF-16BE", std::string("\0h\x30\x42", 4), "utf-16be", "hあ"},
        {"windows-1252 0x80", "\x80 caf\xE9", "windows-1252", "€ café"},
        {"windows-1252 unassigned byte is its C1 control", "a\x81z", "windows-1252", "a\xC2\x81z"},
        {"x-user-defined", "a\x80\xFF", "x-user-defined", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        {"replacement", "anything <script>", "iso-2022-kr", "\xEF\xBF\xBD"},
        {"replacement of nothing", "", "iso-2022-kr", ""},
        // Invalid sequences become U+FFFD and decoding goes on.
        {"Shift_JIS lead byte at the end", "ab\x82", "shift_jis", "ab\xEF\xBF\xBD"},
        {"Shift_JIS lead byte before a space", "\x82 ab", "shift_jis", "\xEF\xBF\xBD ab"},
        {"UTF-16LE odd length", std::string("h\0i", 3), "utf-16le", "h\xEF\xBF\xBD"},
        {"UTF-16LE lone surrogate", std::string("\x00\xD8h\0", 4), "utf-16le", "\xEF\xBF\xBDh"},
        {"ASCII in an ASCII-compatible encoding", "plain <b>text</b>", "windows-1251",
         "plain <b>text</b>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.bytes, c.label), c.text);
    }
}

TEST(TextDecoder, RepairsUtf8AsTheWhatwgDecoder) {
    // One U+FFFD per maximal subpart of an ill-formed sequence.
    const std::string r = "\xEF\xBF\xBD";
    // F0 90 80 is a valid start of a longer sequence, so it collapses into one U+FFFD. ED cannot
    // be followed by A0, so ED A0 80 fails at every byte and gives three.
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"valid", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"truncated four-byte sequence",
         "\xF0\x90\x80"
         "a",
         r + "a"},
        {"truncated three-byte sequence",
         "\xE2\x82"
         "A",
         r + "A"},
        {"overlong two-byte form", "\xC0\x80", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"lone continuation",
         "a\x80"
         "b",
         "a" + r + "b"},
        {"0xFF", "\xFF", r},
        {"cut at the end", "a\xE2\x82", "a" + r},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.bytes, "utf-8"), c.text);
        // No valid input changes in decoding and every repair does alter the bytes, so equality
        // with the expected text doubles as the validity answer.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.bytes == c.text);
    }
}

TEST(TextDecoder, ViewsTheBytesWhenTheyAreTheText) {
    std::string storage;
    const std::string utf8 = "d\xC3\xA9j\xC3\xA0 vu";
    // Comparing data pointers, not contents, proves that nothing was copied.
    EXPECT_EQ(DecodeToUtf8(utf8, Utf8Charset(), storage).data(), utf8.data());
    const std::string ascii = "<p>plain</p>";
    EXPECT_EQ(DecodeToUtf8(ascii, *CharsetForLabel("shift_jis"), storage).data(), ascii.data());
    // UTF-16 is never ASCII-compatible.
    EXPECT_NE(DecodeToUtf8(ascii, *CharsetForLabel("utf-16le"), storage).data(), ascii.data());
}

TEST(TextDecoder, SingleByteEncodingsDecodeEveryByte) {
    // Byte by byte as the standard's tables give it: windows-1258 does not
    // compose a letter with the tone mark after it, and KOI8-U has its
    // Ukrainian letters.
    EXPECT_EQ(Decode("a\xEC"
                     "b",
                     "windows-1258"),
              "a\xCC\x81"
              "b");
    EXPECT_EQ(Decode("\xA4\xA6\xA7", "koi8-u"), "єії");
    // 0x98 is unassigned here and becomes the control U+0098, while the unassigned 0xDB of
    // windows-874 below becomes U+FFFD.
    EXPECT_EQ(Decode("\xE0\x98", "windows-1251"), "а\xC2\x98");
    EXPECT_EQ(Decode("\xDB", "windows-874"), "\xEF\xBF\xBD");
}
