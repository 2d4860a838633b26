#pragma once
// The refresh a page asks for, in a <meta http-equiv="refresh"> element's
// content or a Refresh header line: a delay, and the address to load then
// (or the page itself again).

#include <cstdint>
#include <optional>
#include <string_view>

struct TRefreshValue {
    // Whole seconds; a fraction is read and ignored, as browsers do. Held
    // at UINT64_MAX when the digits name more.
    uint64_t Delay = 0;
    // Whether an address was given; without one the page itself is loaded
    // again.
    bool HasUrl = false;
    // The address as written (quotes removed), not resolved: a view into
    // the value read. "" with HasUrl is the page itself too, as browsers
    // resolve an empty URL.
    std::string_view Url;
};

// The HTML standard's "shared declarative refresh steps", which browsers
// use for both sources:
//
//   refresh = ws* time [ ( ";" / "," / ws ) ws* [ ";" / "," ] ws* [ target ] ]
//   time    = 1*DIGIT *( DIGIT / "." ) / "." *( DIGIT / "." )
//   target  = [ "url" ws* "=" ws* ] [ quote ] address
//
// "url" is matched ignoring ASCII case; when the value does not go on with
// "url" ws* "=", all of it from there is the address ("0; /next" and
// "0; urn:x" both name an address), and a quote is looked for only after
// "url=" or in place of it. A quoted address ends at its closing quote.
// nullopt where the steps give up (no time, or the time followed by
// anything but ";", "," or whitespace); the document then goes on to the
// next refresh it meets.
std::optional<TRefreshValue> ParseRefresh(std::string_view value);
