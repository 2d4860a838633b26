#include "app/agents/agent_catalogue.h"

#include "app/agents/data_lines.h"

#include "app/agents/agents.h"
#include "core/text.h"

#include <map>
#include <set>

namespace {

const char *const SCatalogueFields = "%s line %d: expected name, group and text separated by TABs";
const char *const SCatalogueName = "%s line %d: %s '%s' is not lower-case letters, digits and "
                                   "'-' starting with a letter";
const char *const SCatalogueNoText = "%s line %d: no User-Agent text";
const char *const SCatalogueToken =
    "%s line %d: token '%s' is not letters, '_' and '-', nor '-' for none";
const char *const SCatalogueControl = "%s line %d: a control character in the User-Agent text";
const char *const SCatalogueTwice = "%s line %d: agent '%s' is listed twice (first on line %d)";
const char *const SCatalogueReserved = "%s line %d: '%s' is a group name or 'all'";
const char *const SPresetTwice = "agent '%s' is the name of a preset";
const char *const SUnknownAgent = "unknown agent or group '%s' (see --list-agents)";
const char *const SNoAgents = "no agents given";
const char *const kAll = "all";

const char kBuiltInAgentsText[] =
#include "app/agents/agents_tsv.inc"
    ;

// RFC 9309 2.2.1: product-token = 1*( ALPHA / "_" / "-" ).
bool IsProductToken(std::string_view word) {
    if (word.empty())
        return false;
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
            return false;
    return true;
}

constexpr size_t kShortFields = 3; // name, group, text
constexpr size_t kFullFields = 5;  // name, group, profile, token, text

} // namespace

std::vector<TAgentEntry> ParseAgentCatalogue(std::string_view text, std::string_view source) {
    const std::string from(source);
    std::vector<TAgentEntry> entries;
    std::map<std::string, int, std::less<>> lineOf;
    TDataLines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        const int number = lines.Number();
        std::vector<std::string_view> fields;
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
            if (tab == std::string_view::npos)
                break;
            at = tab + 1;
        }
        if (fields.size() < kShortFields)
            throw EAgentCatalogueError(Format(SCatalogueFields, from.c_str(), number));
        TAgentEntry entry;
        entry.Name = fields[0];
        entry.Group = fields[1];
        if (fields.size() == kFullFields) {
            entry.Profile = fields[2];
            entry.Token = fields[3] == "-" ? std::string() : std::string(fields[3]);
            entry.Text = fields[4];
            if (!IsDataName(entry.Profile))
                throw EAgentCatalogueError(
                    Format(SCatalogueName, from.c_str(), number, "profile", entry.Profile.c_str()));
            if (fields[3] != "-" && !IsProductToken(fields[3]))
                throw EAgentCatalogueError(
                    Format(SCatalogueToken, from.c_str(), number, std::string(fields[3]).c_str()));
        } else {
            // Anything past the text is a TAB inside it, which the text check
            // below refuses.
            entry.Text = line.substr(fields[0].size() + fields[1].size() + 2);
        }
        if (!IsDataName(entry.Name))
            throw EAgentCatalogueError(
                Format(SCatalogueName, from.c_str(), number, "agent name", entry.Name.c_str()));
        if (!IsDataName(entry.Group))
            throw EAgentCatalogueError(
                Format(SCatalogueName, from.c_str(), number, "group", entry.Group.c_str()));
        if (entry.Text.empty())
            throw EAgentCatalogueError(Format(SCatalogueNoText, from.c_str(), number));
        for (const char c : entry.Text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                throw EAgentCatalogueError(Format(SCatalogueControl, from.c_str(), number));
        if (auto earlier = lineOf.find(entry.Name); earlier != lineOf.end())
            throw EAgentCatalogueError(
                Format(SCatalogueTwice, from.c_str(), number, entry.Name.c_str(), earlier->second));
        lineOf.emplace(entry.Name, number);
        entries.push_back(std::move(entry));
    }
    // A word of --agents must mean one thing: an agent named like a group
    // would be shadowed by it.
    std::set<std::string, std::less<>> groups = {kAll, "presets"};
    for (const TAgentEntry &entry : entries)
        groups.insert(entry.Group);
    for (const TAgentEntry &entry : entries)
        if (groups.count(entry.Name) > 0)
            throw EAgentCatalogueError(Format(SCatalogueReserved, from.c_str(),
                                              lineOf.find(entry.Name)->second, entry.Name.c_str()));
    return entries;
}

std::vector<TAgentEntry> WithPresets(std::vector<TAgentEntry> entries) {
    for (int i = 0; i < kAgentCount; ++i) {
        std::string name = "preset-" + std::to_string(i);
        if (FindAgent(entries, name) != nullptr)
            throw EAgentCatalogueError(Format(SPresetTwice, name.c_str()));
        entries.push_back({std::move(name), "presets", std::string(AgentPresets()[i])});
    }
    return entries;
}

const std::vector<TAgentEntry> &BuiltInAgentCatalogue() {
    static const std::vector<TAgentEntry> catalogue =
        WithPresets(ParseAgentCatalogue(kBuiltInAgentsText, "agents.tsv"));
    return catalogue;
}

const TAgentEntry *FindAgent(const std::vector<TAgentEntry> &catalogue, std::string_view name) {
    for (const TAgentEntry &entry : catalogue)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

const TAgentEntry *FindProfileAgent(const std::vector<TAgentEntry> &catalogue,
                                    std::string_view profile) {
    for (const TAgentEntry &entry : catalogue)
        if (entry.Profile == profile)
            return &entry;
    return nullptr;
}

std::vector<TAgentEntry> SelectAgents(const std::vector<TAgentEntry> &catalogue,
                                      std::string_view set) {
    std::vector<bool> chosen(catalogue.size(), false);
    size_t start = 0;
    while (start <= set.size()) {
        size_t end = set.find(',', start);
        if (end == std::string_view::npos)
            end = set.size();
        const std::string word = Trim(set.substr(start, end - start));
        start = end + 1;
        if (word.empty())
            continue;
        bool known = false;
        for (size_t i = 0; i < catalogue.size(); ++i) {
            if (word == kAll || catalogue[i].Group == word || catalogue[i].Name == word) {
                chosen[i] = true;
                known = true;
            }
        }
        if (!known)
            throw EAgentCatalogueError(Format(SUnknownAgent, word.c_str()));
    }
    std::vector<TAgentEntry> agents;
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (chosen[i])
            agents.push_back(catalogue[i]);
    if (agents.empty())
        throw EAgentCatalogueError(SNoAgents);
    return agents;
}
