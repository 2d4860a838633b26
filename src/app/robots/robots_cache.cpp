/*
 * Lets threads share one robots.txt fetch through a promise and its shared future. The first
 * caller for a key stores the future under the lock, then fetches with the lock released and
 * fulfils the promise; later callers find the entry and wait on it. FEntries and FOrder change
 * together under FMutex.
 */
#include "app/robots/robots_cache.h"

#include <optional>

namespace {

// The file a server answers may depend on everything the agent sends, so
// the key holds all of it.
std::string KeyOf(const std::string &address, const TClientSettings &settings) {
    std::string key = address + '\n' + settings.Agent;
    for (const auto &[name, value] : settings.ExtraHeaders)
        key += '\n' + name + ": " + value;
    return key;
}

} // namespace

TRobotsCache::TRobotsCache(size_t capacity, TFetchCancel *cancel)
    : FCapacity(capacity == 0 ? 1 : capacity), FCancel(cancel),
      FDefaultLimit(kRobotsDefaultTimeLimit) {}

std::shared_ptr<const TRobotsDocument> TRobotsCache::DocumentFor(const std::string &url,
                                                                 const TClientSettings &settings) {
    const std::string address = RobotsAddressOf(url);
    if (address.empty()) {
        auto none = std::make_shared<TRobotsDocument>();
        none->Error = "no host in the address";
        return none;
    }
    const std::string key = KeyOf(address, settings);
    std::promise<std::shared_ptr<const TRobotsDocument>> promise;
    std::optional<TEntry> fetching;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (auto found = FEntries.find(key); found != FEntries.end()) {
            fetching = found->second;
        } else {
            // An entry may go while its fetch still runs: waiters hold their own copy of the
            // future and still get the document, but a new request for that key fetches again.
            while (FEntries.size() >= FCapacity) {
                FEntries.erase(FOrder.front());
                FOrder.pop_front();
            }
            FEntries.emplace(key, promise.get_future().share());
            FOrder.push_back(key);
        }
    }
    // Waited for outside the lock: the fetches of other files go on.
    if (fetching)
        return fetching->get();
    TClientSettings client = settings;
    if (client.TimeLimit == nullptr)
        client.TimeLimit = &FDefaultLimit;
    // A failed fetch comes back as a document too, so it is kept and not retried while its entry
    // stays.
    auto document =
        std::make_shared<const TRobotsDocument>(FetchRobotsDocument(address, client, FCancel));
    promise.set_value(document);
    return document;
}
