#include "page/text_fingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

uint64_t WordsOf(std::string_view text) {
    TWordStream stream;
    stream.Append(text);
    return stream.Words();
}

// Text of `count` words drawn from a vocabulary of 5000 made-up words, the
// same for the same seed; texts of different seeds share few shingles.
std::string Words(int count, uint32_t seed) {
    std::string text;
    uint32_t state = seed * 2654435761u + 1;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        uint32_t n = (state >> 8) % 5000;
        std::string word;
        do {
            word += static_cast<char>('a' + n % 26);
            n /= 26;
        } while (n > 0);
        text += word + (i % 12 == 11 ? ". " : " ");
    }
    return text;
}

double SimilarityOf(std::string_view a, std::string_view b) {
    return Similarity(FingerprintOfText(a), FingerprintOfText(b));
}

} // namespace

TEST(Words, AreCounted) {
    struct Case {
        const char *text;
        uint64_t words;
    } cases[] = {
        {"", 0},
        {"   \n\t ", 0},
        {"one", 1},
        {"  one,two;three  ", 3},
        {"Hello, world!", 2},
        {"don't stop", 2},
        {"don\xE2\x80\x99t", 1},
        {"e-mail state-of-the-art", 2},
        {"- dash - 'quoted'", 2},
        {"\xE2\x80\x94 \xE2\x80\xA2 | & \xC2\xBB", 0}, // dash, bullet, bar, ampersand, guillemet
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!", 2},
        {"a\xC2\xA0"
         "b",
         2}, // no-break space
        {"soft\xC2\xAD"
         "hyphen",
         1},                                           // soft hyphen
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3},   // one word per ideograph
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x82OK", 3}, // ideographic full stop
        {"caf\xC3\xA9 na\xC3\xAFve", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WordsOf(c.text), c.words);
    }
}

TEST(Words, GoOnAcrossPiecesUntilABreak) {
    TWordStream stream;
    stream.Append("Hel");
    stream.Append("lo wor");
    stream.Append("ld");
    stream.Break();
    stream.Append("again");
    EXPECT_EQ(stream.Words(), 3u);
    const TTextFingerprint pieces = stream.Finish();
    EXPECT_EQ(pieces, FingerprintOfText("hello world again"));
}

// Elements are the shingles with every occurrence, however many the
// sample holds.
TEST(Words, ElementsAreShingleOccurrences) {
    struct Case {
        const char *name;
        std::string text;
        uint64_t elements;
    } cases[] = {
        {"no text", "", 0},
        {"one word is one shingle", "word", 1},
        {"two words are one", "two words", 1},
        {"one per word from the third", "a b c d", 2},
        {"repeats count", "x y z x y z", 4},
        {"past the sample", Words(3000, 8), 2998},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TTextFingerprint print = FingerprintOfText(c.text);
        EXPECT_EQ(print.Elements, c.elements);
        EXPECT_EQ(print.Sample.size(),
                  std::min<uint64_t>(c.elements, TTextFingerprint::kSampleSize));
    }
}

TEST(Similarity, EdgeCases) {
    const std::string page = Words(300, 1);
    struct Case {
        const char *name;
        std::string a, b;
        double similarity;
    } cases[] = {
        {"both empty", "", "", 1.0},
        {"empty and a word", "", "word", 0.0},
        {"a word and empty", "word", "", 0.0},
        {"only punctuation is empty", "-- | --", "", 1.0},
        {"one word, the same", "word", "Word!", 1.0},
        {"one word, another", "word", "other", 0.0},
        {"two words, the same", "two words", "TWO  words", 1.0},
        {"identical", page, page, 1.0},
        {"disjoint", "alpha beta gamma delta", "one two three four", 0.0},
        // {abc, bcd} and {abc, bce}: J = 1/3, Dice = 1/2.
        {"one shingle in two shared", "a b c d", "a b c e", 0.5},
        // {xyz, yzx, zxy, xyz'} and {xyz}: J = 1/4, Dice = 2/5.
        {"repeats count", "x y z x y z", "x y z", 0.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SimilarityOf(c.a, c.b), c.similarity);
        EXPECT_DOUBLE_EQ(SimilarityOf(c.b, c.a), c.similarity);
    }
}

TEST(Similarity, ToleratesABannerAndNotAnotherPage) {
    const std::string head = Words(250, 2), tail = Words(235, 3);
    const std::string bannerA =
        "Today only: free shipping on every order over fifty dollars, ends at midnight. ";
    const std::string bannerB =
        "New: our spring catalogue has arrived with two hundred fresh styles for you. ";
    const std::string page = head + bannerA + tail;
    const std::string rotated = head + bannerB + tail;

    std::string keywords;
    for (int p = 0; p < 5; ++p)
        keywords += Words(60, 100 + p);
    std::string stuffing;
    for (int i = 0; i < 60; ++i)
        stuffing += "cheap shoes best cheap shoes buy cheap shoes online ";

    EXPECT_GT(SimilarityOf(page, rotated), 0.95);
    // 500 words against the same with 300 more: Dice about 2*500/1300.
    EXPECT_LT(SimilarityOf(page, page + keywords), 0.85);
    // The same phrases over and over weigh as much as they are long.
    EXPECT_LT(SimilarityOf(page, page + stuffing), 0.85);
    EXPECT_LT(SimilarityOf(page, Words(500, 4)), 0.1);
}

TEST(Similarity, EstimatesBeyondTheSample) {
    // 20,000 words: far more elements than the sample holds.
    const std::string first = Words(10000, 5), second = Words(10000, 6), other = Words(10000, 7);
    const std::string page = first + second;
    EXPECT_DOUBLE_EQ(SimilarityOf(page, page), 1.0);
    EXPECT_GT(SimilarityOf(page, first + "One changed sentence here. " + second), 0.99);
    // Half the text replaced: J = 1/3, Dice = 1/2, within the estimate's error.
    EXPECT_NEAR(SimilarityOf(page, first + other), 0.5, 0.06);
    EXPECT_LE(FingerprintOfText(page).Sample.size(), TTextFingerprint::kSampleSize);
}
