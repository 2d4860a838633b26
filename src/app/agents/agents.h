#pragma once
// The User-Agent texts offered in the agent box and by `zentrovel-cli -a N`.

#include <array>
#include <string_view>

// Number of preset agents.
inline constexpr int kAgentCount = 8;
// The preset selected when nothing else is asked for (the crawler of entry 5).
inline constexpr int kDefaultAgentIndex = 5;

// The presets, index 0 first; the order is the one the user picks from.
const std::array<std::string_view, kAgentCount> &AgentPresets();
