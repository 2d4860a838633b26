/*
 * Turns an answer's header block into name and value pairs, and a filled fetch record into JSON.
 * FetchRecordJson builds the outer object and hands the nested ones to FetchTimingJson and, when
 * the record has facts, PageFactsJson. An optional value that is not set is written as null, so
 * its key stays; "facts" is the exception and is left out. JsonLine comes last and makes the text,
 * and it is there that bytes which are not UTF-8 are handled. No state is kept between calls.
 */
#include "app/inspect/fetch_record.h"

#include "core/text.h"
#include "message/header_list.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

template <typename T> nlohmann::json OrNull(const std::optional<T> &value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Milliseconds to the microsecond: finer digits are clock noise.
double Rounded(double ms) {
    // 12.34567 becomes 12345.67, rounds to 12346 and comes back as 12.346.
    return std::round(ms * 1000) / 1000;
}

nlohmann::json Millis(const std::optional<double> &ms) {
    return ms ? nlohmann::json(Rounded(*ms)) : nlohmann::json(nullptr);
}

nlohmann::json Pairs(const std::vector<THeaderPair> &pairs) {
    // An array of two-element arrays, not an object: a name sent twice keeps both its values, and
    // the order of the lines is kept.
    nlohmann::json list = nlohmann::json::array();
    for (const THeaderPair &pair : pairs)
        list.push_back(
            nlohmann::json::array({nlohmann::json(pair.first), nlohmann::json(pair.second)}));
    return list;
}

} // namespace

std::vector<THeaderPair> HeaderPairs(const TIdHeaderList &block) {
    std::vector<THeaderPair> pairs;
    for (int i = 0; i < block.Count(); ++i) {
        const std::string &line = block.Strings(i);
        if (line.empty())
            continue;
        // A continuation line belongs to the value before it, which the
        // header list unfolds by the same rule the framing reads it by.
        if ((line[0] == ' ' || line[0] == '\t') && !pairs.empty())
            continue;
        // A first line that starts with a blank has no value to join and is read here like any
        // other. The split is at the first colon, so "Host: a:80" gives the name "Host".
        // FieldValueAt takes the index in the block, which runs ahead of the index in pairs once a
        // line was skipped.
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            pairs.emplace_back(line, "");
        else
            pairs.emplace_back(line.substr(0, colon), block.FieldValueAt(i));
    }
    return pairs;
}

// A header sent with an empty value gives an empty string, not nullopt, so a caller can tell it
// from one that was not sent.
std::optional<std::string> PairValue(const std::vector<THeaderPair> &pairs, std::string_view name) {
    for (const THeaderPair &pair : pairs)
        if (SameText(pair.first, name))
            return pair.second;
    return std::nullopt;
}

nlohmann::json FetchTimingJson(const TFetchTiming &timing) {
    return {{"resolve_ms", Millis(timing.ResolveMs)}, {"connect_ms", Millis(timing.ConnectMs)},
            {"tls_ms", Millis(timing.TlsMs)},         {"ttfb_ms", Millis(timing.TtfbMs)},
            {"total_ms", Rounded(timing.TotalMs)},    {"reused", timing.Reused}};
}

nlohmann::json FetchRecordJson(const TFetchRecord &record) {
    // Made an array at once, since a default json value is null: a fetch without redirects then
    // writes [] and not null.
    nlohmann::json redirects = nlohmann::json::array();
    for (const TRedirectHop &hop : record.Redirects)
        redirects.push_back({{"url", nlohmann::json(hop.Url)},
                             {"status", hop.Status},
                             {"status_line", nlohmann::json(hop.StatusLine)},
                             {"location", nlohmann::json(hop.Location)}});
    nlohmann::json request = nlohmann::json::array();
    for (const std::string &line : record.Request)
        request.push_back(nlohmann::json(line));
    nlohmann::json json = {{"url", nlohmann::json(record.Url)},
                           {"user_agent", nlohmann::json(record.UserAgent)},
                           {"status", OrNull(record.Status)},
                           {"status_line", OrNull(record.StatusLine)},
                           {"location", OrNull(record.Location)},
                           {"headers", Pairs(record.Headers)},
                           {"content_encoding", OrNull(record.ContentEncoding)},
                           {"body_bytes", record.BodyBytes},
                           {"decoded_bytes", OrNull(record.DecodedBytes)},
                           {"decoded", record.Decoded.empty() ? nlohmann::json(nullptr)
                                                              : nlohmann::json(record.Decoded)},
                           {"body_sha256", OrNull(record.BodySha256)},
                           {"error", OrNull(record.Error)},
                           {"redirects", redirects},
                           {"request", request},
                           {"timing", FetchTimingJson(record.Timing)}};
    // Three outcomes for a reader: no key when the record has no facts, null when the answer is
    // not HTML, otherwise the object.
    if (record.Facts)
        json["facts"] = PageFactsJson(*record.Facts);
    return json;
}

nlohmann::json PageFactsJson(const TPageFacts &facts) {
    if (!facts.IsHtml)
        return nullptr;
    // Starts as an object so that a page without alternates gives {}. A language listed twice
    // keeps the last URL, as the later assignment replaces the earlier.
    nlohmann::json hreflang = nlohmann::json::object();
    for (const THreflang &alternate : facts.Hreflang)
        hreflang[alternate.Lang] = alternate.Url;
    nlohmann::json refresh = nullptr;
    if (facts.Refresh)
        refresh = {{"delay", facts.Refresh->Delay},
                   {"url", facts.Refresh->Url.empty() ? nlohmann::json(nullptr)
                                                      : nlohmann::json(facts.Refresh->Url)}};
    const auto optional = [](const std::string &text) {
        return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
    };
    return {{"charset", facts.Charset},
            {"title", facts.Title},
            {"description", facts.Description},
            {"h1", facts.H1},
            {"robots", facts.Robots},
            {"canonical",
             facts.Canonical.empty() ? nlohmann::json(nullptr) : nlohmann::json(facts.Canonical)},
            {"hreflang", hreflang},
            {"refresh", refresh},
            {"og_title", optional(facts.OgTitle)},
            {"og_description", optional(facts.OgDescription)},
            {"og_image", optional(facts.OgImage)},
            {"og_url", optional(facts.OgUrl)},
            {"twitter_card", optional(facts.TwitterCard)},
            {"twitter_title", optional(facts.TwitterTitle)},
            {"links", facts.Links},
            {"nofollow_links", facts.NofollowLinks},
            {"words", facts.Words},
            {"truncated", facts.Truncated}};
}

// An indent of -1 puts no line breaks between elements, and those inside strings are escaped, so
// the text is one line; the caller adds the ending newline. With the default strict handler, dump
// would throw on bytes that are not UTF-8.
std::string JsonLine(const nlohmann::json &value) {
    // Server bytes need not be UTF-8 and a JSON text must be: bytes that do
    // not form UTF-8 are replaced, not dropped, so a field keeps its shape.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
