#pragma once
// The forms an agent comparison of one URL is printed in: the text report
// (a table, the header changes, the verdict), one JSON object, or TSV rows.

#include "app/agents/agent_catalogue.h"
#include "app/compare/agent_comparison.h"
#include "app/compare/compare_fetch.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The words the comparison's table shows in place of a value.
enum class TCellWord {
    None,      // "-": no such value (no status, no Location, no body; a failed agent's differences)
    Failed,    // "failed": the agent's fetch ended in a failure
    Cancelled, // "cancelled": the agent's fetch was ended by a cancel
    Baseline,  // "(baseline)": the agent the others are compared with
    Same,      // "same": nothing of the agent's answer differs from the baseline's
};
std::string_view CellWordText(TCellWord word);

// Said under the verdict when the baseline's two bodies differed.
inline constexpr std::string_view kDynamicPageNote =
    "the baseline's body changed between two fetches: the page is dynamic, bodies are not compared";

// Said instead when that page is HTML: its facts and text still count.
inline constexpr std::string_view kDynamicHtmlNote =
    "the baseline's body changed between two fetches: the page is dynamic, its facts and text "
    "are compared instead of its bytes";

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

// Whether the note on a dynamic page goes with the verdict: the baseline
// answered twice, with different bodies.
bool PageIsDynamic(const TAgentComparison &comparison);
// The note that goes with a dynamic page: kDynamicHtmlNote for an HTML
// page, else kDynamicPageNote.
std::string_view DynamicPageNote(const TAgentComparison &comparison);
// "verdict: " and the verdict's word.
std::string VerdictLine(const TAgentComparison &comparison);
// The same, followed for a verdict that varies by each differing agent and
// what differs: its access word when that is not the baseline's (a
// blocked or challenged agent got no page to compare), else the parts,
// "verdict: varies-undeclared (googlebot-smartphone: title, text; gptbot: blocked)".
std::string VerdictLine(const TCompareReport &report);

// The table's cells: the status code, "failed" or "-"; the Location or "-";
// the body hash's first digits or "-"; what differs from the baseline
// ("(baseline)", "same", the parts joined by ",", the access word of an
// answer that is no page, or "-" for a failed agent, whose failure is not
// an answer to compare).
std::string StatusCell(const TFetchRecord &record);
std::string LocationCell(const TFetchRecord &record);
std::string HashCell(const TFetchRecord &record);
// The access word of the answer ("failed" for a failed fetch).
std::string AccessCell(const TFetchRecord &record);
std::string DiffersCell(const TCompareReport &report, size_t agent);
// Milliseconds to a tenth.
std::string MillisText(double ms);

// An agent's header changes against the baseline: "- name: value" for a
// baseline line, "+ name: value" for the agent's.
std::vector<std::string> HeaderChangeLines(const TAgentDifference &difference);
// An agent's page fact changes against the baseline ("- title: value" for
// the baseline's, "+ title: value" for the agent's), then "text: 0.41
// similar (baseline 0.99)" when its text differs.
std::vector<std::string> FactChangeLines(const TAgentDifference &difference,
                                         const TBaselineNoise &noise);
// What differs of an agent that differs from the baseline: its header
// changes, its fact changes, then for a priced answer "crawler-price:
// <price>" (the price line alone: its header change would say it twice).
// None for an agent that is the same, and none for one whose answer is no
// page (blocked, challenged, ...): its access word says it all.
std::vector<std::string> AgentChangeLines(const TCompareReport &report, size_t agent);
// Said of an agent that asked with other request lines than the baseline
// ("asked with other request lines: accept, accept-encoding"), before its
// changes; none for the baseline and for an agent that asked alike.
std::optional<std::string> RequestDiffersNote(const TCompareReport &report, size_t agent);
// What the text report says under an agent's name: a failed agent's
// failure; else, when verbose, RequestDiffersNote, then AgentChangeLines.
// The window shows the same lines for the selected agent.
std::vector<std::string> AgentReportLines(const TCompareReport &report, size_t agent, bool verbose);
// The report's lines about the run as a whole, after the agents' lines:
// the baseline's second fetch when only it failed, the robots.txt
// disagreements, and whether agents were handed different files.
std::vector<std::string> CompareNoteLines(const TCompareReport &report);
// A similarity to two decimals.
std::string SimilarityText(double similarity);
// How the text report writes a table cell: the front end's own form of the
// text (a terminal's safe one), so the columns line up as they are shown.
using TCellWriter = std::string (*)(std::string_view text);
// The text report's lines: the table (each cell through cell when given),
// then each agent's AgentReportLines under its name ("curl:"; a failure on
// the name's line, "curl: Read timed out."), the notes and the verdict. An
// agent with nothing to say has no line.
std::vector<std::string> CompareTextLines(const TCompareReport &report, TCellWriter cell = nullptr,
                                          bool verbose = false);
// url, baseline, verdict, vary, baseline_stable, baseline_noise and agents
// (each with its "fetches": how many times it was asked).
nlohmann::json CompareJson(const TCompareReport &report);
// The TSV header row, and the rows of a report (one per agent); a TAB, CR
// or LF inside a field becomes a space.
std::string CompareTsvHeader();
std::vector<std::string> CompareTsvRows(const TCompareReport &report);
