#include "app/compare/agent_comparison.h"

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

// What differs, as the reports spell it.
TWords Words(const std::vector<TAnswerPart> &parts) {
    TWords words;
    for (TAnswerPart part : parts)
        words.emplace_back(AnswerPartText(part));
    return words;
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
        EXPECT_EQ(Words(difference.Differs), c.differs);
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
