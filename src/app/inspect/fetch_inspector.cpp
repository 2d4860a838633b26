#include "app/inspect/fetch_inspector.h"

#include "app/fetch/body_prefix_stream.h"
#include "app/fetch/counting_stream.h"
#include "app/fetch/hashing_stream.h"
#include "app/inspect/facts_memo.h"
#include "app/inspect/redirect_address.h"
#include "app/inspect/request_masking.h"
#include "coding/content_coding.h"
#include "core/text.h"
#include "http/http_client.h"

#include <chrono>
#include <cstdio>
#include <set>

namespace {

using TClock = std::chrono::steady_clock;

double Millis(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What the facts of the final answer are read from: the start of its body.
TPageInput FactsInput(const TFetchRecord &record, std::string_view body,
                      const std::string &address) {
    TPageInput input;
    input.Body = body;
    // The size of what body is the start of: the decoded body, so that a
    // small coded body that decodes past what the facts read is known cut.
    // A body left coded was read as received.
    input.BodySize = static_cast<uint64_t>(record.DecodedBytes.value_or(record.BodyBytes));
    for (const THeaderPair &line : record.Headers)
        if (input.ContentType.empty() && SameText(line.first, "content-type"))
            input.ContentType = line.second;
    input.Url = address;
    input.Headers = record.Headers;
    return input;
}

// The record's facts for token, and the directives for the other tokens
// asked for (another crawler's meta element can only be read from the page
// itself, which is not kept past the reading); one parse of the page, or
// none when an answer of the same bytes was read already.
void ReadFacts(TFetchRecord &record, std::string_view body, const std::string &address,
               const std::string &token, const std::vector<std::string> &others, TFactsMemo *memo) {
    TPageInput input = FactsInput(record, body, address);
    record.RobotsToken = token;
    if (memo != nullptr && record.BodySha256 && memo->Covers(token, others)) {
        const std::shared_ptr<const TPageReading> reading = memo->Read(input, *record.BodySha256);
        record.Facts = reading->Facts;
        record.Facts->Robots = memo->RobotsFor(*reading, token);
        if (record.Facts->IsHtml)
            for (const std::string &other : others)
                if (other != token)
                    record.RobotsByToken.emplace(other, memo->RobotsFor(*reading, other));
        return;
    }
    input.RobotsToken = token;
    input.OtherRobotsTokens = others;
    TPageReading reading = ReadPage(input);
    record.Facts = std::move(reading.Facts);
    if (record.Facts->IsHtml)
        for (size_t i = 0; i < others.size(); ++i)
            if (others[i] != token)
                record.RobotsByToken.emplace(others[i], std::move(reading.OtherRobots[i]));
}

} // namespace

struct TFetchInspector::TState {
    TIdHTTP *Http = nullptr; // not owned
    // The running fetch.
    bool Following = false;
    bool ShowSecrets = false;
    // The inspector's OnRequestShown; not owned, set only during a fetch.
    const std::function<void(const std::vector<std::string> &)> *Shown = nullptr;
    TClock::time_point Start;
    std::set<std::string> Visited;
    std::vector<TRedirectHop> Hops;
    std::vector<std::vector<std::string>> Heads;
    std::string LoopAddress;

    std::optional<double> Since(const std::optional<TIdTimePoint> &point) const {
        if (!point)
            return std::nullopt;
        return Millis(Start, *point);
    }

    void RequestHead(const std::vector<std::string> &lines) {
        std::vector<std::string> shown;
        for (const std::string &line : lines)
            shown.push_back(ShowSecrets ? line : MaskedHeadLine(line));
        if (Shown != nullptr && *Shown)
            (*Shown)(shown);
        Heads.push_back(std::move(shown));
    }

    void Redirect(std::string &dest, int32_t count, bool &handled) {
        if (!Following)
            return;
        TIdHTTPResponse &reply = Http->Reply();
        const std::string here = AddressText(Http->CurrentUri());
        Visited.insert(here);
        // Past the limit the client would hand the redirect back as the
        // answer; it is shown as refused instead, as with following off.
        if (count >= Http->RedirectMaximum) {
            handled = false;
            return;
        }
        const std::string next = RedirectAddress(Http->CurrentUri(), dest);
        if (Visited.count(next) > 0) {
            handled = false;
            LoopAddress = next;
            return;
        }
        // The Location as received: the client's own copy has lost the
        // control bytes around it.
        if (handled)
            Hops.push_back(
                {here, reply.StatusCode, reply.StatusLine,
                 PairValue(HeaderPairs(reply.HeaderBlock()), "Location").value_or(reply.Location)});
    }
};

TFetchInspector::TFetchInspector(TIdHTTP &http) : FHttp(http), FState(std::make_shared<TState>()) {
    FState->Http = &http;
    std::weak_ptr<TState> weak = FState;
    http.OnRequestHead = [weak](TObject *, const std::vector<std::string> &lines) {
        if (auto state = weak.lock())
            state->RequestHead(lines);
    };
    http.OnRedirect = [weak](TObject *, std::string &dest, int32_t &count, bool &handled,
                             TIdHTTPMethod &) {
        if (auto state = weak.lock())
            state->Redirect(dest, count, handled);
    };
}

TFetchInspector::~TFetchInspector() {
    FHttp.OnRequestHead = nullptr;
    FHttp.OnRedirect = nullptr;
}

TInspectedFetch TFetchInspector::Fetch(const std::string &url, const std::string &agent,
                                       const TInspectOptions &options) {
    TState &state = *FState;
    state.Following = options.Follow;
    state.ShowSecrets = options.ShowSecrets;
    state.Visited.clear();
    state.Hops.clear();
    state.Heads.clear();
    state.LoopAddress.clear();

    const bool handleRedirects = FHttp.HandleRedirects;
    const int32_t redirectMaximum = FHttp.RedirectMaximum;
    if (options.Follow) {
        FHttp.HandleRedirects = true;
        // The client follows while the passes so far are below the maximum:
        // one more than the redirects to follow.
        FHttp.RedirectMaximum = options.MaxRedirects + 1;
        // A chain refused earlier leaves its count behind; each fetch is a
        // chain of its own.
        FHttp.RedirectsTaken = 0;
    }

    TInspectedFetch fetch;
    TFetchEnd end;
    std::unique_ptr<TStream> body;
    THashingStream *hashing = nullptr;
    if (options.HashBody) {
        auto sink = std::make_unique<THashingStream>();
        hashing = sink.get();
        body = std::move(sink);
    } else {
        body = std::make_unique<TCountingStream>();
    }
    // Beside the hash (or the count), so the facts read the same bytes.
    TBodyPrefixStream *prefix = nullptr;
    if (options.Facts) {
        auto sink = std::make_unique<TBodyPrefixStream>(std::move(body), kMaxFactsBodyBytes);
        prefix = sink.get();
        body = std::move(sink);
    }
    // A body that is hashed or read for its facts is the page an agent
    // reads, and browsers and crawlers undo a coding they did not ask for:
    // two agents' answers of one page then compare as one page.
    const TReplyDecoding decoding = options.HashBody || options.Facts ? rdAlways : rdAsAsked;
    state.Shown = &OnRequestShown;
    state.Start = TClock::now();
    try {
        fetch.Result = GetHTMLInto(FHttp, url, agent, *body, end, decoding);
    } catch (...) {
        state.Shown = nullptr;
        FHttp.HandleRedirects = handleRedirects;
        FHttp.RedirectMaximum = redirectMaximum;
        throw;
    }
    const double total = Millis(state.Start, TClock::now());
    state.Shown = nullptr;
    FHttp.HandleRedirects = handleRedirects;
    FHttp.RedirectMaximum = redirectMaximum;

    TFetchRecord &record = fetch.Record;
    record.Url = url;
    record.UserAgent = agent;
    if (end.Answered) {
        TIdHTTPResponse &reply = FHttp.Reply();
        record.Status = end.RefusedCode ? *end.RefusedCode : reply.StatusCode;
        record.StatusLine = reply.StatusLine;
        record.Headers = HeaderPairs(reply.HeaderBlock());
        if (std::optional<std::string> location = PairValue(record.Headers, "Location");
            location && !location->empty())
            record.Location = std::move(location);
        // A refused answer's body came through the same decoding into the
        // same sinks as an accepted one's.
        record.BodyBytes = fetch.Result.BodyBytes;
        record.DecodedBytes = fetch.Result.DecodedBytes;
        if (!fetch.Result.ContentEncoding.empty())
            record.ContentEncoding = fetch.Result.ContentEncoding;
        for (TIdContentCoding coding : fetch.Result.Decoded)
            record.Decoded.emplace_back(ContentCodingName(coding));
    }
    if (end.Failure) {
        // A body that could not be decoded is no page: neither hashed nor
        // read, though its answer's head is kept above.
        record.Error = end.Failure;
    } else {
        if (hashing != nullptr)
            record.BodySha256 = hashing->HexDigest();
        if (prefix != nullptr && options.KeepFactsInput) {
            TKeptFacts &kept = fetch.KeptFacts.emplace();
            kept.Body = std::make_shared<const std::string>(prefix->TakePrefix());
            kept.Address = AddressText(FHttp.CurrentUri());
            kept.RobotsToken = options.RobotsToken;
            kept.OtherRobotsTokens = options.OtherRobotsTokens;
            kept.Memo = options.FactsMemo;
            // Without the hash, bodies of the same start cannot be told apart.
            if (record.BodySha256)
                kept.Key =
                    FactsKey(FactsInput(record, *kept.Body, kept.Address), *record.BodySha256);
        } else if (prefix != nullptr) {
            ReadFacts(record, prefix->Prefix(), AddressText(FHttp.CurrentUri()),
                      options.RobotsToken, options.OtherRobotsTokens, options.FactsMemo);
        }
    }
    record.Redirects = state.Hops;
    for (const std::vector<std::string> &head : state.Heads) {
        record.Request.insert(record.Request.end(), head.begin(), head.end());
        // As on the wire, an empty line ends each head.
        record.Request.emplace_back();
    }
    // The points of the last connection the fetch opened: after a
    // redirect to another host, that host's.
    const TIdRequestTiming &points = FHttp.Timing();
    TFetchTiming &timing = record.Timing;
    // A fetch that went out only on a kept connection has no opening of
    // its own to show.
    timing.Reused = !points.Connect.ResolveStart && !state.Heads.empty();
    timing.ResolveMs = state.Since(points.Connect.ResolveEnd);
    timing.ConnectMs = state.Since(points.Connect.ConnectEnd);
    timing.TlsMs = state.Since(points.Connect.TLSEnd);
    timing.TtfbMs = state.Since(points.FirstByte);
    timing.TotalMs = total;
    fetch.RequestHeads = std::move(state.Heads);
    fetch.LoopAddress = state.LoopAddress;
    return fetch;
}

void ReadKeptFacts(TFetchRecord &record, const TKeptFacts &kept) {
    ReadFacts(record, *kept.Body, kept.Address, kept.RobotsToken, kept.OtherRobotsTokens,
              kept.Memo);
}

std::vector<std::string> InspectedLines(const TInspectedFetch &fetch) {
    std::vector<std::string> lines;
    for (const TRedirectHop &hop : fetch.Record.Redirects) {
        AddTextAreaEntry(lines, hop.StatusLine);
        AddTextAreaEntry(lines, "Location: " + hop.Location);
    }
    lines.insert(lines.end(), fetch.Result.Lines.begin(), fetch.Result.Lines.end());
    return lines;
}

std::string TimingLine(const TFetchTiming &timing) {
    std::string line = "timing:";
    auto part = [&line](const char *name, double ms) {
        char number[32];
        std::snprintf(number, sizeof number, "%.1f", ms);
        line += line.size() > 7 ? ", " : " ";
        line += std::string(name) + " " + number + " ms";
    };
    if (timing.Reused)
        line += " connection reused";
    if (timing.ResolveMs)
        part("resolve", *timing.ResolveMs);
    if (timing.ConnectMs)
        part("connect", *timing.ConnectMs);
    if (timing.TlsMs)
        part("tls", *timing.TlsMs);
    if (timing.TtfbMs)
        part("first byte", *timing.TtfbMs);
    part("total", timing.TotalMs);
    return line;
}
