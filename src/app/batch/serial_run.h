#pragma once
// A run of URLs one after another on one fetcher, on the calling thread: the
// driver of a run without -j and the options of politeness. The fetcher and
// the output of each URL are the parallel run's; only the driving differs.
// A URL goes to the fetcher as given, so its one client resolves it against
// its own current address (redirects followed on the way move it), as one
// window session does.

#include "app/batch/batch_run.h"
#include "app/batch/url_source.h"

#include <string>

struct TSerialSettings {
    std::string Prologue;     // written before the first result
    bool TextGroups = true;   // as in TBatchSettings
    bool OutTerminal = false; // standard output is a terminal: nothing waits in a buffer
    // The fetcher writes lines on standard error while it fetches (status
    // texts, request heads): what came before on standard output goes out
    // first, and on a terminal the URL's heading too, so the lines follow it.
    bool ErrDuringFetch = false;
    int OutFd = 1;
    int ErrFd = 2;
};

// Runs every URL of source in order; each URL's output goes out once its
// fetch has ended. The run stops at the first output that cannot be
// written. makeFetcher is called once.
TBatchSummary RunSerial(TUrlSource &source, const TSerialSettings &settings,
                        const TMakeFetcher &makeFetcher);
