#pragma once
// The forms an agent comparison of one URL is printed in: the text report
// (a table, the header changes, the verdict), one JSON object, or TSV rows.

#include "app/agents/agent_catalogue.h"
#include "app/compare/agent_comparison.h"
#include "app/compare/compare_fetch.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

// One URL's comparison with everything needed to print it.
struct TCompareReport {
    std::string Url;
    std::vector<TAgentEntry> Agents;
    size_t Baseline = 0; // index into Agents
    TCompareAnswers Answers;
    TAgentComparison Comparison;
};

// Fetches url as every agent (the first is the baseline) and compares the
// answers; the report names the URL as shown, the address as written.
TCompareReport CompareAgentsAt(const std::string &url, const std::string &shown,
                               const std::vector<TAgentEntry> &agents,
                               const TCompareSettings &settings);
// Whether a fetch of the report failed, and whether its verdict is that
// the server answers agents differently.
bool CompareFailed(const TCompareReport &report);
bool CompareVaries(const TCompareReport &report);

// An agent's header changes against the baseline: "- name: value" for a
// baseline line, "+ name: value" for the agent's.
std::vector<std::string> HeaderChangeLines(const TAgentDifference &difference);
// The text report's lines.
std::vector<std::string> CompareTextLines(const TCompareReport &report);
// url, baseline, verdict, vary, baseline_stable and agents.
nlohmann::json CompareJson(const TCompareReport &report);
// The TSV header row, and the rows of a report (one per agent); a TAB, CR
// or LF inside a field becomes a space.
std::string CompareTsvHeader();
std::vector<std::string> CompareTsvRows(const TCompareReport &report);
