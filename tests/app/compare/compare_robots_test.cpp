// The comparison's robots.txt column, disagreement lines and verdict note,
// from reports put together by hand: each agent's answer beside the file it
// was handed.

#include "app/compare/compare_robots.h"

#include "app/agents/agent_catalogue.h"
#include "app/robots/robots_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Both the report's address and the one CheckRobots judges, so a rule such as "Disallow: /" covers
// the page these rows are about.
constexpr const char *kRobotsCompareUrl = "http://127.0.0.1/page";

// Builds a robots.txt as if a server had answered it with this status. The file is parsed from
// document->Body because the parameter has been moved from by then, so the body has to be stored
// first. Without a body, as in the 500 cases, there are no rules to read and the status alone
// decides the outcome.
std::shared_ptr<const TRobotsDocument> RobotsAnswered(int32_t status, std::string body = "") {
    auto document = std::make_shared<TRobotsDocument>();
    document->Outcome = {rfAnswered, status};
    document->Body = std::move(body);
    document->File = ParseRobotsFile(document->Body);
    return document;
}

// One agent of a hand-made comparison.
struct TRobotsAgentRow {
    std::string Name;
    std::optional<std::string> Token; // as RobotsTokenOfAgent gives it
    // Shared, so many rows can stand beside one parsed file, as all seven agents do in
    // OnlyCrawlersDisagree.
    std::shared_ptr<const TRobotsDocument> File;
    TFetchRecord Answer;
};

// Leaves Error unset, so the record counts as an answered fetch; a failed one is made by setting
// Error instead.
TFetchRecord RobotsPageAnswer(int32_t status, std::vector<THeaderPair> headers = {}) {
    TFetchRecord record;
    record.Status = status;
    record.Headers = std::move(headers);
    return record;
}

// Fills the three lists in step, so index i names the same agent in Agents, Answers.Agents and
// Answers.Robots. A check is stored for agents without a token too, which lets the tests show that
// such a check is not reported. Comparison stays as constructed.
TCompareReport RobotsReportOf(const std::vector<TRobotsAgentRow> &rows) {
    TCompareReport report;
    report.Url = kRobotsCompareUrl;
    for (const TRobotsAgentRow &row : rows) {
        report.Agents.push_back({.Name = row.Name, .Group = "g", .Text = row.Name});
        report.Answers.Agents.push_back(row.Answer);
        report.Answers.Robots.push_back(CheckRobots(row.File, row.Token, kRobotsCompareUrl));
    }
    return report;
}

// Shuts every crawler out that has no group of its own, and Googlebot too.
const char *const kRobotsShutOut = "User-agent: *\nDisallow: /\n\nUser-agent: Googlebot\n"
                                   "Allow: /\n";

} // namespace

// Each agent alone: its cell, its line (if any) and its JSON value.
TEST(CompareRobots, EachAgentBesideItsFile) {
    const auto shutOut = RobotsAnswered(200, kRobotsShutOut);
    const auto open = RobotsAnswered(200, "User-agent: *\nAllow: /\n");
    // Padded with comment lines of 100 bytes each (2 + 97 + the line end) until the text is longer
    // than the limit. The Disallow line appended afterwards therefore starts in the part that is
    // cut off, and the agent stays allowed with a note about the cut.
    std::string big = "User-agent: *\nAllow: /\n";
    while (big.size() <= kRobotsMaxFileSize)
        big += "# " + std::string(97, 'x') + "\n";
    const auto cut = RobotsAnswered(200, big + "Disallow: /\n");
    const TFetchRecord served = RobotsPageAnswer(200);
    // Has an error and no status: nothing was served, so even a disallowed crawler has no
    // disagreement to report.
    TFetchRecord failed;
    failed.Error = "Connection refused.";
    // One agent and what is expected of it. A line of nullopt means that the answer and the file
    // agree, or that the file is not held against this agent.
    struct Case {
        const char *name;
        TRobotsAgentRow row;
        const char *cell;
        std::optional<std::string> line;
    } cases[] = {
        {"a browser that * shuts out is served",
         {"chrome", std::nullopt, shutOut, served},
         "-",
         std::nullopt},
        {"a browser when robots.txt fails",
         {"chrome", std::nullopt, RobotsAnswered(500), served},
         "-",
         std::nullopt},
        {"a crawler the file does not name is served",
         {"gptbot", "GPTBot", shutOut, served},
         "disallowed",
         "gptbot: disallowed by robots.txt (line 2: Disallow: /) but answered 200"},
        {"a crawler when robots.txt fails",
         {"bingbot", "bingbot", RobotsAnswered(500), served},
         "disallowed",
         "bingbot: disallowed by robots.txt (robots.txt answered 500) but answered 200"},
        {"a crawler the file allows is served",
         {"googlebot", "Googlebot", shutOut, served},
         "allowed",
         std::nullopt},
        {"blocked",
         {"googlebot", "Googlebot", shutOut, RobotsPageAnswer(403)},
         "allowed",
         "googlebot: allowed by robots.txt but blocked (403)"},
        {"rate-limited",
         {"gptbot", "GPTBot", open, RobotsPageAnswer(429)},
         "allowed",
         "gptbot: allowed by robots.txt but rate-limited (429)"},
        {"challenged",
         {"gptbot", "GPTBot", open, RobotsPageAnswer(403, {{"cf-mitigated", "challenge"}})},
         "allowed",
         "gptbot: allowed by robots.txt but challenged (403)"},
        {"challenged with a 200",
         {"gptbot", "GPTBot", open, RobotsPageAnswer(200, {{"cf-mitigated", "challenge"}})},
         "allowed",
         "gptbot: allowed by robots.txt but challenged (200)"},
        {"asked to pay, which is no refusal",
         {"gptbot", "GPTBot", open, RobotsPageAnswer(402)},
         "allowed",
         std::nullopt},
        {"a server error shuts no one out",
         {"gptbot", "GPTBot", open, RobotsPageAnswer(503)},
         "allowed",
         std::nullopt},
        {"a disallowed crawler challenged is not served",
         {"gptbot", "GPTBot", shutOut, RobotsPageAnswer(200, {{"cf-mitigated", "challenge"}})},
         "disallowed",
         std::nullopt},
        {"a disallowed crawler whose fetch failed",
         {"gptbot", "GPTBot", shutOut, failed},
         "disallowed",
         std::nullopt},
        {"a browser blocked",
         {"curl", std::nullopt, open, RobotsPageAnswer(403)},
         "-",
         std::nullopt},
        {"a cut file",
         {"gptbot", "GPTBot", cut, RobotsPageAnswer(403)},
         "allowed (robots.txt cut at 500 KiB)",
         "gptbot: allowed by robots.txt (robots.txt cut at 500 KiB) but blocked (403)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A report of a single row, so the agent is at index 0 throughout.
        const TCompareReport report = RobotsReportOf({c.row});
        EXPECT_EQ(RobotsCell(report, 0), c.cell);
        EXPECT_EQ(RobotsDisagreement(report, 0), c.line);
        // The token decides the JSON form: with one, the agent's stored check is written out;
        // without one the value is null, although RobotsReportOf stored a check for it as well.
        if (c.row.Token)
            EXPECT_EQ(RobotsAgentJson(report, 0), RobotsJson(report.Answers.Robots[0]));
        else
            EXPECT_EQ(RobotsAgentJson(report, 0), nlohmann::json(nullptr));
    }
}

// The catalogue's default agents when robots.txt answers 500 (everything
// disallowed) and the server serves everyone: only the crawlers disagree,
// each in one line, and the count agrees in number.
TEST(CompareRobots, OnlyCrawlersDisagree) {
    const auto failing = RobotsAnswered(500);
    std::vector<TRobotsAgentRow> rows;
    for (const char *name : {"chrome-windows", "safari-iphone", "googlebot-smartphone", "bingbot",
                             "gptbot", "facebookexternalhit", "curl"}) {
        // Tokens are taken from the built-in catalogue rather than written out here, so the test
        // also covers which of its agents count as crawlers. The assertion stops the test before a
        // missing name would be dereferenced.
        const TAgentEntry *agent = FindAgent(BuiltInAgentCatalogue(), name);
        ASSERT_NE(agent, nullptr) << name;
        rows.push_back({name, RobotsTokenOfAgent(agent->Token, agent->Text, ""), failing,
                        RobotsPageAnswer(200)});
    }
    const TCompareReport report = RobotsReportOf(rows);
    const std::string tail = " by robots.txt (robots.txt answered 500) but answered 200";
    // The lines keep the order of the rows, with the three agents that have no token left out.
    EXPECT_EQ(RobotsDisagreementLines(report),
              (std::vector<std::string>{"googlebot-smartphone: disallowed" + tail,
                                        "bingbot: disallowed" + tail, "gptbot: disallowed" + tail,
                                        "facebookexternalhit: disallowed" + tail}));
    EXPECT_EQ(RobotsVerdictNote(report), ", robots: 4 disagreements");
    // The places of chrome-windows, safari-iphone and curl in the list of names above; these must
    // change along with that list.
    for (size_t i : {0, 1, 6}) {
        EXPECT_EQ(RobotsCell(report, i), "-") << rows[i].Name;
        EXPECT_FALSE(RobotsAppliesTo(report, i)) << rows[i].Name;
    }

    // A product token given to every agent makes browsers crawlers too.
    rows[0].Token = "MyBot";
    // Only the first row was given the token, so chrome-windows joins the four crawlers: 4 + 1 =
    // 5.
    EXPECT_EQ(RobotsVerdictNote(RobotsReportOf(rows)), ", robots: 5 disagreements");
}

// The note counts disagreements, not agents: it is empty for none, singular for one, and plural
// from two on.
TEST(CompareRobots, VerdictNoteCounts) {
    const auto open = RobotsAnswered(200, "User-agent: *\nAllow: /\n");
    // Blocked by an open file just as the crawler below is, but without a token, so it adds
    // nothing to the count.
    const TRobotsAgentRow browser{"chrome", std::nullopt, open, RobotsPageAnswer(403)};
    const TRobotsAgentRow crawler{"gptbot", "GPTBot", open, RobotsPageAnswer(403)};
    // Allowed and answered with 200, so the file and the answer agree. Of the three rows only
    // crawler counts, and listing it twice counts twice.
    const TRobotsAgentRow served{"bingbot", "bingbot", open, RobotsPageAnswer(200)};
    struct Case {
        const char *name;
        std::vector<TRobotsAgentRow> rows;
        const char *note;
    } cases[] = {
        {"none", {browser, served}, ""},
        {"one", {browser, crawler, served}, ", robots: 1 disagreement"},
        {"two", {crawler, served, crawler}, ", robots: 2 disagreements"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RobotsVerdictNote(RobotsReportOf(c.rows)), c.note);
    }
}

// A report that read no robots.txt says nothing about it.
TEST(CompareRobots, NothingWithoutRobotsTxt) {
    // Starts from a row that does disagree (GPTBot is shut out but gets a 200), so the empty
    // results below come from clearing the checks and not from an agent with nothing to report.
    TCompareReport report = RobotsReportOf(
        {{"gptbot", "GPTBot", RobotsAnswered(200, kRobotsShutOut), RobotsPageAnswer(200)}});
    report.Answers.Robots.clear();
    // An empty cell, unlike the "-" of a browser in a report that did read robots.txt.
    EXPECT_EQ(RobotsCell(report, 0), "");
    EXPECT_EQ(RobotsAgentJson(report, 0), nlohmann::json(nullptr));
    EXPECT_TRUE(RobotsDisagreementLines(report).empty());
    EXPECT_EQ(RobotsVerdictNote(report), "");
    EXPECT_FALSE(RobotsFilesDifferLine(report).has_value());
}
