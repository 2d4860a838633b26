/*
 * Builds a comparison's agent list by moving the baseline to the front of the selected set.
 */
#include "app/compare/compare_agents.h"

#include <algorithm>
#include <string>

std::vector<TAgentEntry> CompareAgentList(const std::vector<TAgentEntry> &catalogue,
                                          std::string_view set, std::string_view baseline) {
    std::vector<TAgentEntry> agents = SelectAgents(catalogue, set);
    const TAgentEntry *first = FindAgent(catalogue, baseline);
    if (first == nullptr)
        throw EAgentCatalogueError("unknown baseline agent '" + std::string(baseline) +
                                   "' (see --list-agents)");
    // Erasing first avoids a duplicate: a, b, c with baseline b becomes a, c, then b, a, c.
    std::erase(agents, *first);
    agents.insert(agents.begin(), *first);
    return agents;
}
