#pragma once
// A numbered reply of a line-based protocol ("250-first line", "250 last"):
// the code, as number and as text, and the reply's text lines.

#include "core/collection.h"
#include "core/string_list.h"

#include <cstdint>
#include <memory>
#include <string>

class TIdRFCReply : public TCollectionItem {
public:
    explicit TIdRFCReply(TCollection *collection = nullptr);

    int32_t NumericCode() const { return FNumericCode; }
    // A value above 0 also sets TextCode to its decimal text.
    void SetNumericCode(int32_t value);
    const std::string &TextCode() const { return FTextCode; }
    // A non-empty text also sets NumericCode to its value (0 when no number).
    void SetTextCode(const std::string &value);
    TStringList &Text() { return *FText; }
    const TStringList &Text() const { return *FText; }

    void Clear();
    // The code from the first line's first 3 or 4 characters ("250-" or
    // "250 "); the text from every line's 5th character on.
    void ParseReply(const TStringList &lines);
    void Assign(const TPersistent &source) override;

private:
    int32_t FNumericCode = 0;
    std::string FTextCode;
    std::unique_ptr<TStringList> FText = std::make_unique<TStringList>();
};
