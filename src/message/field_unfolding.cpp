#include "message/field_unfolding.h"

namespace {
bool IsFieldBlank(char c) {
    return c == ' ' || c == '\t';
}

// The length of the fold's line break at pos (2 for CR LF, 1 for LF), or 0
// when no line break followed by a blank starts there.
size_t FoldBreakAt(std::string_view text, size_t pos) {
    const size_t lf = text[pos] == '\r' ? pos + 1 : pos;
    if (lf + 1 >= text.size() || text[lf] != '\n' || !IsFieldBlank(text[lf + 1]))
        return 0;
    return lf + 1 - pos;
}
} // namespace

std::string UnfoldFieldValue(std::string_view text) {
    std::string value;
    UnfoldFieldValueInto(text, value);
    return value;
}

void UnfoldFieldValueInto(std::string_view text, std::string &value) {
    value.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (!IsFieldBlank(text[i]) && FoldBreakAt(text, i) == 0) {
            value += text[i++];
            continue;
        }
        // A run of blanks and folds: one space when a fold is in it, the
        // blanks as they came when none is.
        const size_t start = i;
        bool folded = false;
        while (i < text.size()) {
            if (IsFieldBlank(text[i])) {
                ++i;
            } else if (const size_t fold = FoldBreakAt(text, i); fold != 0) {
                i += fold;
                folded = true;
            } else {
                break;
            }
        }
        if (folded)
            value += ' ';
        else
            value.append(text.substr(start, i - start));
    }
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) {
        value.clear();
        return;
    }
    value.erase(value.find_last_not_of(" \t") + 1);
    value.erase(0, first);
}
