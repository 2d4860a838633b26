#pragma once
// Request profiles: the lines a browser, crawler or tool sends, in its
// order, so an agent asks the way that client asks. The built-in list is
// data/profiles.tsv, compiled in.

#include "core/exception.h"
#include "message/uri.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A profile text that cannot be used, or a profile that cannot serve an
// agent; the message names the source and line, or the profile.
class ERequestProfileError : public Exception {
public:
    using Exception::Exception;
};

// Where a profile line goes: browsers send some lines only to a
// potentially trustworthy URL (IsPotentiallyTrustworthy), and some only to
// other URLs.
enum TProfileLineContext : uint8_t {
    plAny,      // every request
    plSecure,   // a request to a potentially trustworthy URL
    plInsecure, // a request to any other URL
};

struct TProfileLine {
    std::string Text; // "Name: value", placeholders as written
    TProfileLineContext Context = plAny;
    bool operator==(const TProfileLine &) const = default;
};

struct TRequestProfile {
    std::string Name; // lower-case letters, digits and '-', starting with a letter
    // The lines in sending order. Empty: the client's own lines.
    std::vector<TProfileLine> Lines;
    bool operator==(const TRequestProfile &) const = default;
};

// Reads "[name]" blocks of "Name: value" lines; "#" lines and empty lines
// are skipped, a CR before the line end is dropped. A line may start with
// "(secure) " or "(insecure) " (its context; the parentheses keep it apart
// from any field name). {host}, {user-agent} and {cookies} may stand only
// as the whole value of the Host, User-Agent and Cookie lines;
// {chrome-major} and {chrome-brands:NAME} (NAME printable ASCII without '"',
// '\\' or '{') anywhere. A line outside a block, without a field name,
// with another "(...)" before it, an unknown placeholder, a control
// character, or a profile listed twice raises ERequestProfileError naming
// source and line.
std::vector<TRequestProfile> ParseRequestProfiles(std::string_view text, std::string_view source);

// data/profiles.tsv, parsed once.
const std::vector<TRequestProfile> &BuiltInRequestProfiles();

// The profile of that name, or nullptr.
const TRequestProfile *FindRequestProfile(const std::vector<TRequestProfile> &profiles,
                                          std::string_view name);

// A profile's lines for one agent, for each kind of URL a request may go
// to; both empty for the client's own lines.
struct TProfileLines {
    std::vector<std::string> Secure;   // to a potentially trustworthy URL
    std::vector<std::string> Insecure; // to any other URL
    bool operator==(const TProfileLines &) const = default;

    bool Empty() const { return Secure.empty() && Insecure.empty(); }
    // The lines of a request to uri: each request of a fetch chooses
    // anew, so a redirect from http to https sends the secure lines.
    const std::vector<std::string> &For(const TIdURI &uri) const;
};

// The lines the client sends for an agent of this User-Agent text: Host,
// User-Agent and Cookie lines left for the client to fill (see
// TIdRequestHeaderInfo::LineProfile), {chrome-major} replaced by the major
// version N of the text's "Chrome/N", {chrome-brands:NAME} by the sec-ch-ua
// brand list a browser of brand NAME sends at version N (ChromeBrandList).
// A profile that needs that version and a text without one raise
// ERequestProfileError.
TProfileLines ProfileLines(const TRequestProfile &profile, std::string_view userAgent);
