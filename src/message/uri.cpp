#include "message/uri.h"

#include "util/id_exceptions.h"

const char *const SProtocolFieldIsEmpty = "Protocol field is empty";
const char *const SHostFieldIsEmpty = "Host field is empty";

TIdURI::TIdURI(std::string_view text) {
    if (!text.empty())
        ParseText(text);
}
void TIdURI::ParseText(std::string_view) {}
std::string TIdURI::ComposeText(TIdURIOptionalFields) const {
    return {};
}
std::string TIdURI::PlainText() {
    return {};
}
void TIdURI::ForwardSlashes(std::string &) {}
