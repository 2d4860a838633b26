#include "app/compare/agent_comparison.h"

#include "part_words.h"

#include <gtest/gtest.h>

namespace {

using THeaders = std::vector<THeaderPair>;
using TWords = std::vector<std::string>;

TFetchRecord Answer(int32_t status, THeaders headers, std::string hash = "h") {
    TFetchRecord record;
    record.Status = status;
    record.StatusLine = "HTTP/1.1 " + std::to_string(status) + " X";
    for (const THeaderPair &line : headers)
        if (line.first == "Location")
            record.Location = line.second;
    record.Headers = std::move(headers);
    record.BodySha256 = std::move(hash);
    return record;
}

TFetchRecord Failure() {
    TFetchRecord record;
    record.Error = "Socket Error # 111\r\nConnection refused.";
    return record;
}

} // namespace

TEST(AgentComparison, WhatDiffersFromTheBaseline) {
    struct Case {
        const char *name;
        TFetchRecord baseline, again, agent;
        TWords differs;
        THeaders added, removed;
        std::vector<THeaderChange> changed;
        bool stable;
    } cases[] = {
        {"order and the case of names do not count",
         Answer(200, {{"Content-Type", "text/html"}, {"X-A", "1"}}),
         Answer(200, {{"Content-Type", "text/html"}, {"X-A", "1"}}),
         Answer(200, {{"x-a", "1"}, {"content-type", "text/html"}}),
         {},
         {},
         {},
         {},
         true},
        {"volatile names by presence only",
         Answer(200, {{"Date", "d1"}, {"CF-Ray", "r1"}, {"Server-Timing", "a;dur=1"}}),
         Answer(200, {{"Date", "d2"}, {"CF-Ray", "r2"}, {"Server-Timing", "a;dur=2"}}),
         Answer(200, {{"date", "d3"}, {"Server-Timing", "a;dur=3"}, {"NEL", "{}"}}),
         {"headers"},
         {{"NEL", "{}"}},
         {{"CF-Ray", "r1"}},
         {},
         true},
        {"a value that changed between the baseline's fetches is volatile",
         Answer(200, {{"X-Served-By", "cache-1"}}),
         Answer(200, {{"X-Served-By", "cache-2"}}),
         Answer(200, {{"X-Served-By", "cache-3"}}),
         {},
         {},
         {},
         {},
         true},
        {"cookies by name",
         Answer(200, {{"Set-Cookie", "sid=1; Path=/"}, {"Set-Cookie", "ab=x"}}),
         Answer(200, {{"Set-Cookie", "sid=2; Path=/"}, {"Set-Cookie", "ab=y"}}),
         Answer(200, {{"Set-Cookie", "ab=z"}, {"Set-Cookie", "bot=1"}}),
         {"headers"},
         {},
         {},
         {{"Set-Cookie", "sid=1; Path=/", "bot=1"}},
         true},
        {"cookie missing for an agent",
         Answer(200, {{"Set-Cookie", "sid=1; Path=/"}}),
         Answer(200, {{"Set-Cookie", "sid=2; Path=/"}}),
         Answer(200, {}),
         {"headers"},
         {},
         {{"Set-Cookie", "sid=1; Path=/"}},
         {},
         true},
        {"a line of a name for another, a line more, a repeated line less",
         Answer(200, {{"Cache-Control", "public"}, {"Link", "<a>"}, {"Link", "<b>"}}),
         Answer(200, {{"Cache-Control", "public"}, {"Link", "<a>"}, {"Link", "<b>"}}),
         Answer(200, {{"Link", "<b>"}, {"Cache-Control", "private"}, {"X-New", "1"}}),
         {"headers"},
         {{"X-New", "1"}},
         {{"Link", "<a>"}},
         {{"Cache-Control", "public", "private"}},
         true},
        {"a redirect instead of the page",
         Answer(200, {{"Content-Length", "5"}}, "page"),
         Answer(200, {{"Content-Length", "5"}}, "page"),
         Answer(302, {{"Content-Length", "0"}, {"Location", "/m/"}}, "empty"),
         {"status", "location", "headers", "body"},
         {{"Location", "/m/"}},
         {},
         {{"Content-Length", "5", "0"}},
         true},
        {"another body on a stable page",
         Answer(200, {{"ETag", "\"1\""}}, "a"),
         Answer(200, {{"ETag", "\"1\""}}, "a"),
         Answer(200, {{"ETag", "\"2\""}}, "b"),
         {"headers", "body"},
         {},
         {},
         {{"ETag", "\"1\"", "\"2\""}},
         true},
        {"a dynamic page: bodies, length and tag not compared",
         Answer(200, {{"Content-Length", "40"}, {"ETag", "\"1\""}}, "a"),
         Answer(200, {{"Content-Length", "40"}, {"ETag", "\"2\""}}, "b"),
         Answer(200, {{"Content-Length", "41"}, {"ETag", "\"3\""}}, "c"),
         {},
         {},
         {},
         {},
         false},
        {"a failed agent differs in nothing",
         Answer(200, {{"X", "1"}}),
         Answer(200, {{"X", "1"}}),
         Failure(),
         {},
         {},
         {},
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TAgentComparison comparison =
            CompareAgentAnswers(c.baseline, c.again, {c.baseline, c.agent});
        ASSERT_EQ(comparison.Agents.size(), 2u);
        EXPECT_TRUE(comparison.Agents[0].Differs.empty()) << "the baseline against itself";
        const TAgentDifference &difference = comparison.Agents[1];
        EXPECT_EQ(PartWords(difference.Differs), c.differs);
        EXPECT_EQ(difference.Added, c.added);
        EXPECT_EQ(difference.Removed, c.removed);
        EXPECT_EQ(difference.Changed, c.changed);
        EXPECT_EQ(comparison.BaselineStable, c.stable);
        EXPECT_EQ(VerdictText(comparison.Verdict),
                  c.differs.empty() ? "same" : "varies-undeclared");
    }
}

TEST(AgentComparison, VerdictFollowsTheBaselinesVary) {
    struct Case {
        THeaders vary;
        bool varies;
        std::optional<std::string> shown;
        const char *verdict;
    } cases[] = {
        {{}, false, std::nullopt, "same"},
        {{{"Vary", "User-Agent"}}, false, "User-Agent", "same"},
        {{}, true, std::nullopt, "varies-undeclared"},
        {{{"Vary", "Accept-Encoding"}}, true, "Accept-Encoding", "varies-undeclared"},
        {{{"Vary", "Accept-Encoding,user-agent"}},
         true,
         "Accept-Encoding,user-agent",
         "varies-declared"},
        {{{"Vary", "Accept-Encoding"}, {"vary", "User-Agent"}},
         true,
         "Accept-Encoding, User-Agent",
         "varies-declared"},
        {{{"Vary", "*"}}, true, "*", "varies-declared"},
        {{{"Vary", "User-Agent-Hint"}}, true, "User-Agent-Hint", "varies-undeclared"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verdict + (c.shown ? " " + *c.shown : ""));
        const TFetchRecord baseline = Answer(200, c.vary);
        const TFetchRecord agent = Answer(c.varies ? 403 : 200, c.vary);
        const TAgentComparison comparison =
            CompareAgentAnswers(baseline, baseline, {baseline, agent});
        EXPECT_EQ(VerdictText(comparison.Verdict), c.verdict);
        EXPECT_EQ(comparison.Vary, c.shown);
    }
}

TEST(AgentComparison, NoBaselineNoVerdict) {
    const TFetchRecord answer = Answer(200, {});
    for (const auto &[first, again] :
         {std::pair{Failure(), answer}, std::pair{answer, Failure()}}) {
        const TAgentComparison comparison = CompareAgentAnswers(first, again, {first, answer});
        EXPECT_EQ(VerdictText(comparison.Verdict), "failed");
        ASSERT_EQ(comparison.Agents.size(), 2u);
        EXPECT_TRUE(comparison.Agents[1].Differs.empty());
    }
}

namespace {

// An HTML answer as the compare fetch records it: its facts read for token,
// and (for a baseline) the robots directives it holds for others.
TFetchRecord Page(const std::string &html, std::string hash, const std::string &token = "",
                  const std::vector<std::string> &otherTokens = {}) {
    TFetchRecord record = Answer(200, {{"Content-Type", "text/html"}}, std::move(hash));
    TPageInput input;
    input.Body = html;
    input.ContentType = "text/html";
    input.Url = "http://127.0.0.1/page";
    input.RobotsToken = token;
    record.Facts = ExtractPageFacts(input);
    record.RobotsToken = token;
    for (const std::string &other : otherTokens) {
        input.RobotsToken = other;
        record.RobotsByToken[other] = ExtractPageFacts(input).Robots;
    }
    return record;
}

std::string Html(const std::string &title, const std::string &head = "",
                 const std::string &script = "") {
    return "<html><head><title>" + title + "</title>" + head + "</head><body><script>" + script +
           "</script><p>The same forty words of text stand on this page every time it is "
           "asked for, so that the text of two answers can be told apart from a change of "
           "a few words; the rest is the page's markup and its title.</p></body></html>";
}

} // namespace

TEST(AgentComparison, PagesAreJudgedByTheirFactsAndTextWhenTheBytesAreNoise) {
    struct Case {
        const char *name;
        TFetchRecord baseline, again, agent;
        TWords differs;
        std::vector<TFactChange> facts;
        std::vector<TPageFact> volatileFacts;
    } cases[] = {
        {"a static page: any byte counts, in a script too",
         Page(Html("A"), "h1"),
         Page(Html("A"), "h1"),
         Page(Html("A", "", "var x=2;"), "h2"),
         {"body"},
         {},
         {}},
        {"a dynamic page with the same facts and text",
         Page(Html("A", "", "n=1"), "h1"),
         Page(Html("A", "", "n=2"), "h2"),
         Page(Html("A", "", "n=3"), "h3"),
         {},
         {},
         {}},
        {"a dynamic page with another title",
         Page(Html("A", "", "n=1"), "h1"),
         Page(Html("A", "", "n=2"), "h2"),
         Page(Html("B"), "h3"),
         {"title"},
         {{TPageFact::Title, "A", "B"}},
         {}},
        {"a title that changes by itself is not compared",
         Page(Html("A 1"), "h1"),
         Page(Html("A 2"), "h2"),
         Page(Html("B"), "h3"),
         {},
         {},
         {TPageFact::Title}},
        {"a static page with another title shows both",
         Page(Html("A"), "h1"),
         Page(Html("A"), "h1"),
         Page(Html("B"), "h3"),
         {"body", "title"},
         {{TPageFact::Title, "A", "B"}},
         {}},
        {"a crawler's own meta, served to all, is the same for it",
         Page(Html("A", "<meta name=googlebot content=noindex>", "n=1"), "h1", "", {"Googlebot"}),
         Page(Html("A", "<meta name=googlebot content=noindex>", "n=2"), "h2", "", {"Googlebot"}),
         Page(Html("A", "<meta name=googlebot content=noindex>"), "h3", "Googlebot"),
         {},
         {},
         {}},
        {"a crawler's own meta for it alone",
         Page(Html("A", "", "n=1"), "h1", "", {"Googlebot"}),
         Page(Html("A", "", "n=2"), "h2", "", {"Googlebot"}),
         Page(Html("A", "<meta name=googlebot content=noindex,nofollow>"), "h3", "Googlebot"),
         {"robots"},
         {{TPageFact::Robots, "-", "nofollow, noindex"}},
         {}},
        {"an answer that is no HTML, for a dynamic HTML page",
         Page(Html("A", "", "n=1"), "h1"),
         Page(Html("A", "", "n=2"), "h2"),
         [] {
             TFetchRecord plain = Answer(200, {{"Content-Type", "text/html"}}, "h3");
             plain.Facts = TPageFacts{};
             return plain;
         }(),
         {"body"},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TAgentComparison comparison = CompareAgentAnswers(c.baseline, c.again, {c.agent});
        EXPECT_EQ(PartWords(comparison.Agents[0].Differs), c.differs);
        EXPECT_EQ(comparison.Agents[0].Facts, c.facts);
        EXPECT_EQ(comparison.Noise.VolatileFacts, c.volatileFacts);
        ASSERT_TRUE(comparison.Noise.Similarity.has_value());
    }
}

// The text differs below min(0.95, floor - 0.05): a page whose own text
// moves a lot between two fetches tolerates as much in an agent's.
TEST(AgentComparison, TheTextThresholdFollowsTheBaselinesNoise) {
    struct Case {
        double floor, threshold;
    } cases[] = {{1.0, 0.95}, {0.99, 0.94}, {0.5, 0.45}, {0.0, -0.05}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TextThreshold(c.floor), c.threshold) << c.floor;
}
