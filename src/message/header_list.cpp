#include "message/header_list.h"

std::string TIdHeaderList::NameAt(int) const {
    return {};
}
std::string TIdHeaderList::ValueAt(int) const {
    return {};
}
int TIdHeaderList::FindHeader(std::string_view) const {
    return -1;
}
std::string TIdHeaderList::ValueOf(std::string_view) const {
    return {};
}
void TIdHeaderList::PutHeader(std::string_view, std::string_view) {}
void TIdHeaderList::CollectValues(std::string_view, TStringList *) const {}
void TIdHeaderList::DropContinuations(int) {}
void TIdHeaderList::PlaceFolded(std::string_view, int) {}
std::vector<std::string> TIdHeaderList::SplitFolded(std::string_view) const {
    return {};
}
std::string TIdHeaderList::WrapAtBreaks(std::string_view, std::string_view, std::string_view,
                                        int32_t) {
    return {};
}
bool TIdHeaderList::IsContinuationLine(std::string_view) {
    return false;
}
