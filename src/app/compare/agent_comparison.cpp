#include "app/compare/agent_comparison.h"

#include "app/compare/answer_access.h"

#include "core/text.h"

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
    {TPageFact::Links, TAnswerPart::Links},
    {TPageFact::NofollowLinks, TAnswerPart::Links},
};

// The page facts and the text of two HTML answers, against the baseline's
// noise. The robots directives are compared with those the baseline's
// answer holds for the agent's own token: a page that tells one crawler
// apart in its markup, the same for every agent, is not told apart by the
// server.
void CompareFacts(const TFetchRecord &baselineRecord, const TFetchRecord &agentRecord,
                  const TBaselineNoise &noise, TAgentDifference &difference) {
    TPageFacts baseline = *baselineRecord.Facts;
    const TPageFacts &agent = *agentRecord.Facts;
    auto asAgent = baselineRecord.RobotsByToken.find(agentRecord.RobotsToken);
    if (agentRecord.RobotsToken != baselineRecord.RobotsToken &&
        asAgent != baselineRecord.RobotsByToken.end())
        baseline.Robots = asAgent->second;
    std::set<TAnswerPart> parts;
    for (const TFactPart &entry : kFactParts) {
        if (std::find(noise.VolatileFacts.begin(), noise.VolatileFacts.end(), entry.Fact) !=
                noise.VolatileFacts.end() ||
            SamePageFact(baseline, agent, entry.Fact))
            continue;
        difference.Facts.push_back(
            {entry.Fact, PageFactValue(baseline, entry.Fact), PageFactValue(agent, entry.Fact)});
        parts.insert(entry.Part);
    }
    difference.Similarity = Similarity(baseline.Text, agent.Text);
    if (*difference.Similarity < TextThreshold(noise.Similarity.value_or(1.0)))
        parts.insert(TAnswerPart::Text);
    difference.Differs.insert(difference.Differs.end(), parts.begin(), parts.end());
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

// The lines compared between two answers whose requests asked for other
// codings: none that describe the coding, the tag without its coding.
std::vector<THeaderPair> WithoutCodingLines(const std::vector<THeaderPair> &lines) {
    std::vector<THeaderPair> kept;
    for (const THeaderPair &line : lines) {
        const std::string name = LowerCase(line.first);
        if (name == "content-encoding" || name == "content-length" || name == "transfer-encoding")
            continue;
        kept.push_back(name == "etag" ? THeaderPair{line.first, EtagWithoutCoding(line.second)}
                                      : line);
    }
    return kept;
}

TAgentDifference Difference(const TFetchRecord &baseline, const TFetchRecord &agent, bool stable,
                            const std::set<std::string, std::less<>> &volatileNames,
                            const TBaselineNoise &noise) {
    TAgentDifference difference;
    if (Failed(agent))
        return difference;
    difference.RequestDiffers = RequestDiffers(baseline, agent);
    if (IsChallengeAnswer(agent)) {
        difference.Challenged = true;
        return difference;
    }
    const bool codingsDiffer =
        std::find(difference.RequestDiffers.begin(), difference.RequestDiffers.end(),
                  "accept-encoding") != difference.RequestDiffers.end();
    const std::vector<THeaderPair> ours =
        codingsDiffer ? WithoutCodingLines(agent.Headers) : agent.Headers;
    const std::vector<THeaderPair> theirs =
        codingsDiffer ? WithoutCodingLines(baseline.Headers) : baseline.Headers;
    std::vector<THeaderPair> removed = Unmatched(theirs, ours, volatileNames);
    std::vector<THeaderPair> added = Unmatched(ours, theirs, volatileNames);
    // A name that lost a line and gained one changed its value.
    for (const THeaderPair &line : removed) {
        const std::string name = LowerCase(line.first);
        auto partner = std::find_if(added.begin(), added.end(),
                                    [&](const THeaderPair &a) { return LowerCase(a.first) == name; });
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
    if (agent.Location != baseline.Location)
        difference.Differs.push_back(TAnswerPart::Location);
    if (!difference.Added.empty() || !difference.Removed.empty() || !difference.Changed.empty())
        difference.Differs.push_back(TAnswerPart::Headers);
    if (stable && agent.BodySha256 != baseline.BodySha256)
        difference.Differs.push_back(TAnswerPart::Body);
    else if (!stable && IsHtml(baseline) != IsHtml(agent) && baseline.Facts && agent.Facts)
        // An HTML page for one and something else for the other differ in
        // kind, however dynamic the page.
        difference.Differs.push_back(TAnswerPart::Body);
    if (IsHtml(baseline) && IsHtml(agent))
        CompareFacts(baseline, agent, noise, difference);
    return difference;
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

// What changed between the baseline's two fetches of an HTML page.
TBaselineNoise NoiseOf(const TFetchRecord &baseline, const TFetchRecord &again) {
    TBaselineNoise noise;
    if (!IsHtml(baseline) || !IsHtml(again))
        return noise;
    noise.Similarity = Similarity(baseline.Facts->Text, again.Facts->Text);
    for (TPageFact fact : kShownFacts)
        if (!SamePageFact(*baseline.Facts, *again.Facts, fact))
            noise.VolatileFacts.push_back(fact);
    return noise;
}

// A coding explains only the lines that describe it, which are not
// compared: Accept-Encoding never declares a difference.
bool Declared(const std::string &vary, const TAgentDifference &difference) {
    if (VaryNames(vary, "user-agent"))
        return true;
    for (const std::string &name : difference.RequestDiffers)
        if (name != "accept-encoding" && VaryNames(vary, name))
            return true;
    return false;
}

} // namespace

double TextThreshold(double floor) {
    return std::min(kTextSameAtMost, floor - kTextNoiseMargin);
}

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
    case TAnswerPart::Links:
        return "links";
    case TAnswerPart::Text:
        break;
    }
    return "text";
}

TAgentComparison CompareAgentAnswers(const TFetchRecord &baseline,
                                     const TFetchRecord &baselineAgain,
                                     const std::vector<TFetchRecord> &agents) {
    TAgentComparison comparison;
    comparison.Agents.resize(agents.size());
    if (Failed(baseline) || Failed(baselineAgain)) {
        comparison.Verdict = TVerdict::Failed;
        return comparison;
    }
    for (const THeaderPair &line : baseline.Headers) {
        if (LowerCase(line.first) != "vary")
            continue;
        comparison.Vary = comparison.Vary ? *comparison.Vary + ", " + line.second : line.second;
    }
    comparison.BaselineStable = baseline.BodySha256 == baselineAgain.BodySha256;
    comparison.Noise = NoiseOf(baseline, baselineAgain);

    std::set<std::string, std::less<>> volatileNames = kVolatileNames;
    const auto first = KeysByName(baseline.Headers);
    const auto again = KeysByName(baselineAgain.Headers);
    for (const auto &[name, keys] : first) {
        auto other = again.find(name);
        if (other == again.end() || other->second != keys)
            volatileNames.insert(name);
    }
    for (const auto &[name, keys] : again)
        if (first.count(name) == 0)
            volatileNames.insert(name);
    // A page built anew for each request has a new length and tag each time.
    if (!comparison.BaselineStable) {
        volatileNames.insert("content-length");
        volatileNames.insert("etag");
    }

    bool varies = false;
    bool declared = false;
    for (size_t i = 0; i < agents.size(); ++i) {
        comparison.Agents[i] = Difference(baseline, agents[i], comparison.BaselineStable,
                                          volatileNames, comparison.Noise);
        const bool differs = !comparison.Agents[i].Differs.empty();
        varies = varies || differs;
        declared = declared ||
                   (differs && comparison.Vary && Declared(*comparison.Vary, comparison.Agents[i]));
    }
    if (!varies)
        comparison.Verdict = TVerdict::Same;
    else if (declared)
        comparison.Verdict = TVerdict::VariesDeclared;
    else
        comparison.Verdict = TVerdict::VariesUndeclared;
    return comparison;
}
