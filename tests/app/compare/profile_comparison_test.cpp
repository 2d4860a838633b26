// Comparing answers to agents that asked with different request lines.

#include "app/compare/agent_comparison.h"
#include "app/compare/answer_access.h"

#include "part_words.h"

#include <gtest/gtest.h>

namespace {

using THeaders = std::vector<THeaderPair>;

// The record's Request holds a whole head: the request line, the given lines and an empty string
// that ends it. Status and hash default to the same values, so two records built with the defaults
// differ only in their answer headers and in what they asked.
TFetchRecord AskedAnswer(THeaders headers, std::vector<std::string> request, int32_t status = 200,
                         std::string hash = "h") {
    TFetchRecord record;
    record.Status = status;
    record.StatusLine = "HTTP/1.1 " + std::to_string(status) + " X";
    record.Headers = std::move(headers);
    record.BodySha256 = std::move(hash);
    record.Request = {"GET / HTTP/1.1"};
    // The request parameter is a copy, so moving out of its strings leaves shared lists such as
    // kPlainAsk intact for the next call.
    for (std::string &line : request)
        record.Request.push_back(std::move(line));
    record.Request.emplace_back();
    return record;
}

const std::vector<std::string> kPlainAsk = {"Host: h", "User-Agent: a", "Accept: */*"};
// Equal to kPlainAsk but for the last line, so a comparison between the two must name
// accept-encoding as the one request line that differs.
const std::vector<std::string> kGzipAsk = {"Host: h", "User-Agent: a", "Accept: */*",
                                           "Accept-Encoding: gzip"};

} // namespace

TEST(ProfileComparison, CodingLinesAreNotComparedWhenTheAsksForCodingsDiffered) {
    const TFetchRecord baseline =
        AskedAnswer({{"Content-Length", "900"}, {"ETag", "\"abc\""}, {"X-Page", "1"}}, kPlainAsk);
    // Against the baseline this answer loses Content-Length, gains two coding headers and carries
    // a weak tag with a -gzip suffix. All of that must be put down to the coding, while X-Page
    // stays equal.
    const TFetchRecord coded = AskedAnswer({{"Content-Encoding", "gzip"},
                                            {"Transfer-Encoding", "chunked"},
                                            {"ETag", "W/\"abc-gzip\""},
                                            {"X-Page", "1"}},
                                           kGzipAsk);
    // One record fills both leading places, so the baseline shows no difference from itself. In
    // the list, index 0 is the baseline again and index 1 is the coded answer.
    TAgentComparison comparison = CompareAgentAnswers(baseline, baseline, {baseline, coded});
    EXPECT_EQ(VerdictText(comparison.Verdict), "same");
    EXPECT_EQ(comparison.Agents[1].RequestDiffers, std::vector<std::string>{"accept-encoding"});

    // The same lines between two agents that asked alike are compared, and
    // another tag is a difference either way.
    TFetchRecord alike = coded;
    // With the baseline's request the asks no longer differ, so the same header differences now
    // have to count.
    alike.Request = baseline.Request;
    comparison = CompareAgentAnswers(baseline, baseline, {alike});
    EXPECT_EQ(PartWords(comparison.Agents[0].Differs), std::vector<std::string>{"headers"});
    TFetchRecord otherTag = coded;
    // Index 2 is the ETag in the list that built coded, so reordering that list breaks this line.
    // The asks still differ here, which leaves the changed stem, abd instead of abc, as the reason
    // for the headers difference.
    otherTag.Headers[2].second = "W/\"abd-gzip\"";
    comparison = CompareAgentAnswers(baseline, baseline, {otherTag});
    EXPECT_EQ(PartWords(comparison.Agents[0].Differs), std::vector<std::string>{"headers"});
}

TEST(ProfileComparison, VaryDeclaresARequestLineThatDifferedButNotTheCoding) {
    struct TCase {
        const char *Vary;
        std::vector<std::string> Ask;
        const char *Verdict;
    };
    // The first two rows differ only in the case of the Vary value and expect the same verdict.
    // The third names a line that both requests left out, so it declares nothing about the
    // difference.
    const std::vector<TCase> cases = {
        {"Accept-Language",
         {"Host: h", "User-Agent: a", "Accept: */*", "Accept-Language: de"},
         "varies-declared"},
        {"accept-language",
         {"Host: h", "User-Agent: a", "Accept: */*", "Accept-Language: de"},
         "varies-declared"},
        {"Accept-Language", kPlainAsk, "varies-undeclared"},
        // A coding explains no other difference: the body still differs.
        {"Accept-Encoding", kGzipAsk, "varies-undeclared"},
        {"Sec-CH-UA-Mobile",
         {"Host: h", "User-Agent: a", "Accept: */*", "sec-ch-ua-mobile: ?1"},
         "varies-declared"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Vary);
        // Both answers carry the same Vary and status but the body hashes one and two, so there is
        // a difference to explain in each row. The verdict then depends on whether Vary names a
        // request line that differed.
        const TFetchRecord baseline = AskedAnswer({{"Vary", c.Vary}}, kPlainAsk, 200, "one");
        const TFetchRecord agent = AskedAnswer({{"Vary", c.Vary}}, c.Ask, 200, "two");
        const TAgentComparison comparison = CompareAgentAnswers(baseline, baseline, {agent});
        EXPECT_EQ(VerdictText(comparison.Verdict), c.Verdict);
    }
}

TEST(ProfileComparison, AChallengedAnswerIsNamedByItsAccessNotComparedAsAPage) {
    const TFetchRecord baseline = AskedAnswer({}, kPlainAsk);
    // This answer has no headers at all, so it must be recognised without the help of a challenge
    // header, unlike the other two cases.
    TFetchRecord interstitial = AskedAnswer({}, kPlainAsk, 503, "interstitial");
    interstitial.Facts = TPageFacts{};
    interstitial.Facts->IsHtml = true;
    interstitial.Facts->Title = "Just a moment...";
    struct Case {
        const char *name;
        TFetchRecord answer;
    } cases[] = {
        {"a challenge header",
         AskedAnswer({{"CF-Mitigated", "challenge"}}, kPlainAsk, 403, "challenge-page")},
        {"AWS WAF's captcha", AskedAnswer({{"x-amzn-waf-action", "captcha"}}, kPlainAsk, 405, "c")},
        {"an unavailable page titled as an interstitial", interstitial},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsChallengeAnswer(c.answer));
        const TAgentComparison comparison =
            CompareAgentAnswers(baseline, baseline, {baseline, c.answer});
        EXPECT_TRUE(comparison.Agents[1].Challenged);
        // The status and the hash do differ from the baseline, for example 403 and challenge-page
        // against 200 and h. A challenged answer still lists no differences of its own, yet the
        // verdict below reports that the answers vary.
        EXPECT_TRUE(comparison.Agents[1].Differs.empty());
        EXPECT_TRUE(comparison.Agents[1].Added.empty() && comparison.Agents[1].Changed.empty());
        EXPECT_EQ(comparison.Agents[1].Access, TAccess::Challenged);
        EXPECT_EQ(VerdictText(comparison.Verdict), "varies-undeclared");
    }
    // The header's presence is not enough, even on a 403: its value has to say challenge.
    EXPECT_FALSE(IsChallengeAnswer(AskedAnswer({{"cf-mitigated", "none"}}, kPlainAsk, 403)));
}
