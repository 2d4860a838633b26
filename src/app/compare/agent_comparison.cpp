#include "app/compare/agent_comparison.h"

#include "app/compare/answer_access.h"

#include "core/text.h"
#include "page/text_novelty.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

// Headers that tell about this one answer (its time, its trace, its route)
// rather than about the page: compared by presence only.
const std::set<std::string, std::less<>> kVolatileNames = {
    "date",        "age",    "expires",       "x-request-id", "x-amzn-trace-id",
    "x-amz-cf-id", "cf-ray", "server-timing", "report-to",    "nel"};

// What is compared of a line's value: a cookie by its name alone, since
// its value is a session's, not the page's.
std::string ValueKey(const std::string &lowerName, const std::string &value) {
    if (lowerName != "set-cookie")
        return value;
    return Trim(std::string_view(value).substr(0, value.find('=')));
}

// The keys of each name's lines, sorted: a multiset per name.
std::map<std::string, std::vector<std::string>> KeysByName(const std::vector<THeaderPair> &lines) {
    std::map<std::string, std::vector<std::string>> keys;
    for (const THeaderPair &line : lines) {
        const std::string name = LowerCase(line.first);
        keys[name].push_back(ValueKey(name, line.second));
    }
    for (auto &entry : keys)
        std::sort(entry.second.begin(), entry.second.end());
    return keys;
}

bool Failed(const TFetchRecord &record) {
    return record.Error.has_value();
}

// The lines of from that have no partner in other, one partner each.
// Volatile names count as a partner whenever other has the name at all.
std::vector<THeaderPair> Unmatched(const std::vector<THeaderPair> &from,
                                   const std::vector<THeaderPair> &other,
                                   const std::set<std::string, std::less<>> &volatileNames) {
    std::multiset<std::pair<std::string, std::string>> left;
    std::set<std::string> otherNames;
    for (const THeaderPair &line : other) {
        const std::string name = LowerCase(line.first);
        otherNames.insert(name);
        left.emplace(name, ValueKey(name, line.second));
    }
    std::vector<THeaderPair> unmatched;
    for (const THeaderPair &line : from) {
        const std::string name = LowerCase(line.first);
        if (volatileNames.count(name) > 0) {
            if (otherNames.count(name) == 0)
                unmatched.push_back(line);
            continue;
        }
        auto partner = left.find({name, ValueKey(name, line.second)});
        if (partner == left.end())
            unmatched.push_back(line);
        else
            left.erase(partner);
    }
    return unmatched;
}

bool IsHtml(const TFetchRecord &record) {
    return record.Facts && record.Facts->IsHtml;
}

// The difference word of each compared fact; the links word covers both counts.
struct TFactPart {
    TPageFact Fact;
    TAnswerPart Part;
};
constexpr TFactPart kFactParts[] = {
    {TPageFact::Title, TAnswerPart::Title},
    {TPageFact::Description, TAnswerPart::Description},
    {TPageFact::Robots, TAnswerPart::Robots},
    {TPageFact::Canonical, TAnswerPart::Canonical},
    {TPageFact::Hreflang, TAnswerPart::Hreflang},
    {TPageFact::H1, TAnswerPart::H1},
    {TPageFact::Refresh, TAnswerPart::Refresh},
    {TPageFact::OgTitle, TAnswerPart::OgTitle},
    {TPageFact::OgDescription, TAnswerPart::OgDescription},
    {TPageFact::OgImage, TAnswerPart::OgImage},
    {TPageFact::OgUrl, TAnswerPart::OgUrl},
    {TPageFact::TwitterCard, TAnswerPart::TwitterCard},
    {TPageFact::TwitterTitle, TAnswerPart::TwitterTitle},
    {TPageFact::Links, TAnswerPart::Links},
    {TPageFact::NofollowLinks, TAnswerPart::Links},
};

// What the baseline's answers say between them: the page's own changes,
// which no agent is held to.
struct TBaselineView {
    std::vector<const TFetchRecord *> Answers; // those that got the page, first one first
    std::set<std::string, std::less<>> VolatileNames;
    bool Stable = true;                // every body the same
    bool LocationVolatile = false;     // the Location values differed
    bool LocationPathVolatile = false; // even without their queries
    TBaselineNoise Noise;
};

TAnswerPart PartOfFact(TPageFact fact) {
    for (const TFactPart &entry : kFactParts)
        if (entry.Fact == fact)
            return entry.Part;
    return TAnswerPart::Text;
}

// The lines of a record's first request head as lower-case name and value.
std::vector<std::pair<std::string, std::string>> RequestLines(const TFetchRecord &record) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t i = 1; i < record.Request.size() && !record.Request[i].empty(); ++i) {
        const std::string &line = record.Request[i];
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            lines.emplace_back(LowerCase(Trim(std::string_view(line).substr(0, colon))),
                               Trim(std::string_view(line).substr(colon + 1)));
    }
    return lines;
}

std::vector<std::string> RequestDiffers(const TFetchRecord &baseline, const TFetchRecord &agent) {
    const auto ours = RequestLines(agent);
    const auto theirs = RequestLines(baseline);
    auto valueIn = [](const std::vector<std::pair<std::string, std::string>> &lines,
                      const std::string &name) -> std::optional<std::string> {
        for (const auto &line : lines)
            if (line.first == name)
                return line.second;
        return std::nullopt;
    };
    std::vector<std::string> names;
    for (const auto &[name, value] : ours)
        if (valueIn(theirs, name) != value &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    for (const auto &line : theirs)
        if (!valueIn(ours, line.first))
            names.push_back(line.first);
    return names;
}

// RFC 9110 8.8.3: servers that code a representation on the fly give it a
// tag of its own, by a suffix ("-gzip", "-br") or by making it weak.
std::string EtagWithoutCoding(std::string_view tag) {
    std::string bare(tag.substr(0, 2) == "W/" ? tag.substr(2) : tag);
    for (const char *suffix : {"-gzip", "-br", "-zstd", "-deflate", ";gzip", ";br", ";zstd"})
        if (const size_t at = bare.rfind(suffix);
            at != std::string::npos && at + std::strlen(suffix) + 1 == bare.size())
            bare.erase(at, std::strlen(suffix));
    return bare;
}

// A compressing server changes these lines with the coding and nothing
// else: nginx drops Accept-Ranges from a gzipped answer, and any server
// frames a coded body anew.
const std::set<std::string, std::less<>> kCodingNames = {"content-encoding", "content-length",
                                                         "transfer-encoding", "accept-ranges"};

// A Vary value without its Accept-Encoding member, which a compressing
// server adds to the answers it may code; none when nothing else is left.
std::optional<std::string> VaryWithoutCoding(std::string_view vary) {
    std::string kept;
    size_t start = 0;
    while (start <= vary.size()) {
        size_t end = vary.find(',', start);
        if (end == std::string_view::npos)
            end = vary.size();
        const std::string member = Trim(vary.substr(start, end - start));
        if (!member.empty() && LowerCase(member) != "accept-encoding")
            kept += (kept.empty() ? "" : ", ") + member;
        start = end + 1;
    }
    if (kept.empty())
        return std::nullopt;
    return kept;
}

// The lines compared between two answers of other codings (or whose
// requests asked for other codings): none that describe the coding, the
// tag without its coding and its weakness, Vary without Accept-Encoding.
std::vector<THeaderPair> WithoutCodingLines(const std::vector<THeaderPair> &lines) {
    std::vector<THeaderPair> kept;
    for (const THeaderPair &line : lines) {
        const std::string name = LowerCase(line.first);
        if (kCodingNames.count(name) > 0)
            continue;
        if (name == "etag") {
            kept.emplace_back(line.first, EtagWithoutCoding(line.second));
        } else if (name == "vary") {
            if (std::optional<std::string> vary = VaryWithoutCoding(line.second))
                kept.emplace_back(line.first, std::move(*vary));
        } else {
            kept.push_back(line);
        }
    }
    return kept;
}

// A Location as compared once its values changed between the baseline's
// answers (a login redirect's fresh state): the address without its query
// and fragment.
std::string LocationPath(const std::string &location) {
    return location.substr(0, location.find_first_of("?#"));
}

bool SameLocation(const TFetchRecord &baseline, const TFetchRecord &agent,
                  const TBaselineView &view) {
    if (!baseline.Location || !agent.Location || !view.LocationVolatile)
        return baseline.Location == agent.Location;
    return view.LocationPathVolatile ||
           LocationPath(*baseline.Location) == LocationPath(*agent.Location);
}

// The access words that mean the client was turned away rather than told
// about the page: an answer of such a word is no page to compare.
bool Refused(TAccess access) {
    return access == TAccess::Blocked || access == TAccess::Challenged ||
           access == TAccess::RateLimited || access == TAccess::Priced;
}

bool NoPage(TAccess access) {
    return Refused(access) || access == TAccess::Error;
}

// Whether the agent's visible text holds text, or lacks text, beyond what
// the baseline's own answers differ by.
bool TextDiffers(const TFetchRecord &agent, const TBaselineView &view) {
    std::vector<const TTextFingerprint *> baselines;
    for (const TFetchRecord *answer : view.Answers)
        baselines.push_back(&answer->Facts->Text);
    return CompareText(agent.Facts->Text, baselines).Differs;
}

// The page facts and the text of two HTML answers, against the baseline's
// noise. The robots directives are compared with those the baseline's
// answer holds for the agent's own token: a page that tells one crawler
// apart in its markup, the same for every agent, is not told apart by the
// server.
void CompareFacts(const TFetchRecord &baselineRecord, const TFetchRecord &agentRecord,
                  const TBaselineView &view, TAgentDifference &difference) {
    TPageFacts baseline = *baselineRecord.Facts;
    const TPageFacts &agent = *agentRecord.Facts;
    auto asAgent = baselineRecord.RobotsByToken.find(agentRecord.RobotsToken);
    if (agentRecord.RobotsToken != baselineRecord.RobotsToken &&
        asAgent != baselineRecord.RobotsByToken.end())
        baseline.Robots = asAgent->second;
    const std::vector<TPageFact> &volatileFacts = view.Noise.VolatileFacts;
    std::set<TAnswerPart> parts;
    for (const TFactPart &entry : kFactParts) {
        if (std::find(volatileFacts.begin(), volatileFacts.end(), entry.Fact) !=
                volatileFacts.end() ||
            SamePageFact(baseline, agent, entry.Fact))
            continue;
        difference.Facts.push_back(
            {entry.Fact, PageFactValue(baseline, entry.Fact), PageFactValue(agent, entry.Fact)});
        parts.insert(entry.Part);
    }
    difference.Similarity = Similarity(baseline.Text, agent.Text);
    if (std::all_of(view.Answers.begin(), view.Answers.end(),
                    [](const TFetchRecord *answer) { return IsHtml(*answer); }) &&
        TextDiffers(agentRecord, view))
        parts.insert(TAnswerPart::Text);
    difference.Differs.insert(difference.Differs.end(), parts.begin(), parts.end());
}

// One answer of an agent against one answer of the baseline.
TAgentDifference Difference(const TFetchRecord &baseline, const TFetchRecord &agent,
                            const TBaselineView &view) {
    TAgentDifference difference;
    if (Failed(agent))
        return difference;
    difference.RequestDiffers = RequestDiffers(baseline, agent);
    difference.Challenged = IsChallengeAnswer(agent);
    const TAccess access = AccessOf(agent);
    if (access != AccessOf(baseline)) {
        // A redirect still tells where it sends the agent; an answer that
        // is no page is its access word and nothing more.
        if (access != TAccess::Ok)
            difference.Access = access;
        if (NoPage(access))
            return difference;
    } else if (NoPage(access)) {
        // The same refusal for both: nothing of a page to tell apart.
        return difference;
    }
    const bool codingsDiffer =
        agent.ContentEncoding != baseline.ContentEncoding ||
        std::find(difference.RequestDiffers.begin(), difference.RequestDiffers.end(),
                  "accept-encoding") != difference.RequestDiffers.end();
    const std::vector<THeaderPair> ours =
        codingsDiffer ? WithoutCodingLines(agent.Headers) : agent.Headers;
    const std::vector<THeaderPair> theirs =
        codingsDiffer ? WithoutCodingLines(baseline.Headers) : baseline.Headers;
    std::vector<THeaderPair> removed = Unmatched(theirs, ours, view.VolatileNames);
    std::vector<THeaderPair> added = Unmatched(ours, theirs, view.VolatileNames);
    // A name that lost a line and gained one changed its value.
    for (const THeaderPair &line : removed) {
        const std::string name = LowerCase(line.first);
        auto partner = std::find_if(added.begin(), added.end(), [&](const THeaderPair &a) {
            return LowerCase(a.first) == name;
        });
        if (partner == added.end()) {
            difference.Removed.push_back(line);
        } else {
            difference.Changed.push_back({line.first, line.second, partner->second});
            added.erase(partner);
        }
    }
    difference.Added = std::move(added);

    if (agent.Status != baseline.Status)
        difference.Differs.push_back(TAnswerPart::Status);
    if (!SameLocation(baseline, agent, view))
        difference.Differs.push_back(TAnswerPart::Location);
    if (!difference.Added.empty() || !difference.Removed.empty() || !difference.Changed.empty())
        difference.Differs.push_back(TAnswerPart::Headers);
    if (view.Stable && agent.BodySha256 != baseline.BodySha256)
        difference.Differs.push_back(TAnswerPart::Body);
    else if (!view.Stable && IsHtml(baseline) != IsHtml(agent) && baseline.Facts && agent.Facts)
        // An HTML page for one and something else for the other differ in
        // kind, however dynamic the page.
        difference.Differs.push_back(TAnswerPart::Body);
    if (IsHtml(baseline) && IsHtml(agent))
        CompareFacts(baseline, agent, view, difference);
    return difference;
}

bool Differs(const TAgentDifference &difference) {
    return !difference.Differs.empty() || difference.Access.has_value();
}

// Keeps of shown only what every other pairing of the agent's answers with
// the baseline's shows too: a change that came and went with the asking is
// the page's, not the agent's. Nothing is kept when any pairing is alike.
void KeepWhatHolds(TAgentDifference &shown, const std::vector<TAgentDifference> &others) {
    std::set<TAnswerPart> held(shown.Differs.begin(), shown.Differs.end());
    bool accessHeld = shown.Access.has_value();
    for (const TAgentDifference &other : others) {
        if (!Differs(other)) {
            held.clear();
            accessHeld = false;
            break;
        }
        std::erase_if(held, [&other](TAnswerPart part) {
            return std::find(other.Differs.begin(), other.Differs.end(), part) ==
                   other.Differs.end();
        });
        accessHeld = accessHeld && other.Access == shown.Access;
    }
    std::erase_if(shown.Differs, [&held](TAnswerPart part) { return held.count(part) == 0; });
    if (!accessHeld)
        shown.Access.reset();
    if (held.count(TAnswerPart::Headers) == 0) {
        shown.Added.clear();
        shown.Removed.clear();
        shown.Changed.clear();
    }
    std::erase_if(shown.Facts, [&held](const TFactChange &change) {
        return held.count(PartOfFact(change.Fact)) == 0;
    });
}

// Whether Vary names the line (lower case) or is "*".
bool VaryNames(const std::string &vary, std::string_view lowerName) {
    size_t start = 0;
    while (start <= vary.size()) {
        size_t end = vary.find(',', start);
        if (end == std::string::npos)
            end = vary.size();
        const std::string name = LowerCase(Trim(std::string_view(vary).substr(start, end - start)));
        if (name == lowerName || name == "*")
            return true;
        start = end + 1;
    }
    return false;
}

// The names whose lines differ between two answers, each as a multiset of
// compared values.
void AddChangedNames(const TFetchRecord &a, const TFetchRecord &b,
                     std::set<std::string, std::less<>> &names) {
    const auto first = KeysByName(a.Headers);
    const auto again = KeysByName(b.Headers);
    for (const auto &[name, keys] : first) {
        auto other = again.find(name);
        if (other == again.end() || other->second != keys)
            names.insert(name);
    }
    for (const auto &[name, keys] : again)
        if (first.count(name) == 0)
            names.insert(name);
}

// Adds what changed between two answers to one request to what a view
// holds as the page's own doing.
void AddChanges(const TFetchRecord &a, const TFetchRecord &b, TBaselineView &view) {
    AddChangedNames(a, b, view.VolatileNames);
    if (a.BodySha256 != b.BodySha256 && view.Stable) {
        view.Stable = false;
        // A page built anew for each request has a new length and tag each time.
        view.VolatileNames.insert("content-length");
        view.VolatileNames.insert("etag");
    }
    if (a.Location != b.Location) {
        view.LocationVolatile = true;
        view.LocationPathVolatile = view.LocationPathVolatile || !a.Location || !b.Location ||
                                    LocationPath(*a.Location) != LocationPath(*b.Location);
    }
    if (!IsHtml(a) || !IsHtml(b))
        return;
    for (TPageFact fact : kShownFacts)
        if (!SamePageFact(*a.Facts, *b.Facts, fact) &&
            std::find(view.Noise.VolatileFacts.begin(), view.Noise.VolatileFacts.end(), fact) ==
                view.Noise.VolatileFacts.end())
            view.Noise.VolatileFacts.push_back(fact);
}

// What changed between the baseline's answers: header values, bodies,
// Location values, the HTML page's facts and text.
TBaselineView ViewOf(std::vector<const TFetchRecord *> answers) {
    TBaselineView view;
    view.Answers = std::move(answers);
    view.VolatileNames = kVolatileNames;
    for (size_t i = 0; i < view.Answers.size(); ++i)
        for (size_t j = i + 1; j < view.Answers.size(); ++j)
            AddChanges(*view.Answers[i], *view.Answers[j], view);
    const bool html = std::all_of(view.Answers.begin(), view.Answers.end(),
                                  [](const TFetchRecord *answer) { return IsHtml(*answer); });
    if (html && view.Answers.size() > 1)
        view.Noise.Similarity =
            Similarity(view.Answers[0]->Facts->Text, view.Answers[1]->Facts->Text);
    return view;
}

// The view an agent asked more than once is judged in: what changed
// between its own answers is the page's chance too (a backend named in a
// line, a testimonial drawn at random), since a server that tells the agent
// apart tells it apart every time. Its text is judged on what all its
// answers hold (CompareText).
TBaselineView AgentViewOf(const TBaselineView &view, const TAnswerList &answers) {
    TBaselineView agentView = view;
    for (size_t i = 0; i < answers.size(); ++i)
        for (size_t j = i + 1; j < answers.size(); ++j)
            if (!Failed(*answers[i]) && !Failed(*answers[j]) &&
                AccessOf(*answers[i]) == AccessOf(*answers[j]))
                AddChanges(*answers[i], *answers[j], agentView);
    return agentView;
}

// Whether the text every HTML answer of the agent holds differs from the
// baseline's beyond the page's noise.
bool TextHolds(const TAnswerList &answers, const TBaselineView &view) {
    std::vector<const TTextFingerprint *> agent;
    for (const TFetchRecord *answer : answers)
        if (!Failed(*answer) && IsHtml(*answer))
            agent.push_back(&answer->Facts->Text);
    std::vector<const TTextFingerprint *> baselines;
    for (const TFetchRecord *answer : view.Answers)
        baselines.push_back(&answer->Facts->Text);
    return agent.empty() || CompareText(agent, baselines).Differs;
}

// A coding explains only the lines that describe it, which are not
// compared: Accept-Encoding never declares a difference. An access word
// is declared only by a Vary that names User-Agent (or is "*").
bool Declared(const std::string &vary, const TAgentDifference &difference) {
    if (VaryNames(vary, "user-agent"))
        return true;
    if (difference.Differs.empty())
        return false;
    for (const std::string &name : difference.RequestDiffers)
        if (name != "accept-encoding" && VaryNames(vary, name))
            return true;
    return false;
}

} // namespace

std::string_view VerdictText(TVerdict verdict) {
    switch (verdict) {
    case TVerdict::Same:
        return "same";
    case TVerdict::VariesDeclared:
        return "varies-declared";
    case TVerdict::VariesUndeclared:
        return "varies-undeclared";
    case TVerdict::Inconclusive:
        return "inconclusive";
    case TVerdict::Failed:
        break;
    }
    return "failed";
}

std::string_view AnswerPartText(TAnswerPart part) {
    switch (part) {
    case TAnswerPart::Status:
        return "status";
    case TAnswerPart::Location:
        return "location";
    case TAnswerPart::Headers:
        return "headers";
    case TAnswerPart::Body:
        return "body";
    case TAnswerPart::Title:
        return "title";
    case TAnswerPart::Description:
        return "description";
    case TAnswerPart::Robots:
        return "robots";
    case TAnswerPart::Canonical:
        return "canonical";
    case TAnswerPart::Hreflang:
        return "hreflang";
    case TAnswerPart::H1:
        return "h1";
    case TAnswerPart::Refresh:
        return "refresh";
    case TAnswerPart::OgTitle:
        return "og:title";
    case TAnswerPart::OgDescription:
        return "og:description";
    case TAnswerPart::OgImage:
        return "og:image";
    case TAnswerPart::OgUrl:
        return "og:url";
    case TAnswerPart::TwitterCard:
        return "twitter:card";
    case TAnswerPart::TwitterTitle:
        return "twitter:title";
    case TAnswerPart::Links:
        return "links";
    case TAnswerPart::Text:
        break;
    }
    return "text";
}

TAgentComparison CompareAgentAnswers(const TAnswerList &baselines,
                                     const std::vector<TAnswerList> &agents) {
    TAgentComparison comparison;
    comparison.Agents.resize(agents.size());
    const TFetchRecord &baseline = *baselines.front();
    if (std::any_of(baselines.begin(), baselines.begin() + std::min<size_t>(2, baselines.size()),
                    [](const TFetchRecord *answer) { return Failed(*answer); })) {
        comparison.Verdict = TVerdict::Failed;
        return comparison;
    }
    for (const THeaderPair &line : baseline.Headers) {
        if (LowerCase(line.first) != "vary")
            continue;
        comparison.Vary = comparison.Vary ? *comparison.Vary + ", " + line.second : line.second;
    }
    // A baseline turned away got no page: what the others were spared
    // cannot be told.
    const TAccess baselineAccess = AccessOf(baseline);
    if (Refused(baselineAccess)) {
        comparison.Verdict = TVerdict::Inconclusive;
        for (size_t i = 0; i < agents.size(); ++i) {
            comparison.Agents[i].Fetches = static_cast<int>(agents[i].size());
            const TFetchRecord &first = *agents[i].front();
            if (Failed(first))
                continue;
            comparison.Agents[i].RequestDiffers = RequestDiffers(baseline, first);
            comparison.Agents[i].Challenged = IsChallengeAnswer(first);
            if (AccessOf(first) != baselineAccess)
                comparison.Agents[i].Access = AccessOf(first);
        }
        return comparison;
    }
    // Later answers that failed, or were turned away while the first got
    // the page (a rate limit reached by the asking itself), say nothing of
    // the page's own changes.
    std::vector<const TFetchRecord *> got = {&baseline};
    for (size_t i = 1; i < baselines.size(); ++i)
        if (!Failed(*baselines[i]) && !Refused(AccessOf(*baselines[i])))
            got.push_back(baselines[i]);
    const TBaselineView view = ViewOf(got);
    comparison.BaselineStable = view.Stable;
    comparison.Noise = view.Noise;

    bool varies = false;
    bool declared = false;
    for (size_t i = 0; i < agents.size(); ++i) {
        TAgentDifference &difference = comparison.Agents[i];
        const TBaselineView agentView = AgentViewOf(view, agents[i]);
        difference = Difference(baseline, *agents[i].front(), agentView);
        difference.Fetches = static_cast<int>(agents[i].size());
        if (Differs(difference)) {
            std::vector<TAgentDifference> others;
            for (const TFetchRecord *answer : agents[i])
                for (const TFetchRecord *base : agentView.Answers)
                    if ((answer != agents[i].front() || base != &baseline) && !Failed(*answer))
                        others.push_back(Difference(*base, *answer, agentView));
            KeepWhatHolds(difference, others);
            if (agents[i].size() > 1 &&
                std::find(difference.Differs.begin(), difference.Differs.end(),
                          TAnswerPart::Text) != difference.Differs.end() &&
                !TextHolds(agents[i], agentView))
                std::erase(difference.Differs, TAnswerPart::Text);
        }
        const bool differs = Differs(difference);
        varies = varies || differs;
        declared =
            declared || (differs && comparison.Vary && Declared(*comparison.Vary, difference));
    }
    if (!varies)
        comparison.Verdict = TVerdict::Same;
    else if (declared)
        comparison.Verdict = TVerdict::VariesDeclared;
    else
        comparison.Verdict = TVerdict::VariesUndeclared;
    return comparison;
}

TAgentComparison CompareAgentAnswers(const TFetchRecord &baseline,
                                     const TFetchRecord &baselineAgain,
                                     const std::vector<TFetchRecord> &agents) {
    std::vector<TAnswerList> answers;
    answers.reserve(agents.size());
    for (const TFetchRecord &agent : agents)
        answers.push_back({&agent});
    return CompareAgentAnswers({&baseline, &baselineAgain}, answers);
}

bool AgentDiffers(const TAgentDifference &difference) {
    return Differs(difference);
}
