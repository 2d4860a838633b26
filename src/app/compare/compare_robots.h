#pragma once
// What a comparison adds about robots.txt: each agent's verdict beside what
// the server answered it, the agents whose answer disagrees with the file,
// and whether agents were handed different files. A report whose fetches
// read no robots.txt (Answers.Robots empty) has none of it.

#include "app/compare/compare_output.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// An agent's "robots" cell: "allowed" or "disallowed"; "" when not read.
std::string RobotsCell(const TCompareReport &report, size_t agent);

// An agent whose answer disagrees with robots.txt: disallowed yet served
// (2xx): "gptbot: disallowed by robots.txt (line 2: Disallow: /) but
// answered 200"; allowed yet blocked (401, 403, 429 or 451):
// "googlebot-smartphone: allowed by robots.txt but blocked (403)".
std::optional<std::string> RobotsDisagreement(const TCompareReport &report, size_t agent);
// Every agent's, in the agents' order.
std::vector<std::string> RobotsDisagreementLines(const TCompareReport &report);

// "robots.txt differs between agents: a, b | c" (agents answered the same
// file together) when not every agent got the same file.
std::optional<std::string> RobotsFilesDifferLine(const TCompareReport &report);

// What the verdict line gains: ", robots: N disagreements" when any.
std::string RobotsVerdictNote(const TCompareReport &report);
