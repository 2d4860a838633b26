#pragma once
// What a comparison adds about robots.txt: each crawler's verdict beside
// what the server answered it, the crawlers whose answer disagrees with the
// file, and whether agents were handed different files. A report whose
// fetches read no robots.txt (Answers.Robots empty) has none of it. An agent
// with no product token of its own (a browser, a tool) is asked nothing by
// robots.txt: it has no verdict here and never disagrees.

#include "app/compare/compare_output.h"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Whether robots.txt speaks to the agent: robots.txt was read and the agent
// was checked for a product token (a crawler, or any agent given one by
// --robots-agent), whether or not the file names it.
bool RobotsAppliesTo(const TCompareReport &report, size_t agent);

// An agent's "robots" cell: "allowed" or "disallowed", followed by
// " (robots.txt cut at 500 KiB)" for a cut file; "-" for an agent
// robots.txt does not speak to; "" when not read.
std::string RobotsCell(const TCompareReport &report, size_t agent);

// An agent's "robots" value in the JSON report: RobotsJson of its check;
// null for an agent robots.txt does not speak to.
nlohmann::json RobotsAgentJson(const TCompareReport &report, size_t agent);

// A crawler whose answer disagrees with robots.txt: disallowed yet served
// (2xx, no challenge): "gptbot: disallowed by robots.txt (line 2:
// Disallow: /) but answered 200"; allowed yet shut out (the answer's access
// word is blocked, challenged or rate-limited): "gptbot: allowed by
// robots.txt but rate-limited (429)". A cut file adds its note after
// "allowed by robots.txt" in brackets, as it does to the reason.
std::optional<std::string> RobotsDisagreement(const TCompareReport &report, size_t agent);
// Every agent's, in the agents' order.
std::vector<std::string> RobotsDisagreementLines(const TCompareReport &report);

// "robots.txt differs between agents: a, b | c" (agents answered the same
// file together) when not every agent got the same file.
std::optional<std::string> RobotsFilesDifferLine(const TCompareReport &report);

// What the verdict line gains: ", robots: 1 disagreement" or ", robots: N
// disagreements" when any.
std::string RobotsVerdictNote(const TCompareReport &report);
