#pragma once
// Page facts read once per distinct answer. The agents of one comparison
// mostly get the same page; parsing it is what a comparison spends most of
// its time on, so those that got the same bytes with the same lines the
// facts read share one reading of it.

#include "page/page_facts.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// What the facts of an answer depend on, as one text: the hash of the whole
// body input.Body starts, its size, the type, the address and the lines the
// facts read (not the robots tokens). Answers of one key have the same facts.
std::string FactsKey(const TPageInput &input, std::string_view bodySha256);

class TFactsMemo {
public:
    // tokens: every robots token a reading is for (the agents' own and the
    // others they ask about); "" needs no entry.
    explicit TFactsMemo(std::vector<std::string> tokens);
    TFactsMemo(const TFactsMemo &) = delete;
    TFactsMemo &operator=(const TFactsMemo &) = delete;

    // Whether a reading holds the directives for token and every one of others.
    bool Covers(std::string_view token, const std::vector<std::string> &others) const;

    // The reading of input for this memo's tokens: the facts for no token,
    // and the directives for each of Tokens() as its OtherRobots (the
    // input's own tokens are not looked at). bodySha256 is the hash of the
    // whole body input.Body starts. The first caller with a new answer reads
    // it; a caller with the same answer meanwhile waits for that reading.
    // Safe from any thread.
    std::shared_ptr<const TPageReading> Read(const TPageInput &input, std::string_view bodySha256);

    // The robots directives reading holds for token: its facts' for "", else
    // its entry for the token. token is one this memo covers.
    const std::vector<std::string> &RobotsFor(const TPageReading &reading,
                                              std::string_view token) const;

    const std::vector<std::string> &Tokens() const { return FTokens; }

private:
    using TShared = std::shared_future<std::shared_ptr<const TPageReading>>;

    std::vector<std::string> FTokens; // without "" and repeats
    std::mutex FLock;                 // guards FReadings
    // By what the facts depend on: the body's hash and size, the type, the
    // address and the lines the facts read.
    std::map<std::string, TShared, std::less<>> FReadings;
};
