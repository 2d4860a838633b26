/*
 * Checks the ways a page's character encoding is named: by a label, by a byte order mark, by
 * markup near the start of the body, by the content value of a meta and by an XML declaration.
 * Each lookup ends in a TCharset pointer, null when nothing was recognised, and NameOf turns both
 * outcomes into text so that one comparison covers them. The tables run under SCOPED_TRACE, so a
 * failure tells which row it came from. A further test opens the iconv converter that each listed
 * label leads to, since a known name is of no use without its table.
 */
#include "page/encoding_sniffing.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

// A null charset becomes "none", so a row can expect a failed lookup in the same way as a found
// one, and a mismatch prints names rather than addresses.
std::string NameOf(const TCharset *charset) {
    return charset == nullptr ? "none" : std::string(charset->Name);
}

} // namespace

// Case and the whitespace around a label are ignored, but not whitespace inside it: " UTF8\t"
// gives UTF-8 while "latin 1" gives none. Several labels lead to a wider encoding than they name,
// as with latin1 and us-ascii, which both read as windows-1252.
TEST(Charset, LabelsNameTheStandardsEncodings) {
    struct Case {
        const char *label;
        const char *name;
    } cases[] = {
        {"utf-8", "UTF-8"},
        {" UTF8\t", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"latin1", "windows-1252"},
        {"ISO-8859-1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"cp1251", "windows-1251"},
        {"x-cp1251", "windows-1251"},
        {"sjis", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"},
        {"gb2312", "GBK"},
        {"GB18030", "gb18030"},
        {"ks_c_5601-1987", "EUC-KR"},
        {"big5-hkscs", "Big5"},
        {"koi8-ru", "KOI8-U"},
        {"iso-8859-8-i", "ISO-8859-8-I"},
        {"utf-16", "UTF-16LE"},
        {"unicodefffe", "UTF-16BE"},
        {"iso-2022-kr", "replacement"},
        {"x-user-defined", "x-user-defined"},
        {"utf-7", "none"},
        {"", "none"},
        {"latin 1", "none"},
        {"a-label-much-longer-than-any-known-one", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NameOf(CharsetForLabel(c.label)), c.name);
    }
}

TEST(Charset, EveryIconvTableOpens) {
    // A label per encoding that iconv decodes; a C library without one of
    // these tables would show such pages as undecodable.
    for (const char *label :
         {"ibm866",       "iso-8859-2",   "iso-8859-3",     "iso-8859-4",   "iso-8859-5",
          "iso-8859-6",   "iso-8859-7",   "iso-8859-8",     "iso-8859-8-i", "iso-8859-10",
          "iso-8859-13",  "iso-8859-14",  "iso-8859-15",    "iso-8859-16",  "koi8-r",
          "koi8-u",       "macintosh",    "windows-874",    "windows-1250", "windows-1251",
          "windows-1252", "windows-1253", "windows-1254",   "windows-1255", "windows-1256",
          "windows-1257", "windows-1258", "x-mac-cyrillic", "gbk",          "gb18030",
          "big5",         "euc-jp",       "iso-2022-jp",    "shift_jis",    "euc-kr",
          "utf-16be",     "utf-16le"}) {
        SCOPED_TRACE(label);
        const TCharset *charset = CharsetForLabel(label);
        // The lines below dereference the charset, so a null one must leave the test here; labels
        // after it are then not tried.
        ASSERT_NE(charset, nullptr);
        ASSERT_FALSE(charset->IconvName.empty());
        // iconv_open takes a null-terminated name, hence the std::string made from IconvName.
        iconv_t cd = iconv_open("UTF-8", std::string(charset->IconvName).c_str());
        // iconv_open reports failure as -1 cast to iconv_t, not as null. EXPECT rather than ASSERT
        // lets the loop go on, so one run lists each table that is absent.
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
        // Only a descriptor that was opened may be closed; -1 is not one.
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
}

// The essence is lower-cased, while the charset keeps the case it was written in and is not
// checked against the known labels. The first charset with a value counts: "charset=;
// charset=koi8-r" gives koi8-r, and gbk followed by utf-8 gives gbk. A value without a type, a
// slash and a subtype, or with whitespace inside them, is invalid and leaves both strings empty.
TEST(MediaType, ParsesAsBrowsersDo) {
    struct Case {
        const char *value;
        bool valid;
        const char *essence;
        const char *charset;
    } cases[] = {
        {"text/html", true, "text/html", ""},
        {" Text/HTML ; Charset=windows-1251", true, "text/html", "windows-1251"},
        {"text/html;charset=\"Shift_JIS\"", true, "text/html", "Shift_JIS"},
        {"text/html; charset=\"a\\\"b\"", true, "text/html", "a\"b"},
        {"text/html; foo=bar; charset=gbk; charset=utf-8", true, "text/html", "gbk"},
        {"text/html; charset=; charset=koi8-r", true, "text/html", "koi8-r"},
        {"text/html; charset", true, "text/html", ""},
        {"application/xhtml+xml;charset=utf-8", true, "application/xhtml+xml", "utf-8"},
        {"text/html charset=utf-8", false, "", ""},
        {"text/ html", false, "", ""},
        {"html", false, "", ""},
        {"", false, "", ""},
        {"/html", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const TMediaType type = ParseMediaType(c.value);
        EXPECT_EQ(type.Valid, c.valid);
        EXPECT_EQ(type.Essence, c.essence);
        EXPECT_EQ(type.Charset, c.charset);
    }
}

// An incomplete mark is no mark: EF BB without its BF gives a null charset and a length of 0.
TEST(EncodingSniffing, ByteOrderMarks) {
    struct Case {
        std::string bytes;
        const char *name;
        size_t length;
    } cases[] = {
        {"\xEF\xBB\xBF<html>", "UTF-8", 3},
        {"\xFE\xFF\0<", "UTF-16BE", 2},
        {"\xFF\xFE<\0", "UTF-16LE", 2},
        {"\xEF\xBB", "none", 0},
        {"<html>", "none", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value that no row expects, so the check below also proves that the length is
        // written when there is no mark.
        size_t length = 99;
        EXPECT_EQ(NameOf(CharsetFromBom(c.bytes, length)), c.name);
        EXPECT_EQ(length, c.length);
    }
}

// The scan works on raw bytes, yet has to step over comments and quoted attribute values, or it
// would take a meta inside them for a real one. In "<!-->" the opening dashes also close the
// comment, so the meta after it counts. A label that is not known does not end the search, and a
// UTF-16 label gives UTF-8, because a meta that can be read as ASCII shows that the bytes are not
// UTF-16.
TEST(EncodingSniffing, Prescan) {
    // Longer than the 1024 bytes that are scanned, so the meta placed after it lies out of reach.
    const std::string padding(1100, ' ');
    struct Case {
        const char *name;
        std::string bytes;
        const char *expected;
    } cases[] = {
        {"meta charset", "<meta charset=windows-1251>", "windows-1251"},
        {"quoted, upper case", "<META CHARSET=\"KOI8-R\">", "KOI8-R"},
        {"after other tags", "<!doctype html><html lang=ru><head><meta charset='cp1251'>",
         "windows-1251"},
        {"http-equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">",
         "Shift_JIS"},
        {"http-equiv after content",
         "<meta content='text/html;charset=euc-jp' http-equiv=content-type>", "EUC-JP"},
        {"content without http-equiv",
         "<meta content=\"text/html; charset=koi8-r\"><meta charset=gbk>", "GBK"},
        {"in a comment", "<!-- <meta charset=koi8-r> --><meta charset=gbk>", "GBK"},
        {"comment closed by its own dashes", "<!--><meta charset=koi8-r>", "KOI8-R"},
        {"quoted > in another tag", "<p title='>'><meta charset=koi8-r>", "KOI8-R"},
        {"attribute value holding the text",
         "<p title=\"<meta charset=koi8-r>\"><meta charset=gbk>", "GBK"},
        {"unknown label, then a good one", "<meta charset=bogus><meta charset=gbk>", "GBK"},
        {"first charset attribute counts", "<meta charset=gbk charset=koi8-r>", "GBK"},
        {"utf-16 means utf-8", "<meta charset=utf-16le>", "UTF-8"},
        {"x-user-defined means windows-1252", "<meta charset=x-user-defined>", "windows-1252"},
        {"metadata is no meta", "<metadata charset=koi8-r>", "none"},
        {"beyond 1024 bytes", "<!--" + padding + "--><meta charset=koi8-r>", "none"},
        {"cut off inside a tag", "<meta charset=\"koi8-r", "none"},
        {"nothing", "<html><body>text", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameOf(PrescanCharset(c.bytes)), c.expected);
    }
}

// The word charset counts only when an equals sign follows, with whitespace allowed between:
// "charsetx; charset=gbk" passes over the first and finds GBK. A quote that is never closed gives
// none, while an unquoted value ends at the semicolon.
TEST(EncodingSniffing, MetaContent) {
    struct Case {
        const char *content;
        const char *expected;
    } cases[] = {
        {"text/html; charset=koi8-r", "KOI8-R"}, {"text/html;CHARSET = \"gbk\"", "GBK"},
        {"charset='shift_jis'", "Shift_JIS"},    {"text/html; charset=koi8-r; foo", "KOI8-R"},
        {"charsetx; charset=gbk", "GBK"},        {"text/html; charset=\"gbk", "none"},
        {"text/html; charset=", "none"},         {"text/html", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(NameOf(CharsetFromMetaContent(c.content)), c.expected);
    }
}

TEST(EncodingSniffing, XmlDeclaration) {
    EXPECT_EQ(
        NameOf(CharsetFromXmlDeclaration("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><html>")),
        "ISO-8859-2");
    EXPECT_EQ(NameOf(CharsetFromXmlDeclaration("<?xml version='1.0' encoding = 'Shift_JIS' ?>")),
              "Shift_JIS");
    // The search stops at the end of the declaration, so the same words in the page's text do not
    // count.
    EXPECT_EQ(NameOf(CharsetFromXmlDeclaration("<?xml version=\"1.0\"?><p>encoding=\"gbk\"</p>")),
              "none");
    // The declaration must be the very first bytes; one space before it is enough to void it.
    EXPECT_EQ(NameOf(CharsetFromXmlDeclaration(" <?xml version=\"1.0\" encoding=\"gbk\"?>")),
              "none");
}
