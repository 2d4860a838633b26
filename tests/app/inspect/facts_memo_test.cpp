#include "app/inspect/facts_memo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const std::string kPage = "<title>Rivers</title>"
                          "<meta name=robots content=noarchive>"
                          "<meta name=googlebot content=noindex>"
                          "<meta name=GPTBot content=nofollow><p>Boats and bridges";
const std::string kHash = "4f1c";

TPageInput Input(const std::vector<TFactsHeader> &headers, std::string_view body = kPage) {
    TPageInput input;
    input.Body = body;
    input.ContentType = "text/html";
    input.Url = "http://127.0.0.1/rivers";
    input.Headers = headers;
    return input;
}

TPageFacts FactsFor(const std::vector<TFactsHeader> &headers, std::string_view token) {
    TPageInput input = Input(headers);
    input.RobotsToken = token;
    return ExtractPageFacts(input);
}

} // namespace

TEST(FactsMemo, OneReadingServesEveryTokenOfTheSameAnswer) {
    TFactsMemo memo({"Googlebot", "GPTBot", "", "Googlebot"});
    EXPECT_EQ(memo.Tokens(), (std::vector<std::string>{"Googlebot", "GPTBot"}));
    EXPECT_TRUE(memo.Covers("GPTBot", {"Googlebot"}));
    EXPECT_TRUE(memo.Covers("", {}));
    EXPECT_FALSE(memo.Covers("bingbot", {}));
    EXPECT_FALSE(memo.Covers("", {"Googlebot", "bingbot"}));

    // Lines the facts do not read (a date, a cookie) leave the answer the same.
    const std::vector<TFactsHeader> first = {{"Date", "Tue, 15 Dec 2026 21:00:00 GMT"},
                                             {"X-Robots-Tag", "GPTBot: noimageindex"}};
    const std::vector<TFactsHeader> second = {{"Set-Cookie", "sid=1"},
                                              {"X-Robots-Tag", "GPTBot: noimageindex"}};
    const auto reading = memo.Read(Input(first), kHash);
    EXPECT_EQ(memo.Read(Input(second), kHash), reading);
    for (const char *token : {"", "Googlebot", "GPTBot"}) {
        SCOPED_TRACE(token);
        TPageFacts facts = reading->Facts;
        facts.Robots = memo.RobotsFor(*reading, token);
        EXPECT_EQ(facts, FactsFor(first, token));
    }
    EXPECT_EQ(memo.RobotsFor(*reading, "GPTBot"),
              (std::vector<std::string>{"noarchive", "nofollow", "noimageindex"}));
}

TEST(FactsMemo, AnswersThatCanReadDifferentlyAreReadApart) {
    TFactsMemo memo({"Googlebot"});
    const std::vector<TFactsHeader> plain;
    const auto reading = memo.Read(Input(plain), kHash);
    const std::vector<TFactsHeader> tagged = {{"x-robots-tag", "noindex"}};
    const std::vector<TFactsHeader> linked = {{"Link", "</other>; rel=canonical"}};
    TPageInput otherType = Input(plain);
    otherType.ContentType = "text/plain";
    TPageInput otherUrl = Input(plain);
    otherUrl.Url = "http://127.0.0.1/m/rivers";
    TPageInput cut = Input(plain);
    cut.BodySize = 1 << 20;
    struct Case {
        const char *name;
        TPageInput input;
        std::string hash;
    } cases[] = {
        {"other bytes", Input(plain), "9a0e"}, {"an X-Robots-Tag line", Input(tagged), kHash},
        {"a Link line", Input(linked), kHash}, {"another type", otherType, kHash},
        {"another address", otherUrl, kHash},  {"only the start of a longer body", cut, kHash},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(memo.Read(c.input, c.hash), reading);
    }
    EXPECT_EQ(memo.Read(Input(tagged), kHash)->Facts.Robots,
              (std::vector<std::string>{"noarchive", "noindex"}));
    EXPECT_EQ(memo.Read(Input(linked), kHash)->Facts.Canonical, "http://127.0.0.1/other");
    EXPECT_FALSE(memo.Read(otherType, kHash)->Facts.IsHtml);
}

TEST(FactsMemo, AgentsThatFinishTogetherShareOneReading) {
    TFactsMemo memo({"Googlebot", "GPTBot"});
    const std::vector<TFactsHeader> headers;
    std::vector<std::shared_ptr<const TPageReading>> readings(8);
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < readings.size(); ++i)
            threads.emplace_back([&, i] { readings[i] = memo.Read(Input(headers), kHash); });
    }
    for (const auto &reading : readings) {
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(reading, readings.front());
    }
    EXPECT_EQ(readings.front()->Facts.Title, "Rivers");
}
