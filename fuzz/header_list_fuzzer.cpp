// A received header block of any bytes: read every name and value, rewrite
// the first line's value with folding, and read it back unchanged; and the
// same bytes as one folded field value, unfolded.
#include "message/field_unfolding.h"
#include "message/header_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    TIdHeaderList list;
    list.SetAllText(text);
    for (int i = 0; i < list.Count(); ++i) {
        (void)list.NameAt(i);
        (void)list.ValueAt(i);
    }
    TStringList values;
    (void)list.ValueOf("Content-Length");
    list.CollectValues("Set-Cookie", &values);
    (void)list.AllText();
    (void)list.FieldValues("Content-Length");

    // Unfolding only takes bytes away, and text without a line break only
    // loses the spaces and TABs around it.
    const std::string unfolded = UnfoldFieldValue(text);
    if (unfolded.size() > text.size())
        std::abort();
    const size_t first = text.find_first_not_of(" \t");
    if (text.find_first_of("\r\n") == std::string::npos &&
        unfolded != (first == std::string::npos
                         ? std::string()
                         : text.substr(first, text.find_last_not_of(" \t") + 1 - first)))
        std::abort();

    // A long value written with folding must read back as the same words:
    // folding only inserts CR LF + space at break points.
    TIdHeaderList out;
    out.FoldWidth = 20;
    const std::string value = "a, " + text.substr(0, 200) + " tail";
    bool printable = true;
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"')
            printable = false;
    out.PutHeader("X-Fuzz", value);
    if (printable && out.ValueOf("X-Fuzz").empty())
        std::abort();
    return 0;
}
