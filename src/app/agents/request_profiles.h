#pragma once
// Request profiles: the lines a browser, crawler or tool sends, in its
// order, so an agent asks the way that client asks. The built-in list is
// data/profiles.tsv, compiled in.

#include "core/exception.h"

#include <string>
#include <string_view>
#include <vector>

// A profile text that cannot be used, or a profile that cannot serve an
// agent; the message names the source and line, or the profile.
class ERequestProfileError : public Exception {
public:
    using Exception::Exception;
};

struct TRequestProfile {
    std::string Name; // lower-case letters, digits and '-', starting with a letter
    // "Name: value" lines in sending order, placeholders as written. Empty:
    // the client's own lines.
    std::vector<std::string> Lines;
    bool operator==(const TRequestProfile &) const = default;
};

// Reads "[name]" blocks of "Name: value" lines; "#" lines and empty lines
// are skipped, a CR before the line end is dropped. {host}, {user-agent}
// and {cookies} may stand only as the whole value of the Host, User-Agent
// and Cookie lines; {chrome-major} anywhere. A line outside a block, without
// a field name, with an unknown placeholder, a control character, or a
// profile listed twice raises ERequestProfileError naming source and line.
std::vector<TRequestProfile> ParseRequestProfiles(std::string_view text, std::string_view source);

// data/profiles.tsv, parsed once.
const std::vector<TRequestProfile> &BuiltInRequestProfiles();

// The profile of that name, or nullptr.
const TRequestProfile *FindRequestProfile(const std::vector<TRequestProfile> &profiles,
                                          std::string_view name);

// The lines the client sends for an agent of this User-Agent text: Host,
// User-Agent and Cookie lines left for the client to fill (see
// TIdRequestHeaderInfo::LineProfile), {chrome-major} replaced by the major
// version of the text's "Chrome/N". A profile that needs that version and a
// text without one raise ERequestProfileError.
std::vector<std::string> ProfileLines(const TRequestProfile &profile, std::string_view userAgent);
