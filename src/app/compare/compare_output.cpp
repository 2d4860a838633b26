/*
 * Runs the agent comparison of one URL and turns its result into text lines, JSON and TSV rows.
 * CompareAgentsAt fetches, compares and asks again while answers differ; the report it returns is
 * all that the formatting functions read, and they neither fetch nor change it. One index names an
 * agent throughout: report.Agents, Answers.Agents, Comparison.Agents and, when filled,
 * Answers.Robots run in the same order and have to stay parallel. The cell functions give a single
 * value its words, the line functions combine them, and CompareTextLines, CompareJson and
 * CompareTsvRows assemble the whole outputs from both.
 */
#include "app/compare/compare_output.h"

#include "app/compare/answer_access.h"
#include "app/compare/compare_robots.h"
#include "app/fetch/fetch_command.h"
#include "core/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Digits of the hash the table shows: enough to tell bodies apart by eye.
constexpr size_t kShortHash = 12;
// Room for any double printed to a tenth ("%.1f"); a longer one is cut.
constexpr size_t kMillisTextSize = 32;

// Joined without a space, so the list stays one compact word in a table cell or TSV field; no
// parts give an empty text, which DiffersCell avoids by testing for parts first.
std::string PartsText(const std::vector<TAnswerPart> &parts) {
    std::string text;
    for (TAnswerPart part : parts)
        text.append(text.empty() ? "" : ",").append(AnswerPartText(part));
    return text;
}

// Starting from array() rather than a default json value makes an empty list come out as []
// instead of null.
nlohmann::json PartList(const std::vector<TAnswerPart> &parts) {
    nlohmann::json list = nlohmann::json::array();
    for (TAnswerPart part : parts)
        list.push_back(AnswerPartText(part));
    return list;
}

// Each pair becomes a two-element array, not an object member, so a header name that occurs twice
// keeps both values and the order of the lines is kept.
nlohmann::json PairList(const std::vector<THeaderPair> &pairs) {
    nlohmann::json list = nlohmann::json::array();
    for (const THeaderPair &pair : pairs)
        list.push_back({pair.first, pair.second});
    return list;
}

// A missing similarity becomes null, which keeps "not measured" apart from a real 0. A value of
// 0.98765 is scaled to 9876.5, rounded to 9877 and written as 0.9877.
nlohmann::json SimilarityJson(const std::optional<double> &similarity) {
    // Four decimals: the sample's estimate is no finer.
    return similarity ? nlohmann::json(std::round(*similarity * 10000) / 10000)
                      : nlohmann::json(nullptr);
}

bool HasPart(const TAgentDifference &difference, TAnswerPart part) {
    return std::find(difference.Differs.begin(), difference.Differs.end(), part) !=
           difference.Differs.end();
}

// Works on its own copy and puts one space for each tab, CR or LF, so a value can neither start a
// new column nor a new row. The replacement cannot be undone: "a\r\nb" becomes "a", two spaces,
// "b".
std::string TsvField(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// A time that was not measured leaves the field empty, so it is not mistaken for 0.0.
std::string TsvMillis(const std::optional<double> &ms) {
    return ms ? MillisText(*ms) : "";
}

// The line a priced answer names its price in.
constexpr std::string_view kPriceName = "crawler-price";

// The two overloads let one generic lambda in AgentChangeLines filter both header pairs and header
// changes. The view points into the argument and is valid only as long as that lives.
std::string_view HeaderNameOf(const THeaderPair &line) {
    return line.first;
}

std::string_view HeaderNameOf(const THeaderChange &change) {
    return change.Name;
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point out a word added
// later without a text. Same leaves the switch for the final return, which gives every path a
// value.
std::string_view CellWordText(TCellWord word) {
    switch (word) {
    case TCellWord::None:
        return "-";
    case TCellWord::Failed:
        return "failed";
    case TCellWord::Cancelled:
        return "cancelled";
    case TCellWord::Baseline:
        return "(baseline)";
    case TCellWord::Same:
        break;
    }
    return "same";
}

// BaselineStable is consulted only when the comparison did not fail: without usable answers, an
// unstable baseline would say nothing about the page.
bool PageIsDynamic(const TAgentComparison &comparison) {
    return comparison.Verdict != TVerdict::Failed && !comparison.BaselineStable;
}

// The choice hangs on whether a similarity between the baseline's answers is present, not on how
// high it is.
std::string_view DynamicPageNote(const TAgentComparison &comparison) {
    return comparison.Noise.Similarity ? kDynamicHtmlNote : kDynamicPageNote;
}

std::string VerdictLine(const TAgentComparison &comparison) {
    return "verdict: " + std::string(VerdictText(comparison.Verdict));
}

// Adds the reason to the plain verdict. An inconclusive one names the baseline and its access
// word; a varying one lists the agents that differ, as in "(A: x, y; B: z)", with commas between
// the parts of one agent and semicolons between agents. Other verdicts stay bare.
std::string VerdictLine(const TCompareReport &report) {
    std::string line = VerdictLine(report.Comparison);
    if (report.Comparison.Verdict == TVerdict::Inconclusive)
        return line + " (" + report.Agents[report.Baseline].Name + ": " +
               AccessCell(report.Answers.Agents[report.Baseline]) + ")";
    if (report.Comparison.Verdict != TVerdict::VariesDeclared &&
        report.Comparison.Verdict != TVerdict::VariesUndeclared)
        return line;
    std::string named;
    for (size_t i = 0; i < report.Agents.size(); ++i) {
        const TAgentDifference &difference = report.Comparison.Agents[i];
        // The same test picks the agents that CompareAgentsAt asks again, so the agents named here
        // are those whose difference was still there in the last comparison.
        if (i == report.Baseline || !AgentDiffers(difference))
            continue;
        // An agent the server let in otherwise than the baseline is named
        // by how; the parts it differs in follow from that.
        std::string what;
        // Access comes before the parts here, while DiffersCell takes the parts first: this line
        // gives the cause, the table column the details.
        if (difference.Access) {
            what = AccessText(*difference.Access);
        } else {
            for (TAnswerPart part : difference.Differs)
                what.append(what.empty() ? "" : ", ").append(AnswerPartText(part));
        }
        named += (named.empty() ? "" : "; ") + report.Agents[i].Name + ": " + what;
    }
    return line + " (" + named + ")";
}

// The error is tested before the status, so a failed fetch reads "failed" even if its record holds
// a status. A record with neither shows "-".
std::string StatusCell(const TFetchRecord &record) {
    if (record.Error)
        return std::string(CellWordText(TCellWord::Failed));
    return record.Status ? std::to_string(*record.Status)
                         : std::string(CellWordText(TCellWord::None));
}

std::string LocationCell(const TFetchRecord &record) {
    return record.Location.value_or(std::string(CellWordText(TCellWord::None)));
}

// A hash shorter than kShortHash is shown whole, since substr stops at the end of the text. JSON
// and TSV carry the full hash.
std::string HashCell(const TFetchRecord &record) {
    return record.BodySha256 ? record.BodySha256->substr(0, kShortHash)
                             : std::string(CellWordText(TCellWord::None));
}

std::string AccessCell(const TFetchRecord &record) {
    return std::string(AccessText(AccessOf(record)));
}

std::string JoinedNames(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The order of the tests matters: the baseline is never compared with itself, and a failed answer
// must get "-" before an empty Differs could make it read "same". Only an answer with neither
// parts nor an access word to name is "same".
std::string DiffersCell(const TCompareReport &report, size_t agent) {
    if (agent == report.Baseline)
        return std::string(CellWordText(TCellWord::Baseline));
    if (report.Answers.Agents[agent].Error)
        return std::string(CellWordText(TCellWord::None));
    const TAgentDifference &difference = report.Comparison.Agents[agent];
    if (!difference.Differs.empty())
        return PartsText(difference.Differs);
    // An answer that is no page has no parts to name: its access word is
    // what differs.
    if (difference.Access)
        return std::string(AccessText(*difference.Access));
    return std::string(CellWordText(TCellWord::Same));
}

// snprintf never writes past the buffer and always ends the text, so an enormous value is cut to
// 31 characters. 12.34 gives "12.3".
std::string MillisText(double ms) {
    char text[kMillisTextSize];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

// Written like a diff: "-" is what the baseline got, "+" what the agent got. Changed headers come
// first with their two lines next to each other, then the removed ones, then the added ones.
std::vector<std::string> HeaderChangeLines(const TAgentDifference &difference) {
    std::vector<std::string> lines;
    for (const THeaderChange &change : difference.Changed) {
        lines.push_back("- " + change.Name + ": " + change.BaselineValue);
        lines.push_back("+ " + change.Name + ": " + change.Value);
    }
    for (const THeaderPair &line : difference.Removed)
        lines.push_back("- " + line.first + ": " + line.second);
    for (const THeaderPair &line : difference.Added)
        lines.push_back("+ " + line.first + ": " + line.second);
    return lines;
}

// Two decimals are for reading, not for deciding: 0.996 is shown as "1.00" although the texts are
// not identical. Whether the text counts as different is taken from Differs.
std::string SimilarityText(double similarity) {
    char text[kMillisTextSize];
    std::snprintf(text, sizeof text, "%.2f", similarity);
    return text;
}

// Lists the changed page facts in the same "-" and "+" form as the headers and closes with the
// text similarity, which has no two values to set against each other.
std::vector<std::string> FactChangeLines(const TAgentDifference &difference,
                                         const TBaselineNoise &noise) {
    std::vector<std::string> lines;
    for (const TFactChange &change : difference.Facts) {
        const std::string name(PageFactLabel(change.Fact));
        lines.push_back("- " + name + ": " + change.BaselineValue);
        lines.push_back("+ " + name + ": " + change.Value);
    }
    // A similarity may be present without the text counting as a difference, so both are required.
    // The baseline's own similarity stands beside it as the yardstick; when there is none, 1.0 is
    // used, so 0.714 reads "text: 0.71 similar (baseline 1.00)".
    if (HasPart(difference, TAnswerPart::Text) && difference.Similarity)
        lines.push_back("text: " + SimilarityText(*difference.Similarity) + " similar (baseline " +
                        SimilarityText(noise.Similarity.value_or(1.0)) + ")");
    return lines;
}

// Gives the header lines, then the fact lines, then the price if there is one. The result is empty
// for the baseline, for a failed answer and for an agent that does not differ, and callers take
// empty as nothing to show.
std::vector<std::string> AgentChangeLines(const TCompareReport &report, size_t agent) {
    const TAgentDifference &difference = report.Comparison.Agents[agent];
    const TFetchRecord &record = report.Answers.Agents[agent];
    if (agent == report.Baseline || record.Error || !AgentDiffers(difference))
        return {};
    // A priced answer names its price: what the agent was asked to pay.
    const std::optional<std::string> price =
        AccessOf(record) == TAccess::Priced ? CrawlerPrice(record) : std::nullopt;
    // The report is const, so the price header is taken out of a copy. Without this the price
    // would appear twice, once as a header line and once in the line added at the end.
    TAgentDifference headers = difference;
    if (price) {
        auto isPrice = [](const auto &line) { return SameText(HeaderNameOf(line), kPriceName); };
        std::erase_if(headers.Added, isPrice);
        std::erase_if(headers.Removed, isPrice);
        std::erase_if(headers.Changed, isPrice);
    }
    // Only the header lists come from the filtered copy; the facts are read from the untouched
    // difference.
    std::vector<std::string> lines = HeaderChangeLines(headers);
    for (std::string &line : FactChangeLines(difference, report.Comparison.Noise))
        lines.push_back(std::move(line));
    if (price)
        lines.push_back(std::string(kPriceName) + ": " + *price);
    return lines;
}

// Compares what was sent, not what came back: a difference in the answers may stem from these
// request lines rather than from the agent's text alone.
std::optional<std::string> RequestDiffersNote(const TCompareReport &report, size_t agent) {
    const std::vector<std::string> &names = report.Comparison.Agents[agent].RequestDiffers;
    if (names.empty() || agent == report.Baseline)
        return std::nullopt;
    return "asked with other request lines: " + JoinedNames(names);
}

// A failed fetch yields exactly one line, its error, whatever verbose says. CompareTextLines
// relies on this when it takes only the first line of a failed agent.
std::vector<std::string> AgentReportLines(const TCompareReport &report, size_t agent,
                                          bool verbose) {
    const TFetchRecord &record = report.Answers.Agents[agent];
    if (record.Error)
        return {OneLineText(*record.Error)};
    std::vector<std::string> lines;
    if (verbose)
        if (std::optional<std::string> asked = RequestDiffersNote(report, agent))
            lines.push_back(std::move(*asked));
    for (std::string &line : AgentChangeLines(report, agent))
        lines.push_back(std::move(line));
    return lines;
}

// Holds what belongs to no single agent's block. The baseline's second fetch is reported only if
// its first one succeeded; otherwise the baseline's own block already tells of a failure.
std::vector<std::string> CompareNoteLines(const TCompareReport &report) {
    std::vector<std::string> lines;
    if (report.Answers.BaselineAgain.Error && !report.Answers.Agents[report.Baseline].Error)
        lines.push_back(report.Agents[report.Baseline].Name +
                        " (again): " + OneLineText(*report.Answers.BaselineAgain.Error));
    for (std::string &line : RobotsDisagreementLines(report))
        lines.push_back(std::move(line));
    if (auto differ = RobotsFilesDifferLine(report))
        lines.push_back(std::move(*differ));
    return lines;
}

// Builds all rows as plain cells first and pads them afterwards, because a column's width is known
// only once its last cell is. After the table come the agents' details, the notes, the dynamic
// page note and, as the last line, the verdict.
std::vector<std::string> CompareTextLines(const TCompareReport &report, TCellWriter cell,
                                          bool verbose) {
    std::vector<std::vector<std::string>> rows = {
        {"agent", "status", "access", "location", "bytes", "sha256", "differs"}};
    for (size_t i = 0; i < report.Agents.size(); ++i) {
        const TFetchRecord &record = report.Answers.Agents[i];
        rows.push_back({report.Agents[i].Name, StatusCell(record), AccessCell(record),
                        LocationCell(record),
                        record.Error ? std::string(CellWordText(TCellWord::None))
                                     : std::to_string(record.BodyBytes),
                        HashCell(record), DiffersCell(report, i)});
    }
    // Row 0 is the heading, so row i belongs to agent i - 1. Every row gets the extra cell, which
    // keeps all rows equally long, as the width count below needs.
    if (!report.Answers.Robots.empty())
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].push_back(i == 0 ? "robots" : RobotsCell(report, i - 1));
    // Has to run before the widths are measured, since the writer may change a cell's length. The
    // heading row passes through it too.
    if (cell != nullptr)
        for (auto &row : rows)
            for (std::string &text : row)
                text = cell(text);
    // Sized by the heading row, so no row may have more cells than that: seven, or eight with
    // robots.
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto &row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    std::vector<std::string> lines;
    for (const auto &row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Each cell is filled up to its column's width plus a gap of two: "200" in a column 6
            // wide gets 6 - 3 + 2 = 5 spaces. The last cell gets none, so lines have no padding at
            // their end.
            if (c + 1 < row.size())
                line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        lines.push_back(std::move(line));
    }

    // Agents with nothing to say are left out, so equal answers add no lines below the table.
    for (size_t i = 0; i < report.Agents.size(); ++i) {
        std::vector<std::string> said = AgentReportLines(report, i, verbose);
        if (said.empty())
            continue;
        // A failure is one line: it stands beside the name.
        if (report.Answers.Agents[i].Error) {
            lines.push_back(report.Agents[i].Name + ": " + said.front());
            continue;
        }
        lines.push_back(report.Agents[i].Name + ":");
        for (std::string &line : said)
            lines.push_back(std::move(line));
    }
    for (std::string &line : CompareNoteLines(report))
        lines.push_back(std::move(line));
    if (PageIsDynamic(report.Comparison))
        lines.emplace_back(DynamicPageNote(report.Comparison));
    lines.push_back(VerdictLine(report) + RobotsVerdictNote(report));
    return lines;
}

// Unlike the text table, this gives every agent the same keys whether it failed or not, with null
// or empty lists where there is nothing. The robots keys are the exception: they appear only when
// robots.txt was checked.
nlohmann::json CompareJson(const TCompareReport &report) {
    nlohmann::json agents = nlohmann::json::array();
    for (size_t i = 0; i < report.Agents.size(); ++i) {
        const TFetchRecord &record = report.Answers.Agents[i];
        const TAgentDifference &difference = report.Comparison.Agents[i];
        // The record's own JSON has the field names already; only the ones
        // a comparison shows are taken.
        const nlohmann::json fetched = FetchRecordJson(record);
        // Each entry is a triple of name, baseline value and agent value, in that order; a reader
        // tells the two values apart only by position.
        nlohmann::json changed = nlohmann::json::array();
        for (const THeaderChange &change : difference.Changed)
            changed.push_back({change.Name, change.BaselineValue, change.Value});
        // fetched is const, so operator[] cannot add a missing key, and reading one is undefined:
        // every key taken that way must be written by FetchRecordJson. "facts" may be absent, as
        // facts are not read for every answer, and therefore goes through value() with null as the
        // fallback.
        agents.push_back({{"name", report.Agents[i].Name},
                          {"user_agent", fetched["user_agent"]},
                          {"status", fetched["status"]},
                          {"status_line", fetched["status_line"]},
                          {"access", AccessText(AccessOf(record))},
                          {"location", fetched["location"]},
                          {"headers", fetched["headers"]},
                          {"body_bytes", fetched["body_bytes"]},
                          {"body_sha256", fetched["body_sha256"]},
                          {"ttfb_ms", fetched["timing"]["ttfb_ms"]},
                          {"total_ms", fetched["timing"]["total_ms"]},
                          {"error", fetched["error"]},
                          {"differs", PartList(difference.Differs)},
                          {"facts", fetched.value("facts", nlohmann::json(nullptr))},
                          {"similarity", SimilarityJson(difference.Similarity)},
                          {"challenged", difference.Challenged},
                          {"request_differs", difference.RequestDiffers},
                          {"fetches", difference.Fetches},
                          {"header_diff",
                           {{"added", PairList(difference.Added)},
                            {"removed", PairList(difference.Removed)},
                            {"changed", changed}}}});
        // Robots is empty when no robots cache was set, and the index test then leaves the key out
        // altogether.
        if (i < report.Answers.Robots.size())
            agents.back()["robots"] = RobotsAgentJson(report, i);
    }
    const TAgentComparison &comparison = report.Comparison;
    nlohmann::json volatileFacts = nlohmann::json::array();
    for (TPageFact fact : comparison.Noise.VolatileFacts)
        volatileFacts.push_back(PageFactName(fact));
    nlohmann::json json = {
        {"url", report.Url},
        {"baseline", report.Agents[report.Baseline].Name},
        {"verdict", VerdictText(comparison.Verdict)},
        {"vary", comparison.Vary ? nlohmann::json(*comparison.Vary) : nlohmann::json(nullptr)},
        {"baseline_stable", comparison.BaselineStable},
        {"baseline_noise",
         {{"similarity", SimilarityJson(comparison.Noise.Similarity)},
          {"volatile_facts", volatileFacts}}},
        {"agents", agents}};
    // Added after the main object is built, so a reader can tell "not checked" (no key) from
    // "checked and no disagreement" (an empty list).
    if (!report.Answers.Robots.empty()) {
        json["robots_disagreements"] = RobotsDisagreementLines(report);
        json["robots_files_differ"] = RobotsFilesDifferLine(report).has_value();
    }
    return json;
}

// The fourteen names must stay in the order of the fields in CompareTsvRows; nothing but that
// order ties the two together.
std::string CompareTsvHeader() {
    return "url\tagent\tstatus\taccess\tlocation\tbody_bytes\tbody_sha256\tttfb_ms\ttotal_ms\t"
           "differs\tsimilarity\tverdict\terror\trobots";
}

// One row per agent, with the URL and the verdict repeated so that each row can be read alone.
// Unknown values are empty fields rather than the table's "-", and the hash is not shortened. The
// robots column is always present, so rows have the same number of fields with or without a robots
// check.
std::vector<std::string> CompareTsvRows(const TCompareReport &report) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < report.Agents.size(); ++i) {
        const TFetchRecord &record = report.Answers.Agents[i];
        const std::vector<std::string> fields = {
            report.Url,
            report.Agents[i].Name,
            record.Status ? std::to_string(*record.Status) : "",
            AccessCell(record),
            record.Location.value_or(""),
            record.Error ? "" : std::to_string(record.BodyBytes),
            record.BodySha256.value_or(""),
            TsvMillis(record.Timing.TtfbMs),
            record.Error ? "" : MillisText(record.Timing.TotalMs),
            PartsText(report.Comparison.Agents[i].Differs),
            report.Comparison.Agents[i].Similarity
                ? SimilarityText(*report.Comparison.Agents[i].Similarity)
                : "",
            std::string(VerdictText(report.Comparison.Verdict)),
            record.Error.value_or(""),
            RobotsCell(report, i)};
        std::string row;
        for (size_t f = 0; f < fields.size(); ++f) {
            if (f > 0)
                row += '\t';
            // Cleaning happens here, field by field and before joining, so the tabs put between
            // the fields are the only ones in the row.
            row += TsvField(fields[f]);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// Every answer of the report in the comparison's order: the baseline's,
// then each agent's.
TAgentComparison CompareReportAnswers(const TCompareReport &report) {
    // The lists hold pointers into report.Answers, not copies. Asking again may move the records
    // in memory, so the lists are built afresh for each comparison and dropped when it is done.
    const TCompareAnswers &answers = report.Answers;
    TAnswerList baselines = {&answers.Agents[report.Baseline], &answers.BaselineAgain};
    for (const TFetchRecord &answer : answers.BaselineMore)
        baselines.push_back(&answer);
    std::vector<TAnswerList> agents(answers.Agents.size());
    // The baseline's index gets a list as well, which keeps the result's indexes equal to the
    // agents'. The size test covers the comparison made before any confirmation round has filled
    // AgentsMore.
    for (size_t i = 0; i < agents.size(); ++i) {
        agents[i].push_back(&answers.Agents[i]);
        if (i < answers.AgentsMore.size())
            for (const TFetchRecord &answer : answers.AgentsMore[i])
                agents[i].push_back(&answer);
    }
    TAgentComparison comparison = CompareAgentAnswers(baselines, agents);
    // The baseline's answers are gathered in a list of their own, so its count is set from there:
    // 2 after the first fetches and one more for each round.
    comparison.Agents[report.Baseline].Fetches = static_cast<int>(baselines.size());
    return comparison;
}

} // namespace

// Fetches url but reports it as shown. The first agent is the baseline, so agents must hold at
// least one entry. The comparison is worked out anew from all answers after each round, never
// patched, so a later baseline answer can clear a difference found earlier.
TCompareReport CompareAgentsAt(const std::string &url, const std::string &shown,
                               const std::vector<TAgentEntry> &agents,
                               const TCompareSettings &settings) {
    TCompareReport report;
    report.Url = shown;
    report.Agents = agents;
    report.Baseline = 0;
    report.Answers = FetchAsAgents(url, agents, 0, settings);
    report.Comparison = CompareReportAnswers(report);
    // Two fetches of the baseline cannot show every way a page changes by
    // chance (an A/B test, a cache's state, a rate limit): a difference is
    // asked again until it goes away or has held for every round.
    for (int round = 0; round < kConfirmRounds; ++round) {
        // Confirmation is spent on varying verdicts alone; equal, failed or inconclusive answers
        // end the loop, either at once or after the round that changed the verdict.
        if (report.Comparison.Verdict != TVerdict::VariesDeclared &&
            report.Comparison.Verdict != TVerdict::VariesUndeclared)
            break;
        // After a cancel, further fetches would fail at once and only add failed answers, so the
        // comparison made so far is kept.
        if (settings.Cancel != nullptr && settings.Cancel->Cancelled())
            break;
        // Chosen anew each round, so an agent whose difference has gone is not asked again. One
        // that differs throughout ends with 1 + 4 answers against the baseline's 2 + 4; for two
        // random variants, the ten answers after the first must all fall the right way, a chance
        // of one in 1024.
        std::vector<size_t> again;
        for (size_t i = 0; i < agents.size(); ++i)
            if (i != report.Baseline && AgentDiffers(report.Comparison.Agents[i]))
                again.push_back(i);
        FetchAgain(url, agents, report.Baseline, again, settings, report.Answers);
        report.Comparison = CompareReportAnswers(report);
    }
    // Done after the last round: the records then name the same address as report.Url, while all
    // fetching used url.
    for (TFetchRecord &record : report.Answers.Agents)
        record.Url = shown;
    report.Answers.BaselineAgain.Url = shown;
    return report;
}

// True if any agent's first fetch or the baseline's second one failed. Answers of the confirmation
// rounds are not looked at.
bool CompareFailed(const TCompareReport &report) {
    return report.Answers.BaselineAgain.Error.has_value() ||
           std::any_of(report.Answers.Agents.begin(), report.Answers.Agents.end(),
                       [](const TFetchRecord &record) { return record.Error.has_value(); });
}

// Tests the same two verdicts that keep the confirmation loop going, so after an uncancelled run
// true means that a difference remained after the last round.
bool CompareVaries(const TCompareReport &report) {
    return report.Comparison.Verdict == TVerdict::VariesDeclared ||
           report.Comparison.Verdict == TVerdict::VariesUndeclared;
}
