// Any date text gives some local moment; reading never fails. A text the
// fixed-form reader takes reads as the general reader reads it.
#include "text/internet_date.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    (void)InternetTextToLocal(text);
    std::string rest = text;
    const TDateTime moment = ParseDatePrefix(rest);
    (void)ZoneOffsetValue(text);
    if (const auto fixdate = FixdateValue(text)) {
        const TDateTime general = moment - (rest.size() >= 5 ? ZoneOffsetValue(rest) : 0);
        if (*fixdate != general)
            std::abort();
    }
    return 0;
}
