/*
 * Sets each agent's robots.txt check beside the answer its fetch got, and words the result for a
 * table cell, the JSON report, the note lines and the verdict line. RobotsAppliesTo is the gate
 * for the per-agent functions, so an empty Answers.Robots yields no verdict and no disagreement.
 * RobotsDisagreement decides for one agent; the list of lines gathers its results, and the verdict
 * note counts that list. Checks, answers and agents are matched by one shared index.
 */
#include "app/compare/compare_robots.h"

#include "app/compare/answer_access.h"

#include <nlohmann/json.hpp>

namespace {

// Answers that shut an agent out, whatever robots.txt says: the server
// refusing it (RFC 9110 15.5.2, 15.5.4; RFC 7725 3), putting a challenge
// before the page on any status, or rate-limiting it (RFC 6585 4). A price
// (402) is an offer the crawler may take, not a refusal.
bool ShutOut(TAccess access) {
    return access == TAccess::Blocked || access == TAccess::Challenged ||
           access == TAccess::RateLimited;
}

} // namespace

// The size test comes first: it keeps the index in range when no robots.txt was read and Robots is
// empty.
bool RobotsAppliesTo(const TCompareReport &report, size_t agent) {
    return agent < report.Answers.Robots.size() && report.Answers.Robots[agent].Token.has_value();
}

std::string RobotsCell(const TCompareReport &report, size_t agent) {
    if (agent >= report.Answers.Robots.size())
        return "";
    // The range is already checked here, so only a missing token leads to "-", which stays
    // distinct from the empty cell above.
    if (!RobotsAppliesTo(report, agent))
        return std::string(CellWordText(TCellWord::None));
    const TRobotsCheck &robots = report.Answers.Robots[agent];
    std::string cell = RobotsVerdictText(robots);
    if (robots.Truncated)
        cell.append(" (").append(kRobotsCutNote).append(")");
    return cell;
}

nlohmann::json RobotsAgentJson(const TCompareReport &report, size_t agent) {
    return RobotsAppliesTo(report, agent) ? RobotsJson(report.Answers.Robots[agent])
                                          : nlohmann::json(nullptr);
}

// At most one line per agent, as the two cases need opposite values of Allowed. A disallowed agent
// answered 204 gets a line unless that is a challenge (204 / 100 is 2); one answered 403 gets none
// (403 / 100 is 4), since server and file agree.
std::optional<std::string> RobotsDisagreement(const TCompareReport &report, size_t agent) {
    if (!RobotsAppliesTo(report, agent))
        return std::nullopt;
    const TFetchRecord &record = report.Answers.Agents[agent];
    // Without an answer there is nothing to disagree with; this also makes reading *record.Status
    // below valid.
    if (record.Error || !record.Status)
        return std::nullopt;
    const TRobotsCheck &robots = report.Answers.Robots[agent];
    const TAccess access = AccessOf(record);
    const std::string status = std::to_string(*record.Status);
    const std::string &name = report.Agents[agent].Name;
    // A challenge page is no page served, whatever its status.
    if (!robots.Allowed && *record.Status / 100 == 2 && access != TAccess::Challenged)
        return name + ": disallowed by robots.txt (" + RobotsReason(robots) + ") but answered " +
               status;
    if (robots.Allowed && ShutOut(access)) {
        const std::string cut =
            robots.Truncated ? " (" + std::string(kRobotsCutNote) + ")" : std::string();
        return name + ": allowed by robots.txt" + cut + " but " + std::string(AccessText(access)) +
               " (" + status + ")";
    }
    return std::nullopt;
}

std::vector<std::string> RobotsDisagreementLines(const TCompareReport &report) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < report.Agents.size(); ++i)
        if (auto line = RobotsDisagreement(report, i))
            lines.push_back(std::move(*line));
    return lines;
}

std::optional<std::string> RobotsFilesDifferLine(const TCompareReport &report) {
    const std::vector<TRobotsCheck> &robots = report.Answers.Robots;
    // Agents put together with the first of theirs that got the same file.
    std::vector<std::vector<size_t>> sets;
    for (size_t i = 0; i < robots.size(); ++i) {
        // Comparing with a set's first member alone relies on SameRobotsFile holding for the whole
        // set. Agents a, b, c with files X, Y, X give the sets {0, 2} and {1}, printed as "a, c |
        // b".
        auto same = std::find_if(sets.begin(), sets.end(), [&](const std::vector<size_t> &set) {
            return SameRobotsFile(robots[set.front()], robots[i]);
        });
        if (same == sets.end())
            sets.push_back({i});
        else
            same->push_back(i);
    }
    // No checks give no sets and one common file gives one; neither is a difference.
    if (sets.size() < 2)
        return std::nullopt;
    std::string line = "robots.txt differs between agents:";
    for (size_t s = 0; s < sets.size(); ++s) {
        line += s == 0 ? " " : " | ";
        for (size_t a = 0; a < sets[s].size(); ++a)
            line += (a == 0 ? "" : ", ") + report.Agents[sets[s][a]].Name;
    }
    return line;
}

std::string RobotsVerdictNote(const TCompareReport &report) {
    const size_t count = RobotsDisagreementLines(report).size();
    if (count == 0)
        return "";
    return ", robots: " + std::to_string(count) + (count == 1 ? " disagreement" : " disagreements");
}
