#include "page/text_fingerprint.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
// Room for the shingles of a short page without growing the table.
constexpr size_t kFirstTableSize = 1024;

// SplitMix64's finaliser: every input bit moves every output bit.
uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

uint64_t Combine(uint64_t a, uint64_t b) {
    return Mix(a * kGolden + b);
}

enum class TCharClass { Separator, Word, Joiner, Ignorable, Ideograph };

// Which role a code point plays in a word (see the header's "Words").
constexpr auto kAsciiClasses = [] {
    std::array<TCharClass, 128> classes{};
    for (unsigned c = 0; c < 128; ++c) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        classes[c] = word                      ? TCharClass::Word
                     : (c == '\'' || c == '-') ? TCharClass::Joiner
                                               : TCharClass::Separator;
    }
    return classes;
}();

TCharClass Classify(uint32_t cp) {
    if (cp < 0x80)
        return kAsciiClasses[cp];
    if (cp <= 0xBF) // C1 controls, no-break space, Latin-1 punctuation; the soft hyphen
        return cp == 0xAD ? TCharClass::Ignorable : TCharClass::Separator;
    if (cp < 0x1680) // Latin, Greek, Cyrillic, Hebrew, Arabic, Indic... letters
        return TCharClass::Word;
    if (cp == 0x200C || cp == 0x200D || cp == 0x2060)
        return TCharClass::Ignorable; // zero-width (non-)joiner, word joiner
    if (cp == 0x2019 || cp == 0x2010 || cp == 0x2011)
        return TCharClass::Joiner; // typographic apostrophe, hyphens
    if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) ||
        (cp >= 0xFE10 && cp <= 0xFE1F) || (cp >= 0xFE30 && cp <= 0xFE4F) || cp == 0xFEFF ||
        (cp >= 0xFF01 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF20) ||
        (cp >= 0xFF3B && cp <= 0xFF40) || (cp >= 0xFF5B && cp <= 0xFF65) || cp == 0xFFFD)
        return TCharClass::Separator;
    if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF) ||
        (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
        (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF66 && cp <= 0xFF9F) ||
        (cp >= 0x20000 && cp <= 0x3FFFF))
        return TCharClass::Ideograph;
    return TCharClass::Word;
}

uint64_t HashBytes(uint64_t hash, const char *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        hash ^= static_cast<unsigned char>(p[i]);
        hash *= kFnvPrime;
    }
    return hash;
}

} // namespace

TWordStream::TWordStream() : FHash(kFnvOffset) {
    FCandidates.reserve(2 * TTextFingerprint::kSampleSize);
}

TWordStream::~TWordStream() = default;

void TWordStream::Append(std::string_view text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        size_t len = 1;
        uint32_t cp = b;
        // The text is valid UTF-8; a stray byte is read as a character of its own.
        if (b >= 0xC0 && b < 0xE0 && i + 1 < n) {
            len = 2;
            cp = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < n) {
            len = 3;
            cp = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
        } else if (b >= 0xF0 && i + 3 < n) {
            len = 4;
            cp = ((b & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) |
                 (p[i + 3] & 0x3Fu);
        }
        switch (Classify(cp)) {
        case TCharClass::Word: {
            if (FPendingJoiner != 0) {
                const char joiner = static_cast<char>(FPendingJoiner);
                FHash = HashBytes(FHash, &joiner, 1);
                FPendingJoiner = 0;
            }
            if (len == 1) {
                const char lower =
                    (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : static_cast<char>(b);
                FHash = HashBytes(FHash, &lower, 1);
            } else {
                FHash = HashBytes(FHash, text.data() + i, len);
            }
            FInWord = true;
            break;
        }
        case TCharClass::Joiner:
            // Inside a word only when a word character follows; "don't" and
            // "don’t" are one word and the same one.
            if (FInWord && FPendingJoiner == 0)
                FPendingJoiner = (cp == '\'' || cp == 0x2019) ? '\'' : '-';
            else
                EndWord();
            break;
        case TCharClass::Ignorable:
            break;
        case TCharClass::Ideograph:
            EndWord();
            FHash = HashBytes(FHash, text.data() + i, len);
            FInWord = true;
            EndWord();
            break;
        case TCharClass::Separator:
            EndWord();
            break;
        }
        i += len;
    }
}

void TWordStream::Break() {
    EndWord();
}

void TWordStream::EndWord() {
    FPendingJoiner = 0;
    if (!FInWord)
        return;
    AddWord(Mix(FHash));
    FHash = kFnvOffset;
    FInWord = false;
}

void TWordStream::AddWord(uint64_t hash) {
    ++FWords;
    if (FWords >= 3)
        AddShingle(Combine(Combine(FPrev2, FPrev1), hash));
    FPrev2 = FPrev1;
    FPrev1 = hash;
}

void TWordStream::AddShingle(uint64_t shingle) {
    ++FElements;
    const uint32_t occurrence = CountOccurrence(shingle);
    AddElement(Mix(shingle ^ (occurrence * kGolden)));
}

uint32_t TWordStream::CountOccurrence(uint64_t shingle) {
    // A shingle is known by 31 bits of its hash, which also place it in
    // the table (0 marks a free slot): two shingles share a count only when
    // those bits agree: among kCountedShingles of them, one chance in 16.
    const uint32_t tag = static_cast<uint32_t>(shingle >> 32) | 1u;
    if (FCounts.empty())
        FCounts.assign(kFirstTableSize, TCount{});
    size_t mask = FCounts.size() - 1;
    size_t slot = (tag >> 1) & mask;
    while (FCounts[slot].Tag != 0 && FCounts[slot].Tag != tag)
        slot = (slot + 1) & mask;
    if (FCounts[slot].Tag != 0) {
        uint32_t &count = FCounts[slot].Count;
        if (count < UINT32_MAX)
            ++count;
        return count;
    }
    if (FDistinct >= kCountedShingles)
        return 1;
    if ((FDistinct + 1) * 2 > FCounts.size()) {
        // Grow at half load, so that a probe stays short.
        std::vector<TCount> grown(FCounts.size() * 2);
        const size_t newMask = grown.size() - 1;
        for (const TCount &entry : FCounts) {
            if (entry.Tag == 0)
                continue;
            size_t s = (entry.Tag >> 1) & newMask;
            while (grown[s].Tag != 0)
                s = (s + 1) & newMask;
            grown[s] = entry;
        }
        FCounts.swap(grown);
        mask = newMask;
        slot = (tag >> 1) & mask;
        while (FCounts[slot].Tag != 0)
            slot = (slot + 1) & mask;
    }
    FCounts[slot] = TCount{tag, 1};
    ++FDistinct;
    return 1;
}

void TWordStream::AddElement(uint64_t element) {
    if (element >= FCeiling)
        return;
    FCandidates.push_back(element);
    if (FCandidates.size() < 2 * TTextFingerprint::kSampleSize)
        return;
    // The kSampleSize smallest, in no order; the largest of them is the
    // new ceiling. (Two equal elements would be two shingles with one
    // 64-bit hash; Finish drops such a repeat.)
    const auto kth = FCandidates.begin() + (TTextFingerprint::kSampleSize - 1);
    std::nth_element(FCandidates.begin(), kth, FCandidates.end());
    FCeiling = *kth;
    FCandidates.resize(TTextFingerprint::kSampleSize);
}

TTextFingerprint TWordStream::Finish() {
    EndWord();
    if (FWords == 1)
        AddShingle(FPrev1);
    else if (FWords == 2)
        AddShingle(Combine(FPrev2, FPrev1));
    TTextFingerprint fingerprint;
    std::sort(FCandidates.begin(), FCandidates.end());
    FCandidates.erase(std::unique(FCandidates.begin(), FCandidates.end()), FCandidates.end());
    if (FCandidates.size() > TTextFingerprint::kSampleSize)
        FCandidates.resize(TTextFingerprint::kSampleSize);
    fingerprint.Sample = std::move(FCandidates);
    fingerprint.Elements = FElements;
    FCandidates.clear();
    std::vector<TCount>().swap(FCounts);
    return fingerprint;
}

double Similarity(const TTextFingerprint &a, const TTextFingerprint &b) {
    if (a.Sample.empty() && b.Sample.empty())
        return 1.0;
    if (a.Sample.empty() || b.Sample.empty())
        return 0.0;
    // The smallest kSampleSize hashes of the union: each is in a text's
    // sample exactly when it is in that text, since it is among that text's
    // own smallest.
    size_t i = 0, j = 0, taken = 0, shared = 0;
    const size_t na = a.Sample.size(), nb = b.Sample.size();
    while (taken < TTextFingerprint::kSampleSize && (i < na || j < nb)) {
        if (j == nb || (i < na && a.Sample[i] < b.Sample[j])) {
            ++i;
        } else if (i == na || b.Sample[j] < a.Sample[i]) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
        ++taken;
    }
    const double jaccard = static_cast<double>(shared) / static_cast<double>(taken);
    return 2.0 * jaccard / (1.0 + jaccard);
}

TTextFingerprint FingerprintOfText(std::string_view utf8) {
    TWordStream stream;
    stream.Append(utf8);
    return stream.Finish();
}
