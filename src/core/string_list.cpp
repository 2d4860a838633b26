/*
 * Keeps the lines in one vector whose first FCount slots are live and whose other slots are spares
 * that hold string memory for reuse. Additions go through OpenSlot, which rotates a spare into
 * place, and Delete rotates the slot out again. Find gives sorted additions their place and serves
 * look-ups in a sorted list. The line format and the comma format sit on top: each parser clears
 * the list and rebuilds it through the adding methods.
 */
#include "core/string_list.h"

#include "core/exception.h"
#include "core/text.h"

#include <algorithm>

namespace {
const char *const SSortedListError = "Operation not allowed on sorted string list";
// A spare slot keeps its memory up to this many bytes, and a cleared list
// keeps at most this many slots.
constexpr size_t kKeptLineCapacity = 4096;
constexpr size_t kKeptSlots = 256;
} // namespace

TStringList::~TStringList() {
    Clear();
}

void TStringList::CheckIndex(int index) const {
    // The limit is the number of lines, not FItems.size(), so spare slots cannot be reached by
    // index.
    if (index < 0 || index >= Count())
        throw EListError(Format(SListIndexError, index));
}

const std::string &TStringList::Strings(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].Text;
}

void TStringList::Put(int index, std::string text) {
    CheckIndex(index);
    FItems[static_cast<size_t>(index)].Text = std::move(text);
}

void TStringList::PutCopy(int index, std::string_view text) {
    CheckIndex(index);
    FItems[static_cast<size_t>(index)].Text.assign(text);
}

TObject *TStringList::Objects(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].Object;
}

void TStringList::PutObject(int index, TObject *object) {
    CheckIndex(index);
    FItems[static_cast<size_t>(index)].Object = object;
}

TStringList::Item &TStringList::OpenSlot(int index) {
    // The vector grows only when no spare is left. With lines a, b and a spare s, OpenSlot(0)
    // leaves s, a, b and returns s.
    if (static_cast<size_t>(FCount) == FItems.size())
        FItems.emplace_back();
    // Counting first makes LiveEnd() - 1 the spare slot that the rotation moves.
    ++FCount;
    // The spare slot after the lines moves to index.
    std::rotate(FItems.begin() + index, LiveEnd() - 1, LiveEnd());
    Item &item = FItems[static_cast<size_t>(index)];
    // AddCopy sets only the text, so the object must start out null.
    item.Object = nullptr;
    return item;
}

int TStringList::AddObject(std::string text, TObject *object) {
    int index = Count();
    // Find overwrites index with the insertion place. Its result is ignored because duplicates are
    // allowed.
    if (FSorted)
        Find(text, index);
    Item &item = OpenSlot(index);
    item.Text = std::move(text);
    item.Object = object;
    return index;
}

int TStringList::AddCopy(std::string_view text) {
    int index = Count();
    if (FSorted)
        Find(text, index);
    OpenSlot(index).Text.assign(text);
    return index;
}

void TStringList::InsertObject(int index, std::string text, TObject *object) {
    if (FSorted)
        throw EListError(SSortedListError);
    // An index equal to Count() is accepted and appends.
    if (index < 0 || index > Count())
        throw EListError(Format(SListIndexError, index));
    Item &item = OpenSlot(index);
    item.Text = std::move(text);
    item.Object = object;
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    // The pointer is taken before the slot moves, and the object is freed last, when the list no
    // longer refers to it.
    TObject *object = FItems[static_cast<size_t>(index)].Object;
    // The slot goes behind the lines as a spare.
    std::rotate(FItems.begin() + index, FItems.begin() + index + 1, LiveEnd());
    --FCount;
    FItems[static_cast<size_t>(FCount)].Object = nullptr;
    if (FOwnsObjects)
        delete object;
}

void TStringList::Clear() {
    // The list is empty before the first object is freed, so a destructor
    // that looks at the list sees it empty.
    std::vector<TObject *> owned;
    if (FOwnsObjects)
        for (auto it = FItems.begin(); it != LiveEnd(); ++it)
            if (it->Object != nullptr)
                owned.push_back(it->Object);
    for (auto it = FItems.begin(); it != LiveEnd(); ++it) {
        it->Object = nullptr;
        // A line of unusual length gives its memory back.
        if (it->Text.capacity() > kKeptLineCapacity)
            std::string().swap(it->Text);
    }
    FCount = 0;
    // An unusually long list gives back the slots beyond the usual length.
    if (FItems.size() > kKeptSlots) {
        // A list that grew to 300 slots drops to 256. Erasing alone would keep the vector's
        // capacity, so shrink_to_fit follows.
        FItems.erase(FItems.begin() + kKeptSlots, FItems.end());
        FItems.shrink_to_fit();
    }
    for (TObject *object : owned)
        delete object;
}

void TStringList::Assign(const TPersistent &source) {
    if (const auto *list = dynamic_cast<const TStringList *>(&source)) {
        // Clearing first would destroy the very lines to be copied.
        if (list == this)
            return;
        Clear();
        AddStrings(*list);
        return;
    }
    // Any other source is asked to copy itself through its AssignTo.
    TPersistent::Assign(source);
}

void TStringList::AddStrings(const TStringList &source) {
    if (&source == this) {
        // Adding changes FItems and FCount while they would be read, so the lines are copied
        // first. A list of 2 lines ends up with 4.
        const std::vector<Item> copy(FItems.begin(), LiveEnd());
        for (const Item &item : copy)
            AddObject(item.Text, item.Object);
        return;
    }
    for (int i = 0; i < source.Count(); ++i) {
        const Item &from = source.FItems[static_cast<size_t>(i)];
        // AddCopy returns where the line landed, which in a sorted list need not be the end, so
        // the object goes to that index.
        FItems[static_cast<size_t>(AddCopy(from.Text))].Object = from.Object;
    }
}

int TStringList::IndexOf(std::string_view text) const {
    if (FSorted) {
        int index;
        return Find(text, index) ? index : -1;
    }
    for (size_t i = 0; i < static_cast<size_t>(FCount); ++i)
        if (SameText(FItems[i].Text, text))
            return static_cast<int>(i);
    return -1;
}

int TStringList::IndexOfObject(const TObject *object) const {
    for (size_t i = 0; i < static_cast<size_t>(FCount); ++i)
        if (FItems[i].Object == object)
            return static_cast<int>(i);
    return -1;
}

void TStringList::SetSorted(bool sorted) {
    // The lines must be in order before the flag is set, since Find searches by halving. Switching
    // sorting off leaves the order as it is.
    if (sorted && !FSorted)
        Sort();
    FSorted = sorted;
}

void TStringList::Sort() {
    // Spare slots stay out of the sort, and lines that compare equal keep their relative order.
    std::stable_sort(FItems.begin(), LiveEnd(),
                     [](const Item &a, const Item &b) { return CompareText(a.Text, b.Text) < 0; });
}

bool TStringList::Find(std::string_view text, int &index) const {
    // Leftmost match, so a duplicate added later lands before the earlier ones.
    const auto it =
        std::lower_bound(FItems.begin(), LiveEnd(), text, [](const Item &item, std::string_view t) {
            return CompareText(item.Text, t) < 0;
        });
    // In a, b, B, c, looking for "b" gives index 1 and true; "bb" gives index 3 and false, the
    // place where it would be inserted.
    index = static_cast<int>(it - FItems.begin());
    // The search stops at the first line that is not less than the text, so equality needs its own
    // test, and the end must be ruled out before the line is read.
    return it != LiveEnd() && CompareText(it->Text, text) == 0;
}

std::string TStringList::Text() const {
    // The 2 extra bytes per line are for CR LF, so the output is allocated once.
    size_t total = 0;
    for (auto it = FItems.begin(); it != LiveEnd(); ++it)
        total += it->Text.size() + 2;
    std::string out;
    out.reserve(total);
    for (auto it = FItems.begin(); it != LiveEnd(); ++it) {
        out += it->Text;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    Clear();
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    size_t p = 0;
    while (p < text.size()) {
        const size_t start = p;
        while (p < text.size() && text[p] != '\r' && text[p] != '\n')
            ++p;
        AddCopy(text.substr(start, p - start));
        // The order of these two tests makes CR LF one break but LF CR two: "a\r\nb" gives a, b,
        // while "a\n\rb" gives a, an empty line, b.
        if (p < text.size() && text[p] == '\r')
            ++p;
        if (p < text.size() && text[p] == '\n')
            ++p;
    }
}

std::string TStringList::CommaText() const {
    std::string out;
    for (size_t i = 0; i < static_cast<size_t>(FCount); ++i) {
        if (i)
            out += ',';
        const std::string &s = FItems[i].Text;
        // An empty line is quoted so that a list with one empty line differs from an empty list.
        // The unsigned cast keeps bytes from 0x80 up from counting as blanks. Lines x, empty and a
        // b become x,"","a b".
        const bool quote = s.empty() || std::any_of(s.begin(), s.end(), [](char c) {
                               return static_cast<unsigned char>(c) <= 0x20 || c == ',' || c == '"';
                           });
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

void TStringList::SetCommaText(std::string_view text) {
    Clear();
    auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= 0x20; };
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    size_t p = 0;
    while (p < text.size() && blank(text[p]))
        ++p;
    // Each round reads one item and then the separator behind it: a, "b,c" d, gives a; b,c; d and
    // an empty item for the closing comma.
    while (p < text.size()) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < text.size()) {
                if (text[p] == '"') {
                    // A doubled quote adds one quote and the item goes on; a single one ends it.
                    // If no closing quote comes, the item runs to the end of the text.
                    if (p + 1 < text.size() && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const size_t start = p;
            // Only a blank or comma ends an unquoted item, so a quote in its middle is kept as
            // text. Two commas in a row give an empty item.
            while (p < text.size() && !blank(text[p]) && text[p] != ',')
                ++p;
            item.assign(text.substr(start, p - start));
        }
        Add(std::move(item));
        while (p < text.size() && blank(text[p]))
            ++p;
        if (p < text.size() && text[p] == ',') {
            // The outer loop ends with the text, so the empty item after a final comma has to be
            // added here.
            if (p + 1 == text.size())
                Add(std::string());
            do
                ++p;
            while (p < text.size() && blank(text[p]));
        }
    }
}
