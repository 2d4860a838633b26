/*
 * Turns a fetched robots.txt into a verdict for one URL and words that verdict for text and JSON.
 * CheckRobots goes by how the fetch ended and matches rules only when the policy asks for the
 * body; the overload with a cache gets the document and hands over to it. The token is settled
 * beforehand, as RobotsTokenOfAgent does. The printing functions read only the finished
 * TRobotsCheck.
 */
#include "app/robots/robots_check.h"

#include "app/robots/robots_cache.h"
#include "robots/robots_path.h"
#include "robots/robots_token.h"

#include <nlohmann/json.hpp>

TRobotsCheck CheckRobots(std::shared_ptr<const TRobotsDocument> document,
                         const std::optional<std::string> &token, const std::string &url) {
    TRobotsCheck check;
    check.Token = token;
    // After a failed fetch Status stays empty, which the JSON prints as null.
    if (document->Outcome.End != rfFailed)
        check.Status = document->Outcome.StatusCode;
    check.Error = document->Error;
    check.TooManyRedirects = document->Outcome.End == rfTooManyRedirects;
    switch (RobotsPolicyFor(document->Outcome)) {
    case rpAllowAll:
        check.Allowed = true;
        break;
    case rpDisallowAll:
        check.Allowed = false;
        break;
    case rpParseBody: {
        const std::string path = RobotsPathOf(url);
        std::string scratch;
        const TRobotsVerdict verdict =
            MatchRobots(document->File, token.value_or(""), NormalizeRobotsPath(path, scratch));
        check.Allowed = verdict.Allowed;
        check.Line = verdict.Line;
        check.Rule = verdict.Rule;
        check.Truncated = document->File.Truncated();
        break;
    }
    }
    // Moved last, because the steps above still read the document.
    check.Document = std::move(document);
    return check;
}

TRobotsCheck CheckRobots(TRobotsCache &cache, const TClientSettings &settings,
                         const std::optional<std::string> &token, const std::string &url) {
    return CheckRobots(cache.DocumentFor(url, settings), token, url);
}

std::optional<std::string> RobotsTokenOfAgent(const std::optional<std::string> &column,
                                              std::string_view text, const std::string &override) {
    if (!override.empty())
        return override;
    // A column holding "" ends the search with no token, even when the text names a crawler; only
    // a missing column lets the text decide.
    if (column)
        return column->empty() ? std::nullopt : column;
    return RobotsTokenFor(text);
}

bool SameRobotsFile(const TRobotsCheck &a, const TRobotsCheck &b) {
    // Checks that share a cached document need no comparison of bodies; two checks without a
    // document also count as the same.
    if (a.Document == b.Document)
        return true;
    if (!a.Document || !b.Document)
        return false;
    // Error is not compared: two failed fetches without status or body count as the same file,
    // whatever their messages.
    return a.Status == b.Status && a.Document->Body == b.Document->Body;
}

std::string RobotsVerdictText(const TRobotsCheck &check) {
    return check.Allowed ? "allowed" : "disallowed";
}

std::string RobotsReason(const TRobotsCheck &check) {
    if (check.Error)
        return "robots.txt could not be fetched: " + *check.Error;
    // The last answer's status would read as the file's own state, which no
    // answer gave.
    if (check.TooManyRedirects)
        return "robots.txt: more than " + std::to_string(kRobotsMaxRedirects) + " redirects";
    std::string reason;
    if (check.Line > 0)
        reason = "line " + std::to_string(check.Line) + ": " + check.Rule;
    else if (check.Status && (*check.Status < 200 || *check.Status > 299))
        reason = "robots.txt answered " + std::to_string(*check.Status);
    // A verdict from a cut file may be wrong, so it never goes unsaid.
    if (check.Truncated)
        reason.append(reason.empty() ? "" : "; ").append(kRobotsCutNote);
    return reason;
}

std::string RobotsLine(const TRobotsCheck &check) {
    const std::string reason = RobotsReason(check);
    return "robots: " + RobotsVerdictText(check) + (reason.empty() ? "" : " (" + reason + ")");
}

nlohmann::json RobotsJson(const TRobotsCheck &check) {
    // Tests the optional, not its content, so an empty string inside it prints as "" and not as
    // null.
    const auto orNull = [](const auto &value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    return {{"token", orNull(check.Token)},
            {"verdict", RobotsVerdictText(check)},
            {"line", check.Line > 0 ? nlohmann::json(check.Line) : nlohmann::json(nullptr)},
            {"rule", check.Line > 0 ? nlohmann::json(check.Rule) : nlohmann::json(nullptr)},
            {"status", orNull(check.Status)},
            {"error", orNull(check.Error)},
            {"truncated", check.Truncated}};
}
