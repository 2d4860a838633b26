#pragma once
// An ordered list of 8-bit strings, each with an attached object, duplicates
// allowed. Look-up by text ignores ASCII letter case. Optionally sorted.

#include "core/object.h"

#include <string>
#include <string_view>
#include <vector>

class TStringList : public TPersistent {
public:
    TStringList() = default;
    ~TStringList() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Reading or replacing outside 0 .. Count()-1 raises EListError.
    const std::string &Strings(int index) const;
    const std::string &operator[](int index) const { return Strings(index); }
    void Put(int index, std::string text);
    TObject *Objects(int index) const;
    void PutObject(int index, TObject *object);

    // Appends (or, when sorted, inserts at the sorted place); returns the index.
    int Add(std::string text) { return AddObject(std::move(text), nullptr); }
    int AddObject(std::string text, TObject *object);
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

    std::vector<Item> FItems;
    bool FSorted = false;
    bool FOwnsObjects = false;
};
