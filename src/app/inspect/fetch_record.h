#pragma once
// What one fetch found out, as a record that both the inspecting fetch and
// the agent comparison fill, and its JSON form: the field names are the
// ones the JSON output promises, and every writer of that output uses this.

#include "page/page_facts.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TIdHeaderList;

// A header line split at its first colon: name as sent, value without the
// blanks around it.
using THeaderPair = std::pair<std::string, std::string>;

// One redirect answer that was followed.
struct TRedirectHop {
    std::string Url;        // the address that gave the redirect
    int32_t Status = 0;     // its status code
    std::string StatusLine; // as received
    std::string Location;   // the "Location" value as received
};

// Points of one fetch in milliseconds from its start, on a monotonic clock.
// Resolve and connect belong to the last connection the fetch opened; they
// are empty when it opened none (a kept connection served it all).
struct TFetchTiming {
    std::optional<double> ResolveMs; // the address is known
    std::optional<double> ConnectMs; // the connection is open
    std::optional<double> TlsMs;     // the secure transport finished its handshake
    std::optional<double> TtfbMs;    // the final answer's status line arrived
    double TotalMs = 0;              // the fetch ended
    bool Reused = false;             // only a kept connection served the fetch
};

struct TFetchRecord {
    std::string Url;
    std::string UserAgent;
    std::optional<int32_t> Status;         // none when no answer was judged
    std::optional<std::string> StatusLine; // of the final answer
    std::optional<std::string> Location;   // of the final answer, as received
    std::vector<THeaderPair> Headers;      // of the final answer, in order
    // As received: after the transfer coding, before the content codings.
    int64_t BodyBytes = 0;
    std::optional<std::string> ContentEncoding; // of the final answer, as received
    // The body's bytes once its codings were undone; none when a coding is
    // not one this system undoes (the body is then hashed as received) or
    // when decoding failed.
    std::optional<int64_t> DecodedBytes;
    // The names of the content codings undone ("gzip", "deflate", "br",
    // "zstd"), in the order undone: the last one listed first. Empty when
    // the body was not decoded.
    std::vector<std::string> Decoded;
    // Hex, of the body as decoded (what a comparison compares); none when no
    // body was read or its decoding failed.
    std::optional<std::string> BodySha256;
    // The failure's text, when it failed. A body that could not be decoded
    // fails the fetch, but its answer's status and header lines are kept.
    std::optional<std::string> Error;
    std::vector<TRedirectHop> Redirects; // in the order followed
    std::vector<std::string> Request;    // every request head line as sent (masked)
    TFetchTiming Timing;
    // The page facts of the final answer when they were asked for; IsHtml
    // false for an answer that is no HTML.
    std::optional<TPageFacts> Facts;
    // With Facts: the robots token they were read for ("" for none), and
    // the robots directives the same answer holds for other tokens asked for.
    std::string RobotsToken;
    std::map<std::string, std::vector<std::string>> RobotsByToken;
};

// The header lines of an answer as pairs, each value as received but for
// the spaces and TABs around it (RFC 9110 5.5). A continuation line
// (starting with a blank) is joined to the value before it with one space.
std::vector<THeaderPair> HeaderPairs(const TIdHeaderList &block);
// The value of the first pair of that name (letter case aside); none when
// there is none.
std::optional<std::string> PairValue(const std::vector<THeaderPair> &pairs, std::string_view name);

// The JSON object of a record: url, user_agent, status, status_line,
// location, headers, content_encoding, body_bytes, decoded_bytes, decoded
// (an array of the codings undone, null when none), body_sha256, error,
// redirects, request, timing, and facts when the record has them.
nlohmann::json FetchRecordJson(const TFetchRecord &record);
// The timing object alone: resolve_ms, connect_ms, tls_ms, ttfb_ms,
// total_ms, reused.
nlohmann::json FetchTimingJson(const TFetchTiming &timing);
// The facts object: charset, title, description, h1, robots, canonical,
// hreflang (an object of lang to URL), links, nofollow_links, words,
// truncated; null for an answer that is no HTML.
nlohmann::json PageFactsJson(const TPageFacts &facts);
// One JSON value as one line of text, for output of one object per line.
std::string JsonLine(const nlohmann::json &value);
