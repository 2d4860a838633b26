#pragma once
// Results of a run of many URLs put back into list order: each is held
// until every result before it has gone out. The run admits URLs only
// within a window past the next one to print, so at most that many wait.

#include <cstdint>
#include <map>

template <typename TResult> class TReorderWindow {
public:
    // The finished result of list position index.
    void Put(uint64_t index, TResult result) { FHeld.emplace(index, std::move(result)); }
    // The next result in list order, when it is here.
    bool Next(TResult &result) {
        const auto first = FHeld.begin();
        if (first == FHeld.end() || first->first != FNext)
            return false;
        result = std::move(first->second);
        FHeld.erase(first);
        ++FNext;
        return true;
    }
    // The lowest result held, passing over positions that will never
    // finish (URLs not started when a run was interrupted).
    bool NextAfterGaps(TResult &result) {
        if (FHeld.empty())
            return false;
        FNext = FHeld.begin()->first;
        return Next(result);
    }
    uint64_t NextIndex() const { return FNext; }
    size_t Held() const { return FHeld.size(); }

private:
    uint64_t FNext = 0;
    std::map<uint64_t, TResult> FHeld;
};
