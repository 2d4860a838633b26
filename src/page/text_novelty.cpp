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
    const TTextFingerprint *const agents[] = {&agent};
    return CompareText(agents, baselines);
}

TTextChange CompareText(std::span<const TTextFingerprint *const> agents,
                        std::span<const TTextFingerprint *const> baselines) {
    // Texts 0 to a - 1 are the agent's, text a + i the baseline answer i;
    // an element's mask has bit i set when text i holds it.
    const size_t a = std::clamp<size_t>(agents.size(), 1, kMaxAgentTexts);
    const size_t m = std::min(baselines.size(), kMaxBaselineTexts - a + 1);
    const size_t count = a + m;
    std::array<const TTextFingerprint *, kMaxBaselineTexts + 1> texts{};
    for (size_t i = 0; i < a; ++i)
        texts[i] = agents[std::min(i, agents.size() - 1)];
    for (size_t i = 0; i < m; ++i)
        texts[a + i] = baselines[i];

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
    const uint64_t agentAll = (uint64_t{1} << a) - 1;         // every answer of the agent
    // Each sample's part at or below the ceiling, merged in one pass.
    std::array<const uint64_t *, kMaxBaselineTexts + 1> at{}, end{};
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint64_t> &sample = texts[i]->Sample;
        at[i] = sample.data();
        end[i] = std::upper_bound(sample.data(), sample.data() + sample.size(), ceiling);
    }
    std::array<uint64_t, kMaxBaselineTexts + 1> counted{};
    std::array<uint64_t, kMaxBaselineTexts> onlyIn{}, missingIn{};
    std::array<uint64_t, kMaxAgentTexts> agentOnlyIn{}, agentMissingIn{};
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
        // Added: held by every answer of the agent and no baseline answer;
        // removed: held by every baseline answer and no answer of the
        // agent. What came and went between the agent's own answers is the
        // page's chance, as between the baseline's.
        const uint64_t inAgent = mask & agentAll;
        const uint64_t in = mask >> a;
        if (inAgent == agentAll && in == 0)
            ++added;
        else if (inAgent == 0 && in == all)
            ++removed;
        if (a >= 2) {
            const int holders = std::popcount(inAgent);
            if (holders == 1)
                ++agentOnlyIn[std::countr_zero(inAgent)];
            if (holders == static_cast<int>(a) - 1)
                ++agentMissingIn[std::countr_zero(~inAgent & agentAll)];
        }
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
        // The baseline answer most counted, or the agent's first without one.
        size_t y = m > 0 ? a : 0;
        for (size_t i = y + 1; i < count; ++i)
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
    // The agent's own answers differ by chance as the baseline's do.
    if (a >= 2) {
        change.NoiseAdded = std::max(
            change.NoiseAdded,
            static_cast<double>(*std::max_element(agentOnlyIn.begin(), agentOnlyIn.begin() + a)) *
                scale);
        change.NoiseRemoved =
            std::max(change.NoiseRemoved, static_cast<double>(*std::max_element(
                                              agentMissingIn.begin(), agentMissingIn.begin() + a)) *
                                              scale);
    }
    const double samplingMargin = kSampleMargin * std::max(0.0, scale - 1);
    change.Differs = BeyondNoise(change.Added, change.NoiseAdded, samplingMargin) ||
                     BeyondNoise(change.Removed, change.NoiseRemoved, samplingMargin);
    return change;
}
