#pragma once
// What differs between the answers one URL gave to several User-Agents,
// judged against a baseline agent that was asked twice: whatever changed
// between its two identical requests is noise, not the server telling
// agents apart.

#include "app/inspect/fetch_record.h"

#include <optional>
#include <string>
#include <vector>

// The verdict words.
extern const char *const kVerdictSame;
extern const char *const kVerdictDeclared;
extern const char *const kVerdictUndeclared;
extern const char *const kVerdictFailed;

struct THeaderChange {
    std::string Name;          // as the baseline sent it
    std::string BaselineValue; // the baseline's value
    std::string Value;         // the agent's value
    bool operator==(const THeaderChange &) const = default;
};

struct TAgentDifference {
    // Of "status", "location", "headers", "body", in that order.
    std::vector<std::string> Differs;
    std::vector<THeaderPair> Added;     // the agent's lines the baseline lacks
    std::vector<THeaderPair> Removed;   // the baseline's lines the agent lacks
    std::vector<THeaderChange> Changed; // one line of a name for another
};

struct TAgentComparison {
    std::string Verdict;
    std::optional<std::string> Vary;      // the baseline's Vary lines joined by ", "
    bool BaselineStable = true;           // the baseline's two bodies were the same
    std::vector<TAgentDifference> Agents; // one per agent answer, in order
};

// Judges agents (the baseline's first answer among them) against baseline
// and baselineAgain, its second answer. Names of headers are compared
// without regard to case and the order of lines is ignored. An agent whose
// fetch failed differs in nothing: its failure is its own result, not an
// answer of the server.
TAgentComparison CompareAgentAnswers(const TFetchRecord &baseline,
                                     const TFetchRecord &baselineAgain,
                                     const std::vector<TFetchRecord> &agents);
