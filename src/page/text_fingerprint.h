#pragma once
// A fingerprint of a page's visible text, and how similar two are.
//
// The measure: the text is cut into words and every run of three
// consecutive words is a shingle (a text of one or two words is one shingle
// of those words). A shingle that occurs n times counts n times (its i-th
// occurrence is its own element), so paragraphs of repeated keywords weigh
// what they hold. Two texts' similarity is the Sorensen-Dice coefficient of
// their shingle multisets, 2|A n B| / (|A| + |B|): a changed stretch of text
// counts once, not once per side as in the Jaccard index. So a rotating
// 13-word banner on a 500-word page changes 15 of about 500 shingles and the
// page stays at about 0.97; five added paragraphs of 60 words bring it to
// about 2*500/(500+800) = 0.77; unrelated pages share nearly nothing (near
// 0). Word order counts only within three words: moved paragraphs stay
// similar.
//
// Memory stays bounded whatever the text: each element is hashed to 64
// bits and only the kSampleSize smallest hashes are kept (a bottom-k
// sample). The Jaccard index J of the two multisets is estimated from the
// kSampleSize smallest hashes of the union of both samples, of which the
// fraction found in both is J (exact while both texts have at most
// kSampleSize elements; beyond that with a standard error of
// sqrt(J(1-J)/kSampleSize), at most 0.016), and Dice = 2J / (1 + J).
// Occurrences are counted for the first kCountedShingles distinct shingles
// (told apart by 31 bits of their hash); later new ones count once each.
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
    // How many elements the text has (its shingles, each occurrence
    // counted), of which Sample holds the smallest: what a count taken from
    // the sample is scaled by.
    uint64_t Elements = 0;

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
    // A 256 KiB table at most, which stays in the cache: past this many
    // distinct shingles (some 16,000 words of running text) new ones count once.
    static constexpr size_t kCountedShingles = 1 << 14;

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
    uint64_t FElements = 0;
    // The word being read: its running hash and whether it has any byte.
    uint64_t FHash;
    bool FInWord = false;
    // A joiner (apostrophe, hyphen) seen after the word, kept until a word
    // character shows it is inside the word.
    uint32_t FPendingJoiner = 0;
    // The last two words' hashes.
    uint64_t FPrev1 = 0, FPrev2 = 0;
    // Occurrence counts: open addressing on 31 bits of the shingle hash.
    struct TCount {
        uint32_t Tag = 0; // the hash's high half with its low bit set; 0: a free slot
        uint32_t Count = 0;
    };
    std::vector<TCount> FCounts;
    size_t FDistinct = 0;
    // Candidates for the sample; compacted to the smallest kSampleSize when
    // it holds twice that.
    std::vector<uint64_t> FCandidates;
    // No element at or above it can enter the sample any more.
    uint64_t FCeiling = UINT64_MAX;
};

// The fingerprint of a plain text.
TTextFingerprint FingerprintOfText(std::string_view utf8);
