#pragma once
// How the encoding of an HTML page is found before it is decoded: the
// answer's media type and charset parameter, a byte order mark, and the
// declarations the HTML standard's prescan reads from the first bytes.

#include "page/charset.h"

#include <cstddef>
#include <string>
#include <string_view>

// A Content-Type value read by the WHATWG MIME type rules ("parse a MIME
// type"), which browsers apply to the header.
struct TMediaType {
    // False when the value is empty or is no media type at all.
    bool Valid = false;
    // "type/subtype" in ASCII lower case.
    std::string Essence;
    // The charset parameter's value as written (quotes and escapes
    // removed); "" when there is none. The first of several wins.
    std::string Charset;
};
TMediaType ParseMediaType(std::string_view contentType);

// A byte order mark at the start of bytes: its encoding (UTF-8, UTF-16BE or
// UTF-16LE) with length set to its size; nullptr, with length 0, for none.
const TCharset *CharsetFromBom(std::string_view bytes, size_t &length);

// The number of bytes the HTML standard advises the prescan to look at.
inline constexpr size_t kPrescanBytes = 1024;

// The HTML standard's "prescan a byte stream to determine its encoding" on
// the first kPrescanBytes of bytes: the first <meta charset> or <meta
// http-equiv="Content-Type" content="...charset=..."> outside comments that
// names an encoding, as DeclaredCharset gives it; nullptr when there is none.
const TCharset *PrescanCharset(std::string_view bytes);

// The encoding a meta declaration switches the page to: UTF-16 found there
// means UTF-8 and x-user-defined means windows-1252, since a page that could
// carry the declaration in ASCII is neither. nullptr stays nullptr.
const TCharset *DeclaredCharset(const TCharset *charset);

// The HTML standard's "algorithm for extracting a character encoding from a
// meta element" applied to a content attribute: the encoding named after
// the first "charset" followed by "="; nullptr for none.
const TCharset *CharsetFromMetaContent(std::string_view content);

// The encoding an XML declaration at the very start of bytes names
// (<?xml version="1.0" encoding="..."?>); nullptr when there is no
// declaration, no encoding in it, or one that names no known encoding.
const TCharset *CharsetFromXmlDeclaration(std::string_view bytes);
