#include "page/text_novelty.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace {

// Whether a fingerprint's sample holds every element of its text.
bool IsWholeSample(const TTextFingerprint &text) {
    return text.Sample.size() < TTextFingerprint::kSampleSize ||
           text.Elements <= text.Sample.size();
}

bool BeyondNoise(double change, double noise, double samplingMargin) {
    return change > noise + std::max(kMinMargin, kNoiseSlack * noise) + samplingMargin;
}

} // namespace

TTextChange CompareText(const TTextFingerprint &agent,
                        std::span<const TTextFingerprint *const> baselines) {
    // Text 0 is the agent, text i the baseline answer i - 1; an element's
    // mask has bit i set when text i holds it.
    const size_t m = std::min(baselines.size(), kMaxBaselineTexts);
    const size_t count = m + 1;
    std::array<const TTextFingerprint *, kMaxBaselineTexts + 1> texts{};
    texts[0] = &agent;
    for (size_t i = 0; i < m; ++i)
        texts[i + 1] = baselines[i];

    uint64_t ceiling = UINT64_MAX;
    bool exact = true;
    for (size_t i = 0; i < count; ++i) {
        const TTextFingerprint &text = *texts[i];
        if (!IsWholeSample(text)) {
            exact = false;
            ceiling = std::min(ceiling, text.Sample.back());
        }
    }

    const uint64_t all = m == 0 ? 0 : (uint64_t{1} << m) - 1; // every baseline answer
    // Each sample's part at or below the ceiling, merged in one pass.
    std::array<const uint64_t *, kMaxBaselineTexts + 1> at{}, end{};
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint64_t> &sample = texts[i]->Sample;
        at[i] = sample.data();
        end[i] = std::upper_bound(sample.data(), sample.data() + sample.size(), ceiling);
    }
    std::array<uint64_t, kMaxBaselineTexts + 1> counted{};
    std::array<uint64_t, kMaxBaselineTexts> onlyIn{}, missingIn{};
    uint64_t added = 0, removed = 0;
    for (;;) {
        uint64_t next = UINT64_MAX;
        bool any = false;
        for (size_t i = 0; i < count; ++i)
            if (at[i] != end[i] && (!any || *at[i] < next)) {
                next = *at[i];
                any = true;
            }
        if (!any)
            break;
        uint64_t mask = 0;
        for (size_t i = 0; i < count; ++i)
            if (at[i] != end[i] && *at[i] == next) {
                mask |= uint64_t{1} << i;
                ++at[i];
                ++counted[i];
            }
        const bool inAgent = (mask & 1) != 0;
        const uint64_t in = mask >> 1;
        if (inAgent && in == 0)
            ++added;
        else if (!inAgent && in == all)
            ++removed;
        if (m >= 2) {
            const int holders = std::popcount(in);
            // With two answers an element of one alone is also one the
            // other lacks.
            if (holders == 1)
                ++onlyIn[std::countr_zero(in)];
            if (holders == static_cast<int>(m) - 1)
                ++missingIn[std::countr_zero(~in & all)];
        }
    }

    // Each counted element stands for this many of the texts'.
    double scale = 1;
    if (!exact) {
        size_t y = 0;
        for (size_t i = 1; i < count; ++i)
            if (counted[i] > counted[y])
                y = i;
        if (counted[y] > 0) {
            const uint64_t elements =
                std::max<uint64_t>(texts[y]->Elements, texts[y]->Sample.size());
            scale = static_cast<double>(elements) / static_cast<double>(counted[y]);
        }
    }
    TTextChange change;
    change.Added = static_cast<double>(added) * scale;
    change.Removed = static_cast<double>(removed) * scale;
    if (m >= 2) {
        change.NoiseAdded =
            static_cast<double>(*std::max_element(onlyIn.begin(), onlyIn.begin() + m)) * scale;
        change.NoiseRemoved =
            static_cast<double>(*std::max_element(missingIn.begin(), missingIn.begin() + m)) *
            scale;
    }
    const double samplingMargin = kSampleMargin * std::max(0.0, scale - 1);
    change.Differs = BeyondNoise(change.Added, change.NoiseAdded, samplingMargin) ||
                     BeyondNoise(change.Removed, change.NoiseRemoved, samplingMargin);
    return change;
}
