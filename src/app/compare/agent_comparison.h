#pragma once
// What differs between the answers one URL gave to several User-Agents,
// judged against a baseline agent that was asked twice: whatever changed
// between its two identical requests is noise, not the server telling
// agents apart.

#include "app/compare/answer_access.h"
#include "app/inspect/facts_text.h"
#include "app/inspect/fetch_record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the comparison of one URL found.
enum class TVerdict {
    Same,             // every agent got the baseline's answer
    VariesDeclared,   // some did not, and the baseline's Vary names User-Agent (or is "*")
    VariesUndeclared, // some did not, and no Vary owns up to it
    Failed,           // a baseline fetch failed: nothing to compare with
    Inconclusive, // the baseline did not get the page: no one can say what the others were spared
};
// "same", "varies-declared", "varies-undeclared", "failed", "inconclusive".
std::string_view VerdictText(TVerdict verdict);

// A part of an answer that can differ from the baseline's; the order of the
// enumerators is the order a difference lists them in.
// The page facts and the visible text come after the bytes.
enum class TAnswerPart {
    Status,
    Location,
    Headers,
    Body,
    Title,
    Description,
    Robots,
    Canonical,
    Hreflang,
    H1,
    Refresh,
    OgTitle,
    OgDescription,
    OgImage,
    OgUrl,
    TwitterCard,
    TwitterTitle,
    Links,
    Text,
};
// "status", "location", "headers", "body", "title", "description", "robots",
// "canonical", "hreflang", "h1", "refresh", "og:title", "og:description",
// "og:image", "og:url", "twitter:card", "twitter:title", "links", "text".
std::string_view AnswerPartText(TAnswerPart part);

struct THeaderChange {
    std::string Name;          // as the baseline sent it
    std::string BaselineValue; // the baseline's value
    std::string Value;         // the agent's value
    bool operator==(const THeaderChange &) const = default;
};

// One page fact whose value differs from the baseline's, as shown.
struct TFactChange {
    TPageFact Fact;
    std::string BaselineValue;
    std::string Value;
    bool operator==(const TFactChange &) const = default;
};

struct TAgentDifference {
    std::vector<TAnswerPart> Differs;   // in the enumerators' order
    std::vector<THeaderPair> Added;     // the agent's lines the baseline lacks
    std::vector<THeaderPair> Removed;   // the baseline's lines the agent lacks
    std::vector<THeaderChange> Changed; // one line of a name for another
    std::vector<TFactChange> Facts;     // in kShownFacts' order; volatile facts left out
    // The visible text's similarity to the baseline's; none unless both
    // answers are HTML.
    std::optional<double> Similarity;
    // Lower-case names of the request lines whose value (or absence)
    // differed from the baseline's first request, in the agent's order, then
    // the baseline's lines the agent did not send.
    std::vector<std::string> RequestDiffers;
    // The server answered with a bot challenge instead of the page
    // (IsChallengeAnswer, answer_access.h): no part of it is compared.
    bool Challenged = false;
    // The agent's access word when it is not the baseline's: the agent is
    // named with it, and an answer that is no page (blocked, challenged,
    // rate-limited, priced, error) is not compared part by part.
    std::optional<TAccess> Access;
    // How many times the agent was asked: more than once when its first
    // answer differed and was asked again to confirm it.
    int Fetches = 1;
};

// What the two baseline fetches say about the page's own changes.
struct TBaselineNoise {
    // The similarity of the two fetches' visible texts; none unless both
    // are HTML.
    std::optional<double> Similarity;
    // The facts that changed between the two fetches: not compared.
    std::vector<TPageFact> VolatileFacts;
};

struct TAgentComparison {
    TVerdict Verdict = TVerdict::Failed;
    std::optional<std::string> Vary; // the baseline's Vary lines joined by ", "
    bool BaselineStable = true;      // the baseline's two bodies were the same
    TBaselineNoise Noise;
    std::vector<TAgentDifference> Agents; // one per agent answer, in order
};

// Every answer of one agent in the order asked: its first, then those asked
// again to confirm a difference. Not owned; they outlive the comparison.
using TAnswerList = std::vector<const TFetchRecord *>;

// Judges agents' answers against the baseline's (at least one; the first
// two asked before any agent was judged, later ones asked again to confirm
// a difference). Whatever changed between any two of the baseline's
// answers is the page's own doing: a header value (then compared by
// presence), the body's bytes (then an HTML body is judged by its page
// facts and visible text alone, any other body not at all), a page fact, a
// Location (then compared by its address without the query, or by
// presence when that changed too). Names of headers are compared without
// regard to case and the order of lines is ignored; between answers of
// other codings the lines that only describe the coding are not compared.
// An agent differs only in what every pairing of its answers with the
// baseline's shows: one answer alike to any of the baseline's makes it
// the same. An agent whose access word is not the baseline's is named by
// it; an answer that is no page (blocked, challenged, rate-limited,
// priced, error) is not compared part by part. A baseline turned away
// (blocked, challenged, rate-limited, priced) makes the verdict
// inconclusive; one whose first two fetches failed, failed. A difference
// is declared when the baseline's Vary is "*" or names User-Agent, or (for
// a part of the answer) another request line (not Accept-Encoding) whose
// value differed for that agent. An agent whose fetch failed differs in
// nothing: that is its own result, not the page.
TAgentComparison CompareAgentAnswers(const TAnswerList &baselines,
                                     const std::vector<TAnswerList> &agents);
// The same for one answer per agent and the baseline's two.
TAgentComparison CompareAgentAnswers(const TFetchRecord &baseline,
                                     const TFetchRecord &baselineAgain,
                                     const std::vector<TFetchRecord> &agents);

// Whether an agent's difference names it: a part, or its access word.
bool AgentDiffers(const TAgentDifference &difference);
