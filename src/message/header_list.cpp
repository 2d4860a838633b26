#include "message/header_list.h"

#include "core/text.h"
#include "message/field_unfolding.h"
#include "text/string_helpers.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool InSet(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// A line break that does not open a continuation line would start a new
// header line on the wire, so a caller's value could add headers of its own.
// Such breaks become spaces; CR LF followed by a space or TAB is a fold
// (RFC 7230 3.2.4) and stays.
std::string NeutraliseLineBreaks(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        const bool fold = text[i] == '\r' && i + 2 < text.size() && text[i + 1] == '\n' &&
                          (text[i + 2] == ' ' || text[i + 2] == '\t');
        if (fold)
            i += 2;
        else
            text[i] = ' ';
    }
    return text;
}

} // namespace

bool TIdHeaderList::IsContinuationLine(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// The bytes of line before the right-trimmed separator; "" without one.
static std::string_view NamePart(std::string_view line, std::string_view separator) {
    if (separator.size() == 1) {
        const size_t p = line.find(separator.front());
        return p != std::string_view::npos ? line.substr(0, p) : std::string_view();
    }
    const int p = FindSub(separator, line);
    return p > 0 ? line.substr(0, static_cast<size_t>(p - 1)) : std::string_view();
}

std::string TIdHeaderList::NameAt(int index) const {
    const std::string name(NamePart(Strings(index), TrimRightView(NameSeparator)));
    return KeepNameCase ? name : UpperCase(name);
}

std::string TIdHeaderList::ValueAt(int index) const {
    std::string value;
    ValueInto(index, value);
    return value;
}

std::string_view TIdHeaderList::OwnValue(int index) const {
    const std::string &line = Strings(index);
    // The value starts after the name and the one byte that ends it.
    const size_t start = NamePart(line, TrimRightView(NameSeparator)).size() + 1;
    return start < line.size() ? std::string_view(line).substr(start) : std::string_view();
}

bool TIdHeaderList::ContinuedAt(int index) const {
    return index + 1 < Count() && IsContinuationLine(Strings(index + 1));
}

// The line breaks between the lines were taken off as the lines were cut;
// put back, they make the folds UnfoldFieldValue reads.
std::string TIdHeaderList::FoldedText(int index) const {
    std::string text(OwnValue(index));
    for (int i = index + 1; i < Count() && IsContinuationLine(Strings(i)); ++i)
        text.append("\r\n").append(Strings(i));
    return text;
}

void TIdHeaderList::ValueInto(int index, std::string &value) const {
    if (index < 0 || index >= Count()) {
        value.clear();
        return;
    }
    if (!JoinContinuations || !ContinuedAt(index)) {
        value.assign(TrimView(OwnValue(index)));
        return;
    }
    // Each fold is one space; unlike FieldValueInto, every byte up to 0x20
    // goes from the ends, as for a line that is not continued.
    UnfoldFieldValueInto(FoldedText(index), value);
    value = Trim(value);
}

void TIdHeaderList::FieldValueInto(int index, std::string &value) const {
    if (index < 0 || index >= Count()) {
        value.clear();
        return;
    }
    if (ContinuedAt(index))
        UnfoldFieldValueInto(FoldedText(index), value);
    else
        UnfoldFieldValueInto(OwnValue(index), value);
}

std::string TIdHeaderList::FieldValueAt(int index) const {
    std::string value;
    FieldValueInto(index, value);
    return value;
}

std::vector<std::string> TIdHeaderList::FieldValues(std::string_view name) const {
    std::vector<std::string> values;
    const std::string_view separator = TrimRightView(NameSeparator);
    for (int i = 0; i < Count(); ++i) {
        const std::string_view lineName = NamePart(Strings(i), separator);
        if (lineName.size() == name.size() && SameText(lineName, name))
            values.push_back(FieldValueAt(i));
    }
    return values;
}

int TIdHeaderList::FindHeader(std::string_view name) const {
    const std::string_view separator = TrimRightView(NameSeparator);
    for (int i = 0; i < Count(); ++i) {
        const std::string_view lineName = NamePart(Strings(i), separator);
        if (lineName.size() == name.size() && SameText(lineName, name))
            return i;
    }
    return -1;
}

// Equal but for the letter case of ASCII letters, as SameText compares.
static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const char lower = static_cast<char>(a[i] | 0x20);
        if (lower != static_cast<char>(b[i] | 0x20) || lower < 'a' || lower > 'z')
            return false;
    }
    return true;
}

void TIdHeaderList::FindHeaders(std::span<const std::string_view> names, std::span<int> first,
                                std::span<int> count) const {
    for (size_t k = 0; k < names.size(); ++k) {
        first[k] = -1;
        if (k < count.size())
            count[k] = 0;
    }
    // The names of each length, as bits: a line is compared only with the
    // names as long as its own.
    constexpr size_t kLengths = 64;
    constexpr size_t kMostNames = 32;
    uint32_t ofLength[kLengths] = {};
    const bool byLength = names.size() <= kMostNames;
    if (byLength)
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k].size() < kLengths)
                ofLength[names[k].size()] |= uint32_t{1} << k;
    auto take = [&](size_t k, int line) {
        if (first[k] < 0)
            first[k] = line;
        if (k < count.size())
            ++count[k];
    };
    const std::string_view separator = TrimRightView(NameSeparator);
    for (int i = 0; i < Count(); ++i) {
        const std::string_view lineName = NamePart(Strings(i), separator);
        if (lineName.empty())
            continue;
        if (!byLength || lineName.size() >= kLengths) {
            for (size_t k = 0; k < names.size(); ++k)
                if (SameName(lineName, names[k]))
                    take(k, i);
            continue;
        }
        for (uint32_t bits = ofLength[lineName.size()]; bits != 0; bits &= bits - 1) {
            const auto k = static_cast<size_t>(std::countr_zero(bits));
            if (SameName(lineName, names[k]))
                take(k, i);
        }
    }
}

std::string TIdHeaderList::ValueOf(std::string_view name) const {
    return ValueAt(FindHeader(name));
}

void TIdHeaderList::PutHeader(std::string_view name, std::string_view value) {
    int i = FindHeader(name);
    if (value.empty()) {
        if (i < 0)
            return;
        if (FoldOnWrite)
            DropContinuations(i);
        Delete(i);
        return;
    }
    FLine.assign(name).append(NameSeparator).append(value);
    // A line shorter than the fold width without a line break in it comes
    // out of the fold pass as it went in, less its trailing blanks.
    const bool plain = std::memchr(FLine.data(), '\r', FLine.size()) == nullptr &&
                       std::memchr(FLine.data(), '\n', FLine.size()) == nullptr;
    if (plain && (!FoldOnWrite || FLine.size() < static_cast<size_t>(std::max(FoldWidth, 0)))) {
        const std::string_view line = FoldOnWrite ? TrimRightView(FLine) : std::string_view(FLine);
        if (i < 0) {
            AddCopy(line);
            return;
        }
        if (FoldOnWrite)
            DropContinuations(i);
        PutCopy(i, line);
        return;
    }
    if (i < 0)
        i = Add(std::string());
    std::string line = NeutraliseLineBreaks(FLine);
    if (FoldOnWrite) {
        DropContinuations(i);
        PlaceFolded(line, i);
    } else {
        Put(i, std::move(line));
    }
}

void TIdHeaderList::CollectValues(std::string_view name, TStringList *destination) const {
    if (!destination)
        return;
    const std::string_view separator = TrimRightView(NameSeparator);
    for (int i = 0; i < Count(); ++i) {
        const std::string_view lineName = NamePart(Strings(i), separator);
        if (lineName.size() == name.size() && SameText(lineName, name))
            destination->Add(ValueAt(i));
    }
}

void TIdHeaderList::DropContinuations(int index) {
    while (index + 1 < Count() && IsContinuationLine(Strings(index + 1)))
        Delete(index + 1);
}

void TIdHeaderList::PlaceFolded(std::string_view text, int index) {
    std::vector<std::string> pieces = SplitFolded(text);
    if (pieces.empty()) {
        Put(index, std::string());
        return;
    }
    Put(index, std::move(pieces.back()));
    for (size_t j = pieces.size() - 1; j-- > 0;)
        Insert(index, std::move(pieces[j]));
}

std::vector<std::string> TIdHeaderList::SplitFolded(std::string_view text) const {
    const std::string folded = WrapAtBreaks(text, kFoldBreak, kFoldBreakSet, FoldWidth);
    std::vector<std::string> lines;
    const std::string_view rest(folded);
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find("\r\n", start);
        if (end == std::string_view::npos)
            end = rest.size();
        lines.push_back(TrimRight(rest.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

// Positions in the loop are 1-based like the columns they count. A piece is
// cut only after a break byte outside double quotes, once it has run past
// maxCol; the break bytes right after a cut go with the next piece but are
// not counted, so that piece may come out a little longer than maxCol.
std::string TIdHeaderList::WrapAtBreaks(std::string_view line, std::string_view breakText,
                                        std::string_view breakSet, int32_t maxCol) {
    const auto len = static_cast<int64_t>(line.size());
    auto at = [&](int64_t pos) { return line[static_cast<size_t>(pos - 1)]; };
    auto piece = [&](int64_t from, int64_t to) {
        return line.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
    };
    const auto breakLen = static_cast<int64_t>(breakText.size());

    int64_t col = 1, pos = 1, linePos = 1, breakPos = 0;
    bool inQuote = false, existingBreak = false;
    std::string result;
    result.reserve(line.size() + line.size() / 16);
    while (pos <= len) {
        const char c = at(pos);
        if (breakLen > 0 && c == breakText.front()) {
            if (!inQuote) {
                existingBreak = pos + breakLen - 1 <= len &&
                                SameText(piece(pos, pos + breakLen - 1), breakText);
                if (existingBreak) {
                    pos += breakLen - 1;
                    breakPos = pos;
                }
            }
        } else if (InSet(c, breakSet)) {
            if (!inQuote)
                breakPos = pos;
        } else if (c == '"') {
            inQuote = !inQuote;
        }
        ++pos;
        ++col;
        if (!inQuote && (existingBreak || (col > maxCol && breakPos > linePos))) {
            col = pos - breakPos;
            result += piece(linePos, breakPos);
            if (c != '"') {
                while (pos <= len &&
                       (InSet(at(pos), breakSet) || at(pos) == '\r' || at(pos) == '\n'))
                    ++pos;
            }
            if (!existingBreak && pos < len)
                result += breakText;
            ++breakPos;
            linePos = breakPos;
            existingBreak = false;
        }
    }
    if (linePos <= len)
        result += piece(linePos, len);
    return result;
}
