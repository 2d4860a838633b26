/*
 * Turns an answer into a text key and keeps one shared reading per key, so that callers on several
 * threads parse equal answers once. The tokens are fixed at construction, and their order ties the
 * memo to its readings: RobotsFor uses a token's position there as the index into OtherRobots.
 * Covers therefore has to be asked first, since a non-empty token outside the list has no entry to
 * return.
 */
#include "app/inspect/facts_memo.h"

#include <algorithm>

std::string FactsKey(const TPageInput &input, std::string_view bodySha256) {
    std::string key;
    // Each part after its length, so that no two inputs join into one key
    // whatever bytes their lines hold.
    auto add = [&key](std::string_view part) {
        // Parts "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc".
        key.append(std::to_string(part.size())).append(":").append(part);
    };
    add(bodySha256);
    // One body held up to different lengths gets different keys, as its facts may differ.
    add(std::to_string(input.Body.size()) + "/" + std::to_string(input.BodySize));
    add(input.ContentType);
    add(input.Url);
    for (const TFactsHeader &line : input.Headers)
        if (IsFactsHeader(line.first)) {
            add(line.first);
            add(line.second);
        }
    return key;
}

TFactsMemo::TFactsMemo(std::vector<std::string> tokens) {
    for (std::string &token : tokens)
        if (!token.empty() && std::find(FTokens.begin(), FTokens.end(), token) == FTokens.end())
            FTokens.push_back(std::move(token));
}

bool TFactsMemo::Covers(std::string_view token, const std::vector<std::string> &others) const {
    auto covered = [this](std::string_view t) {
        return t.empty() || std::find(FTokens.begin(), FTokens.end(), t) != FTokens.end();
    };
    return covered(token) && std::all_of(others.begin(), others.end(), covered);
}

std::shared_ptr<const TPageReading> TFactsMemo::Read(const TPageInput &input,
                                                     std::string_view bodySha256) {
    const std::string key = FactsKey(input, bodySha256);
    std::promise<std::shared_ptr<const TPageReading>> promise;
    TShared reading;
    bool ours = false;
    {
        std::lock_guard<std::mutex> hold(FLock);
        if (auto found = FReadings.find(key); found != FReadings.end()) {
            reading = found->second;
        } else {
            reading = promise.get_future().share();
            // The entry goes in before the reading starts, so a second caller finds it and waits.
            // It stays after a failure, and later callers with this key get the same exception.
            FReadings.emplace(key, reading);
            ours = true;
        }
    }
    // Waited for outside the lock, so readings of other answers go on.
    if (!ours)
        return reading.get();
    try {
        TPageInput asked = input;
        // The key leaves the tokens out, so the shared reading must not depend on this caller's.
        asked.RobotsToken = {};
        asked.OtherRobotsTokens = FTokens;
        promise.set_value(std::make_shared<const TPageReading>(ReadPage(asked)));
    } catch (...) {
        // Those waiting get the failure too, rather than waiting for ever.
        promise.set_exception(std::current_exception());
    }
    return reading.get();
}

const std::vector<std::string> &TFactsMemo::RobotsFor(const TPageReading &reading,
                                                      std::string_view token) const {
    if (token.empty())
        return reading.Facts.Robots;
    const auto at = std::find(FTokens.begin(), FTokens.end(), token);
    return reading.OtherRobots[static_cast<size_t>(at - FTokens.begin())];
}
