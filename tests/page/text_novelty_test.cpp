#include "page/text_novelty.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// `count` made-up words of letters from a vocabulary of 50,000, the same
// for the same seed; texts of different seeds share no shingle but by
// chance.
std::string MadeUpText(int count, uint64_t seed) {
    std::string text;
    uint64_t state = seed * 0x9e3779b97f4a7c15ULL + 7;
    for (int i = 0; i < count; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        uint64_t n = (state >> 33) % 50000;
        do {
            text += static_cast<char>('a' + n % 26);
            n /= 26;
        } while (n > 0);
        text += i % 12 == 11 ? ". " : " ";
    }
    return text;
}

// A stable page of 402 words (400 shingles) with `inserted` in its first
// half and a token that a server may change on every answer ("ref tok1").
std::string StablePage(const std::string &inserted, const std::string &token) {
    return MadeUpText(150, 1) + " " + inserted + " " + MadeUpText(100, 2) + " ref " + token + " " +
           MadeUpText(150, 3);
}

TTextChange CompareTexts(const std::string &agent, const std::vector<std::string> &baselines) {
    std::vector<TTextFingerprint> prints;
    for (const std::string &text : baselines)
        prints.push_back(FingerprintOfText(text));
    std::vector<const TTextFingerprint *> pointers;
    for (const TTextFingerprint &print : prints)
        pointers.push_back(&print);
    return CompareText(FingerprintOfText(agent), pointers);
}

} // namespace

// Every text here has fewer shingles than the sample holds, so the counts
// are exact: an inserted run of n words adds n + 2 shingles and drops the
// 2 that spanned the place, a changed word changes the 3 it is in.
TEST(CompareText, FindsWhatThePageDoesNotDoByItself) {
    const std::string sentence6 = MadeUpText(6, 40), sentence8 = MadeUpText(8, 41);
    const std::string banner1 = MadeUpText(13, 51), banner2 = MadeUpText(13, 52),
                      banner3 = MadeUpText(13, 53);
    const std::string block1 = MadeUpText(30, 61), block2 = MadeUpText(30, 62),
                      block3 = MadeUpText(30, 63), block4 = MadeUpText(30, 64);
    const std::string paragraph = MadeUpText(60, 70);
    std::string five;
    for (int p = 0; p < 5; ++p)
        five += MadeUpText(60, 80 + p) + " ";
    const std::string page = StablePage("", "tok1");

    struct Case {
        const char *name;
        std::string agent;
        std::vector<std::string> baselines;
        double added, removed, noiseAdded, noiseRemoved;
        bool differs;
    } cases[] = {
        {"both empty", "", {"", ""}, 0, 0, 0, 0, false},
        {"one word where the baseline has no text", "word", {"", ""}, 1, 0, 0, 0, false},
        {"the whole page missing", "", {page, page}, 0, 400, 0, 0, true},
        {"a sentence beside the page's changing token",
         StablePage(sentence8, "tok3"),
         {StablePage("", "tok1"), StablePage("", "tok2")},
         13,
         2,
         3,
         3,
         true},
        {"another token only",
         StablePage("", "tok3"),
         {StablePage("", "tok1"), StablePage("", "tok2")},
         3,
         0,
         3,
         3,
         false},
        {"a token where one answer is all the baseline has",
         StablePage("", "tok3"),
         {page},
         3,
         3,
         0,
         0,
         false},
        {"a six-word sentence against one answer",
         StablePage(sentence6, "tok1"),
         {page},
         8,
         2,
         0,
         0,
         true},
        {"a rotating banner",
         StablePage(banner3, "tok1"),
         {StablePage(banner1, "tok1"), StablePage(banner2, "tok1")},
         15,
         0,
         15,
         15,
         false},
        {"a fresh random block in every answer",
         StablePage(block3, "tok1"),
         {StablePage(block1, "tok1"), StablePage(block2, "tok1")},
         32,
         0,
         32,
         32,
         false},
        {"a second block beside the agent's own",
         StablePage(block3 + " " + block4, "tok1"),
         {StablePage(block1, "tok1"), StablePage(block2, "tok1")},
         62,
         0,
         32,
         32,
         true},
        {"a paragraph removed",
         page,
         {StablePage(paragraph, "tok1"), StablePage(paragraph, "tok1")},
         2,
         62,
         0,
         0,
         true},
        {"five paragraphs added", StablePage(five, "tok1"), {page, page}, 302, 2, 0, 0, true},
        {"a banner one baseline answer shows, and the agent too",
         StablePage(banner1, "tok1"),
         {StablePage(banner1, "tok1"), page},
         0,
         0,
         15,
         15,
         false},
        // Each of three answers against the two others: the third alone has
        // the 2 shingles around the missing paragraph and lacks its 62.
        {"a paragraph one of three baseline answers lacks too",
         page,
         {StablePage(paragraph, "tok1"), StablePage(paragraph, "tok1"), page},
         0,
         0,
         2,
         62,
         false},
        {"no baseline answer: all of the agent is added",
         "one two three four",
         {},
         2,
         0,
         0,
         0,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TTextChange change = CompareTexts(c.agent, c.baselines);
        EXPECT_DOUBLE_EQ(change.Added, c.added);
        EXPECT_DOUBLE_EQ(change.Removed, c.removed);
        EXPECT_DOUBLE_EQ(change.NoiseAdded, c.noiseAdded);
        EXPECT_DOUBLE_EQ(change.NoiseRemoved, c.noiseRemoved);
        EXPECT_EQ(change.Differs, c.differs);
    }
}

// Pages of 5000 words hold about five times the sample: the counts are
// estimates, and the margin for them keeps a changed token from counting
// while a paragraph still does, whatever the words.
TEST(CompareText, EstimatesBeyondTheSample) {
    for (uint64_t seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        const std::string before = MadeUpText(2400, 100 + seed),
                          after = MadeUpText(2600, 200 + seed);
        const auto page = [&](const std::string &inserted, const std::string &token) {
            return before.substr(0, before.size() / 2) + " " + inserted + " " +
                   before.substr(before.size() / 2) + " ref " + token + " " + after;
        };
        const std::vector<std::string> baselines = {page("", "tok1"), page("", "tok2")};
        const TTextChange token = CompareTexts(page("", "tok3"), baselines);
        EXPECT_FALSE(token.Differs) << token.Added << " " << token.NoiseAdded;
        const TTextChange paragraph =
            CompareTexts(page(MadeUpText(60, 300 + seed), "tok3"), baselines);
        EXPECT_TRUE(paragraph.Differs) << paragraph.Added << " " << paragraph.NoiseAdded;
        // 62 shingles and the token's 3, give or take the sample's error.
        EXPECT_NEAR(paragraph.Added, 65, 40);
        const TTextChange removed =
            CompareTexts(page("", "tok1"), {page(MadeUpText(60, 300 + seed), "tok1"),
                                            page(MadeUpText(60, 300 + seed), "tok2")});
        EXPECT_TRUE(removed.Differs) << removed.Removed << " " << removed.NoiseRemoved;
    }
}

// An agent asked more than once adds only what all its answers hold: a
// block drawn at random for each answer is chance, a sentence served every
// time is not, and a paragraph missing from one answer only is not removed.
TEST(CompareText, AnAgentAskedAgainAddsWhatEveryAnswerHolds) {
    const std::string sentence8 = MadeUpText(8, 41);
    const std::string quote1 = MadeUpText(40, 91), quote2 = MadeUpText(40, 92),
                      quote3 = MadeUpText(40, 93);
    const std::string page = StablePage("", "tok1");
    struct Case {
        const char *name;
        std::vector<std::string> agent, baselines;
        bool differs;
    } cases[] = {
        {"a quote the baseline never drew, another each time",
         {StablePage(quote2, "tok1"), StablePage(quote3, "tok1")},
         {StablePage(quote1, "tok1"), StablePage(quote1, "tok1"), StablePage(quote1, "tok1")},
         false},
        {"the same sentence every time",
         {StablePage(sentence8, "tok1"), StablePage(sentence8, "tok1")},
         {page, page, page},
         true},
        {"the sentence in one answer only",
         {StablePage(sentence8, "tok1"), page},
         {page, page},
         false},
        {"the page missing every time", {"", ""}, {page, page}, true},
        {"the page missing once", {"", page}, {page, page}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TTextFingerprint> agent, baselines;
        for (const std::string &text : c.agent)
            agent.push_back(FingerprintOfText(text));
        for (const std::string &text : c.baselines)
            baselines.push_back(FingerprintOfText(text));
        std::vector<const TTextFingerprint *> agentPointers, baselinePointers;
        for (const TTextFingerprint &print : agent)
            agentPointers.push_back(&print);
        for (const TTextFingerprint &print : baselines)
            baselinePointers.push_back(&print);
        EXPECT_EQ(CompareText(agentPointers, baselinePointers).Differs, c.differs);
    }
}
