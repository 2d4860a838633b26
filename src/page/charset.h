#pragma once
// The character encodings a page can be written in: those of the WHATWG
// Encoding Standard, found by any of their labels, each with the name glibc's
// iconv knows it by.

#include <string_view>

struct TCharset {
    // The standard's name ("UTF-8", "windows-1251", "Shift_JIS").
    std::string_view Name;
    // The iconv name that decodes it; "" for the encodings decoded without
    // iconv (UTF-8, x-user-defined and replacement).
    std::string_view IconvName;
    // True when every byte below 0x80 stands for that ASCII character, so a
    // text of such bytes alone reads the same in UTF-8.
    bool AsciiCompatible;
    // True for the encodings of one byte per character.
    bool SingleByte = false;
};

// The encoding a label names, ignoring ASCII letter case and the ASCII
// whitespace around it ("get an encoding"); nullptr for a label that names
// none.
const TCharset *CharsetForLabel(std::string_view label);

// The encodings some rules name directly.
const TCharset &Utf8Charset();
const TCharset &Windows1252Charset();
bool IsUtf16(const TCharset &charset);
bool IsReplacement(const TCharset &charset);
bool IsUserDefined(const TCharset &charset);
