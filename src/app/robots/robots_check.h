#pragma once
// What robots.txt says about one URL for one agent, and the forms it is
// printed in: the "robots:" line and the JSON object.

#include "app/fetch/client_setup.h"
#include "app/robots/robots_fetch.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TRobotsCache;

struct TRobotsCheck {
    std::optional<std::string> Token; // the product token matched; none: only "*" applies
    bool Allowed = true;
    int Line = 0;     // 1-based line of the deciding rule; 0 when no rule decided
    std::string Rule; // that rule as written; empty when none
    // The file's final status, when an answer came.
    std::optional<int32_t> Status;
    // Why the file could not be fetched, when it could not.
    std::optional<std::string> Error;
    // The file as fetched (shared with the cache); agents whose documents
    // differ were answered different files.
    std::shared_ptr<const TRobotsDocument> Document;
};

// The check of url for token against document: RFC 9309 2.3.1's status
// rules first, then the file's rules.
TRobotsCheck CheckRobots(std::shared_ptr<const TRobotsDocument> document,
                         const std::optional<std::string> &token, const std::string &url);
// The same with the document taken from cache, fetched with settings.
TRobotsCheck CheckRobots(TRobotsCache &cache, const TClientSettings &settings,
                         const std::optional<std::string> &token, const std::string &url);

// Whose rules an agent obeys: override when given, else its catalogue
// column (column "" says it has none), else the token its User-Agent text
// names (RobotsTokenFor); none means only the "*" group applies.
std::optional<std::string> RobotsTokenOfAgent(const std::optional<std::string> &column,
                                              std::string_view text, const std::string &override);

// Whether two checks were answered the same file (status and body).
bool SameRobotsFile(const TRobotsCheck &a, const TRobotsCheck &b);

// "allowed" or "disallowed".
std::string RobotsVerdictText(const TRobotsCheck &check);
// Why the verdict, or "" when nothing in particular decided it:
// "line N: <rule>", "robots.txt answered 404", "robots.txt could not be
// fetched: <reason>".
std::string RobotsReason(const TRobotsCheck &check);
// "robots: allowed", with " (<reason>)" when there is one.
std::string RobotsLine(const TRobotsCheck &check);
// {"token", "verdict", "line", "rule", "status", "error"}; absent values null.
nlohmann::json RobotsJson(const TRobotsCheck &check);
