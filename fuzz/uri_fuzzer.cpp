// Any text must parse into some split, compose back (or fail with the
// system's own exception) and merge into a current path without crashing.
#include "core/id_exceptions.h"
#include "message/uri.h"
#include "text/string_helpers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    TIdURI uri(text);
    try {
        (void)uri.ComposeText(IncludeLogin | IncludeFragment);
        (void)uri.PlainText();
    } catch (const EIdURIException &) {
        // An empty scheme or host cannot be composed; that is the only failure.
    }
    (void)MergePath("/current/dir/", uri.DirPart);
    (void)MergePath(uri.DirPart, text);
    return 0;
}
