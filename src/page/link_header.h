#pragma once
// The links of a Link header value (RFC 8288 section 3).

#include <string>
#include <string_view>
#include <vector>

struct TLinkValue {
    // The URI-Reference between "<" and ">", as written (not resolved).
    std::string Target;
    // The rel parameter's relation types in ASCII lower case, separated by
    // single spaces; "" without one.
    std::string Rel;
    // The hreflang parameter as written; "" without one.
    std::string Hreflang;
};

// Link = #link-value
// link-value = "<" URI-Reference ">" *( OWS ";" OWS link-param )
// link-param = token BWS [ "=" BWS ( token / quoted-string ) ]
// A link-value that does not start with "<" is skipped up to the next comma
// outside quotes. A rel or hreflang given twice keeps the first (RFC 8288
// 3.3). At most maxLinks links are read.
std::vector<TLinkValue> ParseLinkHeader(std::string_view value, size_t maxLinks);

// True when a space-separated list of relation types (or of link types in a
// rel attribute) holds type, ignoring ASCII letter case.
bool HasRelationType(std::string_view rel, std::string_view type);
