// Any date text gives some local moment; reading never fails.
#include "text/internet_date.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    (void)InternetTextToLocal(text);
    std::string rest = text;
    (void)ParseDatePrefix(rest);
    (void)ZoneOffsetValue(text);
    return 0;
}
