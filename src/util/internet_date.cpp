#include "util/internet_date.h"

#include "util/id_exceptions.h"

const char *const SFailedTimeZoneInfo = "Failed attempting to retrieve time zone information.";

int DayNumber(std::string_view) {
    return 0;
}
int MonthNumber(std::string_view) {
    return 0;
}
TDateTime ParseDatePrefix(std::string &) {
    return 0;
}
TDateTime ZoneOffsetValue(std::string_view) {
    return 0;
}
TDateTime LocalZoneOffset() {
    return 0;
}
TDateTime InternetTextToLocal(std::string_view) {
    return 0;
}
std::string ZoneOffsetText(TDateTime, bool) {
    return {};
}
std::string InternetDateText(TDateTime, bool) {
    return {};
}
