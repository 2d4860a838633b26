#include "app/compare/compare_output.h"

#include "app/fetch/fetch_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TFetchRecord ShownAnswer(int32_t status, std::vector<THeaderPair> headers, std::string hash) {
    TFetchRecord record;
    record.Status = status;
    for (const THeaderPair &line : headers)
        if (line.first == "Location")
            record.Location = line.second;
    record.Headers = std::move(headers);
    record.BodySha256 = std::move(hash);
    record.BodyBytes = 5;
    record.Timing.TotalMs = 12.34;
    return record;
}

TFetchRecord Failure(std::string message) {
    TFetchRecord record;
    record.Error = std::move(message);
    return record;
}

// The answers of a baseline asked twice and three agents beside it.
TCompareReport Report(const TFetchRecord &again) {
    const std::string hash = "0123456789abcdef0123";
    TCompareReport report;
    report.Url = "http://127.0.0.1/";
    report.Agents = {{"base", "browsers", "base/1"},
                     {"alike", "browsers", "alike/1"},
                     {"moved", "bots", "moved/1"},
                     {"down", "tools", "down/1"}};
    report.Answers.Agents = {ShownAnswer(200, {{"X-A", "1"}}, hash),
                             ShownAnswer(200, {{"x-a", "1"}}, hash),
                             ShownAnswer(301, {{"X-A", "1"}, {"Location", "/m/"}}, hash),
                             Failure("Socket Error # 111\r\nConnection refused.")};
    report.Answers.BaselineAgain = again;
    report.Comparison = CompareAgentAnswers(report.Answers.Agents[0], again, report.Answers.Agents);
    return report;
}

} // namespace

// A row's cells say what became of the agent: its numbers, "failed", or
// "-" where there is no value; the last cell what differs from the
// baseline, of which the baseline itself and a failed agent have nothing.
TEST(CompareOutput, CellsOfEachAgent) {
    const TCompareReport report = Report(ShownAnswer(200, {{"X-A", "1"}}, "0123456789abcdef0123"));
    struct Case {
        size_t agent;
        const char *status, *location, *hash, *differs;
    } cases[] = {
        {0, "200", "-", "0123456789ab", "(baseline)"},
        {1, "200", "-", "0123456789ab", "same"},
        {2, "301", "/m/", "0123456789ab", "status,location,headers"},
        {3, "failed", "-", "-", "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(report.Agents[c.agent].Name);
        const TFetchRecord &record = report.Answers.Agents[c.agent];
        EXPECT_EQ(StatusCell(record), c.status);
        EXPECT_EQ(LocationCell(record), c.location);
        EXPECT_EQ(HashCell(record), c.hash);
        EXPECT_EQ(DiffersCell(report, c.agent), c.differs);
    }
    TFetchRecord noStatus;
    EXPECT_EQ(StatusCell(noStatus), "-");
    EXPECT_EQ(MillisText(report.Answers.Agents[0].Timing.TotalMs), "12.3");
    EXPECT_EQ(MillisText(0), "0.0");
    EXPECT_EQ(OneLineText(*report.Answers.Agents[3].Error),
              "Socket Error # 111 Connection refused.");
    EXPECT_EQ(CellWordText(TCellWord::Cancelled), "cancelled");
}

// The verdict's line, and the note on a dynamic page only where there was
// a baseline to tell it by; the JSON and TSV forms spell the same words.
TEST(CompareOutput, VerdictAndTheDynamicPage) {
    const TCompareReport stable = Report(ShownAnswer(200, {{"X-A", "1"}}, "0123456789abcdef0123"));
    EXPECT_EQ(VerdictLine(stable.Comparison), "verdict: varies-undeclared");
    EXPECT_FALSE(PageIsDynamic(stable.Comparison));
    const nlohmann::json json = CompareJson(stable);
    EXPECT_EQ(json["verdict"], "varies-undeclared");
    EXPECT_EQ(json["agents"][2]["differs"], nlohmann::json({"status", "location", "headers"}));
    const std::vector<std::string> rows = CompareTsvRows(stable);
    ASSERT_EQ(rows.size(), 4u);
    // Empty similarity (the answers are no HTML), and an empty robots
    // column, last: this report read no robots.txt.
    EXPECT_TRUE(rows[2].ends_with("\tstatus,location,headers\t\tvaries-undeclared\t\t")) << rows[2];

    const TCompareReport dynamic = Report(ShownAnswer(200, {{"X-A", "1"}}, "another body"));
    EXPECT_TRUE(PageIsDynamic(dynamic.Comparison));
    const std::vector<std::string> lines = CompareTextLines(dynamic);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "the baseline's body changed between two fetches: the page "
                                       "is dynamic, bodies are not compared");

    const TCompareReport failed = Report(Failure("Read timed out."));
    EXPECT_EQ(VerdictLine(failed.Comparison), "verdict: failed");
    EXPECT_FALSE(PageIsDynamic(failed.Comparison));
}

namespace {

// A comparison as the engine hands it over, made by hand so that each
// agent stands for one kind of difference: asked otherwise but served the
// same, a redirect with header changes (confirmed by a second fetch), a
// priced answer whose price line the engine also listed as a header, a
// refusal, a cloaked title, and a failure.
TCompareReport HandMadeReport() {
    const std::string hash = "0123456789abcdef0123";
    TCompareReport report;
    report.Url = "http://127.0.0.1/";
    report.Agents = {{"base", "browsers", "base/1"}, {"alike", "browsers", "alike/1"},
                     {"moved", "bots", "moved/1"},   {"priced", "ai", "priced/1"},
                     {"blocked", "ai", "blocked/1"}, {"titled", "bots", "titled/1"},
                     {"down", "tools", "down/1"}};
    report.Answers.Agents = {
        ShownAnswer(200, {{"X-A", "1"}}, hash),
        ShownAnswer(200, {{"X-A", "1"}}, hash),
        ShownAnswer(301, {{"X-A", "2"}, {"Location", "/m/"}}, hash),
        ShownAnswer(402, {{"X-A", "1"}, {"crawler-price", "USD 0.01"}}, hash),
        ShownAnswer(403, {{"X-A", "1"}}, hash),
        ShownAnswer(200, {{"X-A", "1"}}, "fedcba9876543210fedc"),
        Failure("Socket Error # 111\r\nConnection refused."),
    };
    report.Answers.BaselineAgain = report.Answers.Agents[0];
    TAgentComparison &comparison = report.Comparison;
    comparison.Verdict = TVerdict::VariesUndeclared;
    comparison.Noise.Similarity = 0.99;
    comparison.Agents.resize(report.Agents.size());
    comparison.Agents[1].RequestDiffers = {"user-agent"};
    TAgentDifference &moved = comparison.Agents[2];
    moved.RequestDiffers = {"user-agent", "accept"};
    moved.Differs = {TAnswerPart::Status, TAnswerPart::Location, TAnswerPart::Headers};
    moved.Changed = {{"X-A", "1", "2"}};
    moved.Added = {{"Location", "/m/"}};
    moved.Access = TAccess::Redirected;
    moved.Fetches = 2;
    TAgentDifference &priced = comparison.Agents[3];
    priced.Access = TAccess::Priced;
    priced.Added = {{"crawler-price", "USD 0.01"}};
    TAgentDifference &blocked = comparison.Agents[4];
    blocked.RequestDiffers = {"user-agent"};
    blocked.Access = TAccess::Blocked;
    TAgentDifference &titled = comparison.Agents[5];
    titled.Differs = {TAnswerPart::Body, TAnswerPart::Title, TAnswerPart::Text};
    titled.Facts = {{TPageFact::Title, "Rivers", "Casino"}};
    titled.Similarity = 0.41;
    return report;
}

} // namespace

// Under the table each agent that differs lists only what differs, once:
// the price of a priced answer is its own line and not a header change too;
// an agent whose access word is all that differs, and one served the same,
// have no line; a failure stands beside the name. -v adds how each agent
// asked otherwise, before its changes, for every agent that did.
TEST(CompareOutput, TextReportListsWhatDiffers) {
    const TCompareReport report = HandMadeReport();
    struct Case {
        const char *name;
        bool verbose;
        std::vector<std::string> agentLines;
    } cases[] = {
        {"default",
         false,
         {"moved:", "- X-A: 1", "+ X-A: 2", "+ Location: /m/", "priced:", "crawler-price: USD 0.01",
          "titled:", "- title: Rivers", "+ title: Casino", "text: 0.41 similar (baseline 0.99)",
          "down: Socket Error # 111 Connection refused."}},
        {"verbose",
         true,
         {"alike:", "asked with other request lines: user-agent",
          "moved:", "asked with other request lines: user-agent, accept", "- X-A: 1", "+ X-A: 2",
          "+ Location: /m/", "priced:", "crawler-price: USD 0.01",
          "blocked:", "asked with other request lines: user-agent", "titled:", "- title: Rivers",
          "+ title: Casino", "text: 0.41 similar (baseline 0.99)",
          "down: Socket Error # 111 Connection refused."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = CompareTextLines(report, nullptr, c.verbose);
        // The table's head and a row per agent come first, the verdict last.
        const size_t tableLines = 1 + report.Agents.size();
        ASSERT_EQ(lines.size(), tableLines + c.agentLines.size() + 1);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + tableLines, lines.end() - 1),
                  c.agentLines);
        EXPECT_TRUE(lines.back().starts_with("verdict: varies-undeclared")) << lines.back();
    }
}

// The differs cell names an answer that is no page by its access word, and
// the JSON form carries how many times each agent was asked.
TEST(CompareOutput, AccessWordsAndFetches) {
    const TCompareReport report = HandMadeReport();
    struct Case {
        size_t agent;
        const char *differs;
        int fetches;
    } cases[] = {
        {0, "(baseline)", 1}, {1, "same", 1},    {2, "status,location,headers", 2},
        {3, "priced", 1},     {4, "blocked", 1}, {5, "body,title,text", 1},
        {6, "-", 1},
    };
    const nlohmann::json json = CompareJson(report);
    for (const Case &c : cases) {
        SCOPED_TRACE(report.Agents[c.agent].Name);
        EXPECT_EQ(DiffersCell(report, c.agent), c.differs);
        EXPECT_EQ(json["agents"][c.agent]["fetches"], c.fetches);
    }
}
