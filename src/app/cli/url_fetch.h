#pragma once
// One URL fetched and printed, the same for the serial run and for every
// worker of a parallel one: the plain fetch (inspected when asked for) or
// the agent comparison, its result as text lines, a JSON line or TSV rows,
// and what is said about it on standard error. Only the driver (RunSerial
// or RunBatch) differs between the runs.

#include "app/agents/agent_catalogue.h"
#include "app/batch/batch_run.h"
#include "app/cli/cli_options.h"
#include "app/compare/compare_fetch.h"
#include "app/fetch/client_setup.h"

#include <memory>
#include <vector>

class TIdCookieManager;
class TRobotsCache;

// How every fetcher of a run prints.
struct TUrlPrinting {
    bool Grouped = false;     // GroupHead before each text result
    bool Terminal = false;    // standard output is a terminal: control bytes shown
    bool Indexed = false;     // JSON lines carry the URL's place in the list
    bool ErrTerminal = false; // standard error is a terminal: control bytes shown
};

// One client of its own (its own connection), set up from client; with
// cookies (not owned; may be null for a store of its own) it shares the
// run's store. options and cookies outlive the fetcher; so does
// client.TimeLimit. robots (not owned; null unless ChecksRobots) holds the
// run's robots.txt files.
std::unique_ptr<TBatchFetcher> MakeFetchUrlFetcher(const TCliOptions &options,
                                                   const TClientSettings &client,
                                                   TIdCookieManager *cookies, TRobotsCache *robots,
                                                   const TUrlPrinting &printing);

// The settings of every agent's fetch in --compare, status texts included
// (shown safely when errTerminal).
TCompareSettings CompareSettingsOf(const TCliOptions &options, const TClientSettings &client,
                                   bool errTerminal);

// Each URL as every agent at once, on fresh clients. options, agents and
// settings are not owned and outlive the fetcher.
std::unique_ptr<TBatchFetcher> MakeCompareUrlFetcher(const TCliOptions &options,
                                                     const std::vector<TAgentEntry> &agents,
                                                     const TCompareSettings &settings,
                                                     const TUrlPrinting &printing);
