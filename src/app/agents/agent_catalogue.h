#pragma once
// The agent catalogue: named User-Agent texts in groups (browsers, crawlers,
// ...), read from a TAB-separated list. The built-in list is
// data/agents.tsv, compiled in; the window's eight presets join it as the
// group "presets".

#include "core/exception.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A catalogue text that cannot be used; the message names the source and
// the line.
class EAgentCatalogueError : public Exception {
public:
    using Exception::Exception;
};

// The profile of an agent that names none: the client's own request lines.
inline constexpr const char *kPlainProfile = "plain";

struct TAgentEntry {
    std::string Name;  // lower-case letters, digits and '-', starting with a letter
    std::string Group; // the same form
    std::string Text;  // the User-Agent text, sent exactly as listed
    // The request profile the agent asks with (the form of Name).
    std::string Profile = kPlainProfile;
    // The agent's robots.txt product token: "" when it has none (browsers
    // and tools, listed as "-"), nullopt when the line did not say (then it
    // is read from Text).
    std::optional<std::string> Token{};
    bool operator==(const TAgentEntry &) const = default;
};

// Reads "name<TAB>group<TAB>profile<TAB>token<TAB>text" lines, or the
// shorter "name<TAB>group<TAB>text" (profile "plain", no token said); empty
// lines and lines starting with "#" are skipped, a CR before the line end is
// dropped. A token is letters, '_' and '-' (RFC 9309 2.2.1), or "-" for
// none. source names the text in error messages ("agents.tsv line 4: ...").
std::vector<TAgentEntry> ParseAgentCatalogue(std::string_view text, std::string_view source);

// entries followed by the presets as preset-0 to preset-7 of group
// "presets"; an entry of those names is an error.
std::vector<TAgentEntry> WithPresets(std::vector<TAgentEntry> entries);

// The compiled-in catalogue with the presets.
const std::vector<TAgentEntry> &BuiltInAgentCatalogue();

// The entry of that name, or null.
const TAgentEntry *FindAgent(const std::vector<TAgentEntry> &catalogue, std::string_view name);

// The client a request profile copies: the first entry that asks with
// profile, or null when none does.
const TAgentEntry *FindProfileAgent(const std::vector<TAgentEntry> &catalogue,
                                    std::string_view profile);

// A set as given to --agents: "all", group names and agent names separated
// by commas, in catalogue order without repeats. An unknown word or an
// empty set raises EAgentCatalogueError.
std::vector<TAgentEntry> SelectAgents(const std::vector<TAgentEntry> &catalogue,
                                      std::string_view set);
