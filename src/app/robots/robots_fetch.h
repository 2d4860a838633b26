#pragma once
// One robots.txt fetched as an agent: on a client of its own, set up like
// the agent's fetches (same User-Agent and request lines), following
// redirects to any host, reading at most the part of the file a crawler
// reads, and bounded by a time limit, so that the file can cost the run
// little and never stop the fetch of the URL it is asked for.

#include "app/fetch/client_setup.h"
#include "app/fetch/fetch_cancel.h"
#include "robots/robots_file.h"
#include "robots/robots_status.h"

#include <optional>
#include <string>
#include <string_view>

// What one fetch of a robots.txt gave.
struct TRobotsDocument {
    TRobotsFetchOutcome Outcome;      // how the fetch ended, for RobotsPolicyFor
    std::optional<std::string> Error; // a failed fetch's message, on one line
    // A 2xx answer's first kRobotsMaxFileSize bytes, and one more when the
    // file goes on (File.Truncated()).
    std::string Body;
    TRobotsFile File; // Body read, when the policy says to
};

// The address of the robots.txt that rules url: its scheme, host and port
// (letter case of scheme and host dropped) with the path "/robots.txt"; ""
// when url names no scheme or host.
std::string RobotsAddressOf(std::string_view url);

// The path and query of url as a request sends them ("/" when it has none),
// fragment dropped: what the rules are matched against.
std::string RobotsPathOf(std::string_view url);

// Fetches address (RobotsAddressOf) with the client set up from settings,
// following up to kRobotsMaxRedirects redirects. settings.TimeLimit bounds
// the whole fetch, redirects included; a cancel (not owned, may be null)
// ends it from another thread. Never throws for the network: every failure
// is the document's Error.
TRobotsDocument FetchRobotsDocument(const std::string &address, const TClientSettings &settings,
                                    TFetchCancel *cancel = nullptr);
