/*
 * Turns an encoding label into a pointer to one row of a fixed table of encodings. kLabels,
 * ordered by label, maps each spelling to a row number, and kCharsets holds the rows.
 * CharsetForLabel normalizes the text, searches the first table and answers with the address of a
 * row in the second. Rows are handed out by address, so the tests at the end recognise an encoding
 * by comparing addresses, not names. Both tables are compile-time constants, so no call depends on
 * an earlier one.
 */
#include "page/charset.h"

#include "page/ascii_chars.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

// The encodings in the standard's order. Where glibc's table of the same
// name differs from the standard's, the iconv name is that of the table the
// standard actually describes: its "GBK" decodes as gb18030, its "Big5"
// includes HKSCS, its "Shift_JIS" is Microsoft's code page 932 and its
// "EUC-KR" is the unified Hangul code (949); ISO-8859-8-I differs from
// ISO-8859-8 only in how the text is laid out.
constexpr TCharset kCharsets[] = {
    {"UTF-8", "", true},                            // 0
    {"IBM866", "IBM866", true, true},               // 1
    {"ISO-8859-2", "ISO-8859-2", true, true},       // 2
    {"ISO-8859-3", "ISO-8859-3", true, true},       // 3
    {"ISO-8859-4", "ISO-8859-4", true, true},       // 4
    {"ISO-8859-5", "ISO-8859-5", true, true},       // 5
    {"ISO-8859-6", "ISO-8859-6", true, true},       // 6
    {"ISO-8859-7", "ISO-8859-7", true, true},       // 7
    {"ISO-8859-8", "ISO-8859-8", true, true},       // 8
    {"ISO-8859-8-I", "ISO-8859-8", true, true},     // 9
    {"ISO-8859-10", "ISO-8859-10", true, true},     // 10
    {"ISO-8859-13", "ISO-8859-13", true, true},     // 11
    {"ISO-8859-14", "ISO-8859-14", true, true},     // 12
    {"ISO-8859-15", "ISO-8859-15", true, true},     // 13
    {"ISO-8859-16", "ISO-8859-16", true, true},     // 14
    {"KOI8-R", "KOI8-R", true, true},               // 15
    {"KOI8-U", "KOI8-U", true, true},               // 16
    {"macintosh", "MACINTOSH", true, true},         // 17
    {"windows-874", "CP874", true, true},           // 18
    {"windows-1250", "CP1250", true, true},         // 19
    {"windows-1251", "CP1251", true, true},         // 20
    {"windows-1252", "CP1252", true, true},         // 21
    {"windows-1253", "CP1253", true, true},         // 22
    {"windows-1254", "CP1254", true, true},         // 23
    {"windows-1255", "CP1255", true, true},         // 24
    {"windows-1256", "CP1256", true, true},         // 25
    {"windows-1257", "CP1257", true, true},         // 26
    {"windows-1258", "CP1258", true, true},         // 27
    {"x-mac-cyrillic", "MAC-CYRILLIC", true, true}, // 28
    {"GBK", "GB18030", true},                       // 29
    {"gb18030", "GB18030", true},                   // 30
    {"Big5", "BIG5-HKSCS", true},                   // 31
    {"EUC-JP", "EUC-JP", true},                     // 32
    // Escape sequences switch it away from ASCII, so ASCII bytes alone do
    // not tell that the text is plain.
    {"ISO-2022-JP", "ISO-2022-JP", false}, // 33
    {"Shift_JIS", "CP932", true},          // 34
    {"EUC-KR", "CP949", true},             // 35
    {"replacement", "", false},            // 36
    {"UTF-16BE", "UTF-16BE", false},       // 37
    {"UTF-16LE", "UTF-16LE", false},       // 38
    {"x-user-defined", "", true},          // 39
};

// Row numbers in kCharsets, to be kept equal to the numbers written beside the rows. Inserting or
// moving a row shifts them and the Charset numbers in kLabels too, and the compiler reports no
// mismatch, because the assertion below looks at label order alone. A new encoding disturbs least
// as the last row.
constexpr int kUtf8 = 0, kWindows1252 = 21, kReplacement = 36, kUtf16Be = 37, kUtf16Le = 38,
              kUserDefined = 39;

// One spelling and the row it leads to. Several spellings may share a row: "latin1", "ascii" and
// "iso-8859-1" all carry 21 and so give windows-1252.
struct TLabel {
    // The search lowers the text it looks up but not this side, so a capital letter here would
    // make the entry unreachable.
    const char *Label; // lower case
    int Charset;       // index into kCharsets
};

// Every label of the standard's table, sorted for binary search.
constexpr TLabel kLabels[] = {
    {"866", 1},
    {"ansi_x3.4-1968", 21},
    {"arabic", 6},
    {"ascii", 21},
    {"asmo-708", 6},
    {"big5", 31},
    {"big5-hkscs", 31},
    {"chinese", 29},
    {"cn-big5", 31},
    {"cp1250", 19},
    {"cp1251", 20},
    {"cp1252", 21},
    {"cp1253", 22},
    {"cp1254", 23},
    {"cp1255", 24},
    {"cp1256", 25},
    {"cp1257", 26},
    {"cp1258", 27},
    {"cp819", 21},
    {"cp866", 1},
    {"csbig5", 31},
    {"cseuckr", 35},
    {"cseucpkdfmtjapanese", 32},
    {"csgb2312", 29},
    {"csibm866", 1},
    {"csiso2022jp", 33},
    {"csiso2022kr", 36},
    {"csiso58gb231280", 29},
    {"csiso88596e", 6},
    {"csiso88596i", 6},
    {"csiso88598e", 8},
    {"csiso88598i", 9},
    {"csisolatin1", 21},
    {"csisolatin2", 2},
    {"csisolatin3", 3},
    {"csisolatin4", 4},
    {"csisolatin5", 23},
    {"csisolatin6", 10},
    {"csisolatin9", 13},
    {"csisolatinarabic", 6},
    {"csisolatincyrillic", 5},
    {"csisolatingreek", 7},
    {"csisolatinhebrew", 8},
    {"cskoi8r", 15},
    {"csksc56011987", 35},
    {"csmacintosh", 17},
    {"csshiftjis", 34},
    {"csunicode", 38},
    {"cyrillic", 5},
    {"dos-874", 18},
    {"ecma-114", 6},
    {"ecma-118", 7},
    {"elot_928", 7},
    {"euc-jp", 32},
    {"euc-kr", 35},
    {"gb18030", 30},
    {"gb2312", 29},
    {"gb_2312", 29},
    {"gb_2312-80", 29},
    {"gbk", 29},
    {"greek", 7},
    {"greek8", 7},
    {"hebrew", 8},
    {"hz-gb-2312", 36},
    {"ibm819", 21},
    {"ibm866", 1},
    {"iso-10646-ucs-2", 38},
    {"iso-2022-cn", 36},
    {"iso-2022-cn-ext", 36},
    {"iso-2022-jp", 33},
    {"iso-2022-kr", 36},
    {"iso-8859-1", 21},
    {"iso-8859-10", 10},
    {"iso-8859-11", 18},
    {"iso-8859-13", 11},
    {"iso-8859-14", 12},
    {"iso-8859-15", 13},
    {"iso-8859-16", 14},
    {"iso-8859-2", 2},
    {"iso-8859-3", 3},
    {"iso-8859-4", 4},
    {"iso-8859-5", 5},
    {"iso-8859-6", 6},
    {"iso-8859-6-e", 6},
    {"iso-8859-6-i", 6},
    {"iso-8859-7", 7},
    {"iso-8859-8", 8},
    {"iso-8859-8-e", 8},
    {"iso-8859-8-i", 9},
    {"iso-8859-9", 23},
    {"iso-ir-100", 21},
    {"iso-ir-101", 2},
    {"iso-ir-109", 3},
    {"iso-ir-110", 4},
    {"iso-ir-126", 7},
    {"iso-ir-127", 6},
    {"iso-ir-138", 8},
    {"iso-ir-144", 5},
    {"iso-ir-148", 23},
    {"iso-ir-149", 35},
    {"iso-ir-157", 10},
    {"iso-ir-58", 29},
    {"iso8859-1", 21},
    {"iso8859-10", 10},
    {"iso8859-11", 18},
    {"iso8859-13", 11},
    {"iso8859-14", 12},
    {"iso8859-15", 13},
    {"iso8859-2", 2},
    {"iso8859-3", 3},
    {"iso8859-4", 4},
    {"iso8859-5", 5},
    {"iso8859-6", 6},
    {"iso8859-7", 7},
    {"iso8859-8", 8},
    {"iso8859-9", 23},
    {"iso88591", 21},
    {"iso885910", 10},
    {"iso885911", 18},
    {"iso885913", 11},
    {"iso885914", 12},
    {"iso885915", 13},
    {"iso88592", 2},
    {"iso88593", 3},
    {"iso88594", 4},
    {"iso88595", 5},
    {"iso88596", 6},
    {"iso88597", 7},
    {"iso88598", 8},
    {"iso88599", 23},
    {"iso_8859-1", 21},
    {"iso_8859-15", 13},
    {"iso_8859-1:1987", 21},
    {"iso_8859-2", 2},
    {"iso_8859-2:1987", 2},
    {"iso_8859-3", 3},
    {"iso_8859-3:1988", 3},
    {"iso_8859-4", 4},
    {"iso_8859-4:1988", 4},
    {"iso_8859-5", 5},
    {"iso_8859-5:1988", 5},
    {"iso_8859-6", 6},
    {"iso_8859-6:1987", 6},
    {"iso_8859-7", 7},
    {"iso_8859-7:1987", 7},
    {"iso_8859-8", 8},
    {"iso_8859-8:1988", 8},
    {"iso_8859-9", 23},
    {"iso_8859-9:1989", 23},
    {"koi", 15},
    {"koi8", 15},
    {"koi8-r", 15},
    {"koi8-ru", 16},
    {"koi8-u", 16},
    {"koi8_r", 15},
    {"korean", 35},
    {"ks_c_5601-1987", 35},
    {"ks_c_5601-1989", 35},
    {"ksc5601", 35},
    {"ksc_5601", 35},
    {"l1", 21},
    {"l2", 2},
    {"l3", 3},
    {"l4", 4},
    {"l5", 23},
    {"l6", 10},
    {"l9", 13},
    {"latin1", 21},
    {"latin2", 2},
    {"latin3", 3},
    {"latin4", 4},
    {"latin5", 23},
    {"latin6", 10},
    {"logical", 9},
    {"mac", 17},
    {"macintosh", 17},
    {"ms932", 34},
    {"ms_kanji", 34},
    {"replacement", 36},
    {"shift-jis", 34},
    {"shift_jis", 34},
    {"sjis", 34},
    {"sun_eu_greek", 7},
    {"tis-620", 18},
    {"ucs-2", 38},
    {"unicode", 38},
    {"unicode-1-1-utf-8", 0},
    {"unicode11utf8", 0},
    {"unicode20utf8", 0},
    {"unicodefeff", 38},
    {"unicodefffe", 37},
    {"us-ascii", 21},
    {"utf-16", 38},
    {"utf-16be", 37},
    {"utf-16le", 38},
    {"utf-8", 0},
    {"utf8", 0},
    {"visual", 8},
    {"windows-1250", 19},
    {"windows-1251", 20},
    {"windows-1252", 21},
    {"windows-1253", 22},
    {"windows-1254", 23},
    {"windows-1255", 24},
    {"windows-1256", 25},
    {"windows-1257", 26},
    {"windows-1258", 27},
    {"windows-31j", 34},
    {"windows-874", 18},
    {"windows-949", 35},
    {"x-cp1250", 19},
    {"x-cp1251", 20},
    {"x-cp1252", 21},
    {"x-cp1253", 22},
    {"x-cp1254", 23},
    {"x-cp1255", 24},
    {"x-cp1256", 25},
    {"x-cp1257", 26},
    {"x-cp1258", 27},
    {"x-euc-jp", 32},
    {"x-gbk", 29},
    {"x-mac-cyrillic", 28},
    {"x-mac-roman", 17},
    {"x-mac-ukrainian", 28},
    {"x-sjis", 34},
    {"x-unicode20utf8", 0},
    {"x-user-defined", 39},
    {"x-x-big5", 31},
};

// Checks that each label is strictly greater than the one before it. It compares through
// string_view, because comparing the const char pointers would compare addresses. The order is by
// byte value, so "-" (0x2D) comes before digits and digits before "_" (0x5F): "iso-8859-1",
// "iso8859-1", "iso_8859-1". A label that begins another comes first, as "iso-8859-1" before
// "iso-8859-10".
constexpr bool LabelsSorted() {
    for (size_t i = 1; i < std::size(kLabels); ++i)
        if (std::string_view(kLabels[i - 1].Label) >= std::string_view(kLabels[i].Label))
            return false;
    return true;
}
// Equal neighbours fail as well, so a label entered twice stops the build.
static_assert(LabelsSorted(), "the label table must stay sorted for binary search");

} // namespace

// Trims and lowers the label into a local buffer, then finds it by binary search. For " UTF8 " the
// key is "utf8", the entry's number 0 and the result the UTF-8 row. The whole label must match:
// "utf" gives nullptr. The pointer refers to a static row, so it stays valid while the program
// runs and must not be freed.
const TCharset *CharsetForLabel(std::string_view label) {
    // Emptiness is tested first, because front() and back() on an empty view are undefined; a
    // label of whitespace alone ends up empty here.
    while (!label.empty() && IsAsciiWhitespace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && IsAsciiWhitespace(label.back()))
        label.remove_suffix(1);
    // The longest label has 19 bytes; a longer text names nothing.
    char lower[24];
    // At most 23 bytes get past this test, so the copy below stays inside the 24 of the buffer. No
    // terminating zero is written, because the key carries its own length.
    if (label.empty() || label.size() >= sizeof lower)
        return nullptr;
    for (size_t i = 0; i < label.size(); ++i)
        lower[i] = LowerAscii(label[i]);
    const std::string_view key(lower, label.size());
    const auto *end = std::end(kLabels);
    // Finds the first label not less than key, in the same byte order LabelsSorted checks.
    // Comparing l.Label with a string_view converts the pointer, so the text is compared.
    const auto *it =
        std::lower_bound(std::begin(kLabels), end, key,
                         [](const TLabel &l, std::string_view k) { return l.Label < k; });
    // lower_bound gives the place where key would stand, not a match: "latin7" lands on "logical".
    // A key after "x-x-big5" lands on end, which must be tested before the entry is read.
    if (it == end || it->Label != key)
        return nullptr;
    return &kCharsets[it->Charset];
}

const TCharset &Utf8Charset() {
    return kCharsets[kUtf8];
}

const TCharset &Windows1252Charset() {
    return kCharsets[kWindows1252];
}

// Comparing addresses works for the rows of kCharsets alone; a copy of a TCharset, even with equal
// fields, gives false. The same goes for the two tests after it.
bool IsUtf16(const TCharset &charset) {
    return &charset == &kCharsets[kUtf16Be] || &charset == &kCharsets[kUtf16Le];
}

// An empty IconvName does not identify this row, since UTF-8 and x-user-defined have one too.
bool IsReplacement(const TCharset &charset) {
    return &charset == &kCharsets[kReplacement];
}

bool IsUserDefined(const TCharset &charset) {
    return &charset == &kCharsets[kUserDefined];
}
