#pragma once
// An ordered list of 8-bit strings, each with an attached object, duplicates
// allowed. Look-up by text ignores ASCII letter case. Optionally sorted.
// Lines that leave the list keep their slot and its memory, so a list
// filled again and again (a header block per answer) stops allocating once
// it has held as many lines as it needs.

#include "core/object.h"

#include <string>
#include <string_view>
#include <vector>

class TStringList : public TPersistent {
public:
    TStringList() = default;
    ~TStringList() override;

    int Count() const { return FCount; }
    // Reading or replacing outside 0 .. Count()-1 raises EListError.
    const std::string &Strings(int index) const;
    const std::string &operator[](int index) const { return Strings(index); }
    void Put(int index, std::string text);
    // Put, copying the text into the line's own memory.
    void PutCopy(int index, std::string_view text);
    TObject *Objects(int index) const;
    void PutObject(int index, TObject *object);

    // Appends (or, when sorted, inserts at the sorted place); returns the index.
    int Add(std::string text) { return AddObject(std::move(text), nullptr); }
    int AddObject(std::string text, TObject *object);
    // Add, copying the text into the memory a former line left behind.
    int AddCopy(std::string_view text);
    // Inserting by index into a sorted list raises EListError.
    void Insert(int index, std::string text) { InsertObject(index, std::move(text), nullptr); }
    void InsertObject(int index, std::string text, TObject *object);
    void Delete(int index);
    void Clear();
    // Empties this list, then copies every line and object reference of the source.
    void Assign(const TPersistent &source) override;
    void AddStrings(const TStringList &source);

    // First index whose text equals the given text (case-insensitive), or -1.
    int IndexOf(std::string_view text) const;
    int IndexOfObject(const TObject *object) const;

    // When sorted, Add keeps the list in ascending case-insensitive order; an
    // entry equal to existing ones goes before them. Sorting sorts at once.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool sorted);
    // Binary search of a sorted list: true when found; index is the first
    // equal entry, or where the text would go.
    bool Find(std::string_view text, int &index) const;

    // Every line followed by CR LF ("" for an empty list).
    std::string Text() const;
    // Empties the list, then cuts the text into lines at CR, LF or CR LF (one
    // CR, then one LF, is skipped after each line); a NUL byte ends the text;
    // a final line break makes no extra empty line.
    void SetText(std::string_view text);
    // Items separated by commas and blanks; double quotes group (a doubled
    // quote inside stands for one quote).
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    // When true, the list frees its attached objects when they leave it.
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool owns) { FOwnsObjects = owns; }

private:
    struct Item {
        std::string Text;
        TObject *Object; // owned only when OwnsObjects
    };
    void CheckIndex(int index) const;
    void Sort();
    // A slot at index (0 .. Count()), the lines from there on moved up one;
    // a spare slot is taken when there is one. Its text is as the spare left it.
    Item &OpenSlot(int index);
    std::vector<Item>::iterator LiveEnd() { return FItems.begin() + FCount; }
    std::vector<Item>::const_iterator LiveEnd() const { return FItems.begin() + FCount; }

    // The first FCount items are the lines; the rest are spare slots.
    std::vector<Item> FItems;
    int FCount = 0;
    bool FSorted = false;
    bool FOwnsObjects = false;
};
