/*
 * Keeps a reply's numeric and text codes in step: each setter writes its own field and, for a
 * usable value, derives the other.
 */
#include "tcp/rfc_reply.h"

#include "core/text.h"

TIdRFCReply::TIdRFCReply(TCollection *collection) : TCollectionItem(collection) {}

void TIdRFCReply::SetNumericCode(int32_t value) {
    FNumericCode = value;
    if (value > 0)
        FTextCode = IntToStr(value);
}

void TIdRFCReply::SetTextCode(const std::string &value) {
    FTextCode = value;
    if (!value.empty())
        FNumericCode = StrToIntDef(value, 0);
}

void TIdRFCReply::Clear() {
    FNumericCode = 0;
    FText->Clear();
    FTextCode.clear();
}

void TIdRFCReply::ParseReply(const TStringList &lines) {
    Clear();
    if (lines.Count() == 0)
        return;
    std::string code = Trim(std::string_view(lines[0]).substr(0, 4));
    // "250-" loses its dash here, while "250 " was already trimmed to "250".
    if (code.size() == 4 && code[3] == '-')
        code.resize(3);
    SetTextCode(code);
    for (int i = 0; i < lines.Count(); ++i)
        FText->Add(lines[i].size() > 4 ? lines[i].substr(4) : std::string());
}

void TIdRFCReply::Assign(const TPersistent &source) {
    if (const auto *other = dynamic_cast<const TIdRFCReply *>(&source)) {
        Clear();
        SetNumericCode(other->FNumericCode);
        FText->Assign(*other->FText);
        // Set after the number, whose setter overwrote the text code; an empty source text is thus
        // restored without touching the number.
        SetTextCode(other->FTextCode);
        return;
    }
    TCollectionItem::Assign(source);
}
