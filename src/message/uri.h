#pragma once
// A URI split into its parts and put back together. Purely textual: nothing
// is percent-encoded or decoded, and parts are kept exactly as written except
// that backslashes become forward slashes.

#include "core/object.h"

#include <cstdint>
#include <string>
#include <string_view>

// Parts ComposeText adds only on request.
enum TIdURIOptionalFields : uint8_t {
    ofNone = 0,
    IncludeLogin = 1,    // "user:password@" before the host
    IncludeFragment = 2, // "#fragment" at the end
};
constexpr TIdURIOptionalFields operator|(TIdURIOptionalFields a, TIdURIOptionalFields b) {
    return static_cast<TIdURIOptionalFields>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

extern const char *const SProtocolFieldIsEmpty;
extern const char *const SHostFieldIsEmpty;

class TIdURI : public TObject {
public:
    // Empty fields; a non-empty text is parsed.
    explicit TIdURI(std::string_view text = {});

    // Stores text in FullText and splits it into the other fields, which are
    // emptied first. Never fails.
    void ParseText(std::string_view text);
    // The URI text built from the fields. Raises EIdURIException when
    // Protocol or Host is empty (Protocol is checked first).
    std::string ComposeText(TIdURIOptionalFields options = ofNone) const;
    // Sets FullText to the complete URI (login and fragment included) and
    // returns it without login and fragment.
    std::string PlainText();
    // Turns every backslash into a forward slash.
    static void ForwardSlashes(std::string &text);

    // The last path segment (document name), without query and fragment.
    std::string LeafName;
    // The scheme as written before "://", letter case kept.
    std::string Protocol;
    // The whole text as last parsed, or as last composed by PlainText.
    std::string FullText;
    // The port as written after the host's ":"; "" when absent.
    std::string PortText;
    // The directory: in an absolute URI from "/" to the last "/" before the query.
    std::string DirPart;
    // The host as written.
    std::string Host;
    // The text after "#", without the "#".
    std::string Fragment;
    // User name of the login part before the host (the login part ends at
    // the authority's last "@").
    std::string LoginName;
    // Password of the login part; "" whenever LoginName is "".
    std::string LoginPassword;
    // The query with its leading "?" (or "=").
    std::string QueryText;
};
