#pragma once
// Which agents a comparison asks, and in what order: the set of --agents
// (and of the window's comparison) with its baseline first.

#include "app/agents/agent_catalogue.h"

#include <string_view>
#include <vector>

// The set and baseline a comparison takes when none is given.
inline constexpr const char *kDefaultCompareAgents =
    "chrome-windows,safari-iphone,googlebot-smartphone,bingbot,gptbot,facebookexternalhit,curl";
inline constexpr const char *kDefaultCompareBaseline = "chrome-windows";

// The agents of set (as SelectAgents reads it) with the baseline first,
// also when the set leaves it out: the baseline is always fetched. Raises
// EAgentCatalogueError for a set SelectAgents refuses and for a baseline
// the catalogue does not hold.
std::vector<TAgentEntry> CompareAgentList(const std::vector<TAgentEntry> &catalogue,
                                          std::string_view set, std::string_view baseline);
