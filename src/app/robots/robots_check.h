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
    // The agent's product token, as checked; none when the agent has none (a
    // browser, a tool), so that only "*" speaks to it. A crawler keeps its
    // token when the file does not name it and "*" decides for it too.
    std::optional<std::string> Token;
    bool Allowed = true;
    int Line = 0;     // 1-based line of the deciding rule; 0 when no rule decided
    std::string Rule; // that rule as written; empty when none
    // The file's final status, when an answer came.
    std::optional<int32_t> Status;
    // Why the file could not be fetched, when it could not.
    std::optional<std::string> Error;
    // Still redirected after kRobotsMaxRedirects: no file (Status is the
    // last redirect's).
    bool TooManyRedirects = false;
    // The file went on past the kRobotsMaxFileSize bytes read: a rule after
    // them was not seen.
    bool Truncated = false;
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
// What is said of a Truncated file wherever its verdict is shown.
inline constexpr std::string_view kRobotsCutNote = "robots.txt cut at 500 KiB";
static_assert(kRobotsMaxFileSize == 500 * 1024, "kRobotsCutNote names the limit");
// Why the verdict, or "" when nothing in particular decided it:
// "line N: <rule>", "robots.txt answered 404", "robots.txt: more than 5
// redirects", "robots.txt could not be fetched: <reason>"; for a Truncated
// file followed by "; " and kRobotsCutNote, or that note alone.
std::string RobotsReason(const TRobotsCheck &check);
// "robots: allowed", with " (<reason>)" when there is one.
std::string RobotsLine(const TRobotsCheck &check);
// {"token", "verdict", "line", "rule", "status", "error", "truncated"};
// absent values null, "truncated" always true or false.
nlohmann::json RobotsJson(const TRobotsCheck &check);
