#pragma once
// The fetches of an agent comparison: each agent on a client of its own
// (own cookies, own connection, the window's settings otherwise), all
// agents of a URL at the same time, then the baseline once more.

#include "app/agents/agent_catalogue.h"
#include "app/fetch/client_setup.h"
#include "app/fetch/fetch_cancel.h"
#include "app/inspect/facts_memo.h"
#include "app/inspect/fetch_record.h"
#include "app/robots/robots_check.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TCompareSettings {
    // Every agent's client is set up from these, with the agent's own text
    // instead of Client.Agent; Client.TimeLimit bounds each agent's fetch.
    TClientSettings Client;
    // Every agent sends the client's own lines (only its text changed)
    // instead of its request profile.
    bool Bare = false;
    bool Follow = false;
    int32_t MaxRedirects = 10;
    // Told each status text of an agent's client, from that agent's thread.
    std::function<void(const std::string &Agent, const std::string &Text)> OnStatus;
    // Told each agent's record (by its index in the agents) as soon as its
    // first fetch has ended, from that agent's thread; a front end shows
    // the answers while the others still wait.
    std::function<void(size_t Agent, const TFetchRecord &Record)> OnAnswer;
    // When set (not owned; outlives the fetches), a cancel from any thread
    // ends the fetches: a fetch not yet started fails at once.
    TFetchCancel *Cancel = nullptr;
    // When set (not owned; outlives the fetches), each agent's robots.txt
    // is read from here, fetched as that agent, before its fetch.
    TRobotsCache *Robots = nullptr;
    // The product token every agent is checked for; "" for each agent's own.
    std::string RobotsAgent;
    // Told (by the agent's index) as an agent starts to read robots.txt,
    // before its fetch, from that agent's thread: a front end shows why the
    // fetch has not begun.
    std::function<void(size_t Agent)> OnRobots;
    // Whether every answer's page facts are wanted (a front end that shows
    // them, or their text's similarity), each read as its fetch ends. When
    // false, FetchAsAgents reads them only where the comparison can tell
    // them apart (FactsCanDiffer) or an answer's access word needs them, and
    // OnAnswer may be told a record without them.
    bool EveryAnswersFacts = true;
};

struct TCompareAnswers {
    std::vector<TFetchRecord> Agents; // one per agent, in the agents' order
    TFetchRecord BaselineAgain;       // the baseline's second fetch
    // The baseline's answers asked after its second, to confirm a
    // difference, in the order asked.
    std::vector<TFetchRecord> BaselineMore;
    // Per agent, in the agents' order: its answers asked again to confirm
    // a difference (empty for an agent that was asked once).
    std::vector<std::vector<TFetchRecord>> AgentsMore;
    // One per agent, in the agents' order, when settings.Robots was set;
    // otherwise empty.
    std::vector<TRobotsCheck> Robots;
};

// One fetch of url as agent on a fresh client; every failure is in the
// record's Error (SOperationTimedOut when the time limit ended it).
// With otherTokens, the record also holds the robots directives the answer
// holds for those crawlers' tokens. With memo (not owned; outlives the
// fetch), an answer whose bytes another fetch of the memo read already is
// not parsed again.
TFetchRecord FetchAsAgent(const std::string &url, const TAgentEntry &agent,
                          const TCompareSettings &settings,
                          const std::vector<std::string> &otherTokens = {},
                          TFactsMemo *memo = nullptr);

// Whether answers whose facts have these keys (TKeptFacts::Key, "" for
// unknown) can have different facts: not when all keys are known and equal.
bool FactsCanDiffer(const std::vector<std::string> &keys);

// The fetches of one URL: every agent on a thread of its own, and after
// they all ended, agents[baseline] once more. Both baseline fetches hold
// the robots directives for every other agent's token. A page is parsed
// once for every agent that got the same bytes; without
// settings.EveryAnswersFacts, only once all have ended and only where it
// counts. Returns when all have ended.
TCompareAnswers FetchAsAgents(const std::string &url, const std::vector<TAgentEntry> &agents,
                              size_t baseline, const TCompareSettings &settings);

// The most rounds of confirmation a URL whose answers differed gets. Each
// round asks the baseline and every agent that still differs once more; a
// page that serves one of two variants at random fools all of them with a
// chance of one in 2^(2 * rounds + 2) per agent.
inline constexpr int kConfirmRounds = 4;

// One round of confirmation: agents[baseline] and each of agents[again]
// asked once more, all at the same time, each on a fresh client, with the
// robots directives and facts read as the first fetches read them. The
// answers go to answers.BaselineMore and answers.AgentsMore.
void FetchAgain(const std::string &url, const std::vector<TAgentEntry> &agents, size_t baseline,
                const std::vector<size_t> &again, const TCompareSettings &settings,
                TCompareAnswers &answers);
