#pragma once
// The fetchers of a run of many URLs: the plain fetch (with its inspection
// when asked for) and the agent comparison, each printing a URL's result
// as a serial run prints it, into one piece of text.

#include "app/agents/agent_catalogue.h"
#include "app/batch/batch_run.h"
#include "app/cli/cli_options.h"
#include "app/compare/compare_fetch.h"

#include <memory>
#include <vector>

class TFetchDeadlines;
class TIdCookieManager;

// How every fetcher of a run prints.
struct TBatchPrinting {
    bool Grouped = false;  // "==> URL <==" before each text result
    bool Terminal = false; // standard output is a terminal: control bytes shown
};

// One client of its own (its own connection), sharing the run's cookie
// store; with --max-time, deadlines watches each fetch. options, cookies and
// deadlines are not owned and outlive the fetcher.
std::unique_ptr<TBatchFetcher> MakeFetchBatchFetcher(const TCliOptions &options,
                                                     TIdCookieManager *cookies,
                                                     TFetchDeadlines *deadlines,
                                                     const TBatchPrinting &printing);

// Each URL as every agent at once, on fresh clients. agents and settings
// are not owned and outlive the fetcher.
std::unique_ptr<TBatchFetcher> MakeCompareBatchFetcher(const TCliOptions &options,
                                                       const std::vector<TAgentEntry> &agents,
                                                       const TCompareSettings &settings,
                                                       const TBatchPrinting &printing);
