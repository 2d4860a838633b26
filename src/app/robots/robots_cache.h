#pragma once
// The robots.txt files of one run, each fetched once per origin and per
// request set-up of an agent, and shared by everything that fetches in the
// run: the serial run, the workers of a parallel one, every agent of a
// comparison. A fetch asked for while another thread fetches the same file
// waits for that one instead of asking the server again.

#include "app/fetch/client_setup.h"
#include "app/fetch/fetch_time_limit.h"
#include "app/robots/robots_fetch.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Files kept at once; the oldest is dropped to make room, so a run over
// millions of hosts holds a bounded number of files (each at most a byte
// past kRobotsMaxFileSize).
inline constexpr size_t kRobotsCacheSize = 256;
// What a robots.txt fetch may take when the run sets no time limit of its
// own: a file that trickles must not hold up the URL behind it for ever.
inline constexpr std::chrono::milliseconds kRobotsDefaultTimeLimit{30000};

class TRobotsCache {
public:
    // A cancel (not owned; outlives the cache; may be null) ends every fetch
    // of the cache from another thread: a run that can be stopped stops its
    // robots.txt fetches too.
    explicit TRobotsCache(size_t capacity = kRobotsCacheSize, TFetchCancel *cancel = nullptr);
    TRobotsCache(const TRobotsCache &) = delete;
    TRobotsCache &operator=(const TRobotsCache &) = delete;

    // The robots.txt that rules url, as fetched with the client set up from
    // settings (their TimeLimit, or kRobotsDefaultTimeLimit when null). Safe
    // from any thread.
    std::shared_ptr<const TRobotsDocument> DocumentFor(const std::string &url,
                                                       const TClientSettings &settings);

private:
    using TEntry = std::shared_future<std::shared_ptr<const TRobotsDocument>>;

    const size_t FCapacity;
    TFetchCancel *FCancel;         // not owned; null when nothing cancels
    TFetchTimeLimit FDefaultLimit; // for settings without a limit of their own
    std::mutex FMutex;
    std::map<std::string, TEntry> FEntries; // by address and request set-up
    std::deque<std::string> FOrder;         // FEntries' keys, oldest first
};
