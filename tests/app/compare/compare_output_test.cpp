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
