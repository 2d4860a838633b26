#pragma once
// What one answer's visible text adds to a page or drops from it, against
// what the page changes by itself between answers to the same request.
//
// Similarity alone cannot tell a small insertion from a page's own noise:
// an added sentence of eight words on a 400-word page moves Dice by about
// as much as a token that changes on every fetch. So the shingles (with
// their occurrences, TTextFingerprint's elements) are counted instead:
//
//   Added        = |A - (B1 u ... u Bm)|          the agent's, in no baseline answer
//   Removed      = |(B1 n ... n Bm) - A|          every baseline answer's, not the agent's
//   NoiseAdded   = max_i |Bi - U(j != i) Bj|      the same between baseline answers
//   NoiseRemoved = max_i |N(j != i) Bj - Bi|
//
// (noise is 0 with a single baseline answer: there is nothing to measure it
// against). An agent's text differs when
//
//   Added   > NoiseAdded   + max(kMinMargin, kNoiseSlack * NoiseAdded)   + kSampleMargin * (s - 1)
//   Removed > NoiseRemoved + max(kMinMargin, kNoiseSlack * NoiseRemoved) + kSampleMargin * (s - 1)
//
// - kMinMargin = 6 shingles. One changed word or number changes the 3
//   shingles it is in, two changed words 6; an inserted run of n words adds
//   n + 2. A sentence of six words (8 shingles) is found on a page that
//   stays the same otherwise, and one of eight beside a token that changes
//   on every answer (10 + 3 against 3 + 6).
//   A single word where the baseline has no text is 1 shingle: no difference.
// - kNoiseSlack = 0.5: two or three answers show only some of what a page
//   varies, so an agent may hold half as much again as the noise before it
//   counts: a rotating block of 30 words in one answer and 40 in another is
//   the page's own, a second 30-word block beside the agent's own is not.
// - s: the elements each counted element stands for; 1 while every text
//   has at most kSampleSize elements, and the counts are exact. Beyond that
//   the counts come from the samples (see CompareText) and are off by a few
//   counted elements either way, so kSampleMargin = 4 of them are allowed
//   on top: about 0.4% of a text past the sample's size. On a page of 5000
//   words (s near 5) a changed token (0.6 counted elements on average)
//   stays far below the 22 shingles, while a 60-word paragraph (12 on
//   average) is found.

#include "page/text_fingerprint.h"

#include <cstddef>
#include <span>

// What an agent's text holds that none of the baseline's answers hold, and
// what every baseline answer holds that the agent lacks, in shingles,
// against the same measured between the baseline's own answers.
struct TTextChange {
    // Estimated shingles of the agent found in no baseline answer.
    double Added = 0;
    // Estimated shingles every baseline answer holds that the agent lacks.
    double Removed = 0;
    // The most any one baseline answer holds that no other baseline answer
    // holds.
    double NoiseAdded = 0;
    // Likewise for removal between baseline answers.
    double NoiseRemoved = 0;
    // The agent's text differs beyond the page's own noise.
    bool Differs = false;
};

inline constexpr double kMinMargin = 6;
inline constexpr double kNoiseSlack = 0.5;
inline constexpr double kSampleMargin = 4;
// Baseline answers beyond this many are not read (fewer when the agent has
// several answers: 64 texts in all).
inline constexpr size_t kMaxBaselineTexts = 63;
// An agent's answers beyond this many are not read.
inline constexpr size_t kMaxAgentTexts = 16;

// The agent's text against the baseline's answers (usually 2 or 3, none
// null; with none, all of the agent's text is added). The counts are taken over every
// element, of every text, at or below the smallest of the largest hashes
// of the samples that do not hold their whole text: such an element is in
// a text's sample exactly when it is in the text. When every sample is
// whole that is every element and the counts are exact; otherwise each
// count is scaled by |Y| / (counted elements of Y), Y the text with the
// most counted elements, whose size TTextFingerprint::Elements gives.
TTextChange CompareText(const TTextFingerprint &agent,
                        std::span<const TTextFingerprint *const> baselines);
// The same for an agent asked more than once (at least one answer): what
// every one of its answers adds that no baseline answer holds, and what
// every baseline answer holds that none of its answers does. A block that
// changes from answer to answer (a banner, a testimonial drawn at random)
// is the page's own chance, not the agent's: the noise is the most that
// one answer, the baseline's or the agent's, holds or lacks against the
// others of its side.
TTextChange CompareText(std::span<const TTextFingerprint *const> agents,
                        std::span<const TTextFingerprint *const> baselines);
