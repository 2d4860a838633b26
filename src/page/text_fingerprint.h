#pragma once
// A fingerprint of a page's visible text, and how similar two are.
//
// The measure: the text is cut into words and every run of three
// consecutive words is a shingle (a text of one or two words is one shingle
// of those words). A shingle that occurs n times counts n times (its i-th
// occurrence is its own element), so five paragraphs of repeated keywords
// weigh what they hold. Two texts' similarity is the Sorensen-Dice
// coefficient of their shingle multisets, 2|A n B| / (|A| + |B|): a changed
// stretch of text counts once, not once per side as in the Jaccard index,
// so a rotating one-sentence banner on a 500-word page stays near 0.97
// while five added paragraphs on such a page bring it below 0.8, and
// unrelated pages share nearly nothing (near 0).
//
// Memory stays bounded whatever the text: each element is hashed to 64
// bits and only the kSampleSize smallest hashes are kept (a bottom-k
// sample). The Jaccard index J of the two multisets is estimated from the
// kSampleSize smallest hashes of the union of both samples, of which the
// fraction found in both is J (exact while both texts have at most
// kSampleSize elements; beyond that within about 0.015 of it), and
// Dice = 2J / (1 + J). Occurrences are counted exactly for the first
// kCountedShingles distinct shingles; later new ones count once each.
//
// Words: runs of letters, digits and other non-punctuation characters; ASCII
// letters compare in lower case; an apostrophe or hyphen inside a word
// belongs to it; Chinese and Japanese characters (which have no spaces
// between words) are one word each.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct TTextFingerprint {
    static constexpr size_t kSampleSize = 1024;
    // The smallest element hashes of the text, ascending, at most kSampleSize.
    std::vector<uint64_t> Sample;

    bool operator==(const TTextFingerprint &) const = default;
};

// 1.0 for the same text, 0.0 for texts that share no shingle; two empty
// texts are the same (1.0), an empty and a non-empty one share nothing (0.0).
// Symmetric.
double Similarity(const TTextFingerprint &a, const TTextFingerprint &b);

// Reads text piece by piece, counting words and building the fingerprint;
// words are never stored.
class TWordStream {
public:
    static constexpr size_t kCountedShingles = 1 << 16;

    TWordStream();
    ~TWordStream();
    TWordStream(const TWordStream &) = delete;
    TWordStream &operator=(const TWordStream &) = delete;

    // More of the text, in UTF-8; a word may go on from one piece into the
    // next.
    void Append(std::string_view utf8);
    // A boundary no word crosses (a block element's edge, a line break).
    void Break();
    // Words so far, the one being read included.
    uint64_t Words() const { return FWords + (FInWord ? 1 : 0); }
    // The fingerprint of all the text; the stream is finished by it.
    TTextFingerprint Finish();

private:
    void EndWord();
    void AddWord(uint64_t hash);
    void AddShingle(uint64_t shingle);
    uint32_t CountOccurrence(uint64_t shingle);
    void AddElement(uint64_t element);

    uint64_t FWords = 0;
    // The word being read: its running hash and whether it has any byte.
    uint64_t FHash;
    bool FInWord = false;
    // A joiner (apostrophe, hyphen) seen after the word, kept until a word
    // character shows it is inside the word.
    uint32_t FPendingJoiner = 0;
    // The last two words' hashes.
    uint64_t FPrev1 = 0, FPrev2 = 0;
    // Occurrence counts: open addressing on the shingle hash (0 = free).
    std::vector<uint64_t> FKeys;
    std::vector<uint32_t> FCounts;
    size_t FDistinct = 0;
    // Candidates for the sample; compacted to the smallest kSampleSize when
    // it holds twice that.
    std::vector<uint64_t> FCandidates;
    // No element at or above it can enter the sample any more.
    uint64_t FCeiling = UINT64_MAX;
};

// The fingerprint of a plain text.
TTextFingerprint FingerprintOfText(std::string_view utf8);
