#include "app/inspect/fetch_inspector.h"

#include "app/fetch/counting_stream.h"
#include "app/fetch/hashing_stream.h"
#include "app/inspect/redirect_address.h"
#include "app/inspect/request_masking.h"
#include "core/text.h"
#include "http/http_client.h"
#include "sockets/ssl_io_handler_socket.h"

#include <chrono>
#include <cstdio>
#include <set>

namespace {

// The fixed start of a status text with placeholders.
std::string_view FixedStart(const char *format) {
    const std::string_view text(format);
    return text.substr(0, text.find('%'));
}

using TClock = std::chrono::steady_clock;

double Millis(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

struct TFetchInspector::TState {
    TIdHTTP *Http = nullptr; // not owned
    TIdStatusEvent PreviousStatus;
    // The running fetch.
    bool Following = false;
    bool ShowSecrets = false;
    // The inspector's OnRequestShown; not owned, set only during a fetch.
    const std::function<void(const std::vector<std::string> &)> *Shown = nullptr;
    TClock::time_point Start;
    std::optional<double> Resolve, Connect, Tls, FirstByte;
    bool Opened = false; // the fetch opened a connection of its own
    std::set<std::string> Visited;
    std::vector<TRedirectHop> Hops;
    std::vector<std::vector<std::string>> Heads;
    std::string LoopAddress;

    double Now() const { return Millis(Start, TClock::now()); }

    void Status(TIdStatus status, const std::string &text) {
        // Connecting is reported once the address is known; connected once
        // the connection is open. The secure transport reports the start of
        // its handshake (the socket is connected then) and its end, both
        // before the connection counts as open.
        if (status == hsConnecting) {
            Resolve = Now();
            Connect.reset();
            Tls.reset();
            Opened = true;
        } else if (status == hsConnected) {
            if (!Tls)
                Connect = Now();
        } else if (status == hsStatusText && text.starts_with(FixedStart(RSTLSHandshakeStart))) {
            Connect = Now();
        } else if (status == hsStatusText && text.starts_with(FixedStart(RSTLSSecureConnection))) {
            Tls = Now();
        }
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
    FState->PreviousStatus = http.OnStatus;
    std::weak_ptr<TState> weak = FState;
    http.OnStatus = [weak](TObject *sender, TIdStatus status, const std::string &text) {
        if (auto state = weak.lock()) {
            state->Status(status, text);
            if (state->PreviousStatus)
                state->PreviousStatus(sender, status, text);
        }
    };
    http.OnRequestHead = [weak](TObject *, const std::vector<std::string> &lines) {
        if (auto state = weak.lock())
            state->RequestHead(lines);
    };
    http.OnResponseStart = [weak](TObject *) {
        if (auto state = weak.lock())
            state->FirstByte = state->Now();
    };
    http.OnRedirect = [weak](TObject *, std::string &dest, int32_t &count, bool &handled,
                             TIdHTTPMethod &) {
        if (auto state = weak.lock())
            state->Redirect(dest, count, handled);
    };
}

TFetchInspector::~TFetchInspector() {
    FHttp.OnStatus = FState->PreviousStatus;
    FHttp.OnRequestHead = nullptr;
    FHttp.OnResponseStart = nullptr;
    FHttp.OnRedirect = nullptr;
}

TInspectedFetch TFetchInspector::Fetch(const std::string &url, const std::string &agent,
                                       const TInspectOptions &options) {
    TState &state = *FState;
    state.Following = options.Follow;
    state.ShowSecrets = options.ShowSecrets;
    state.Resolve.reset();
    state.Connect.reset();
    state.Tls.reset();
    state.FirstByte.reset();
    state.Opened = false;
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
    state.Shown = &OnRequestShown;
    state.Start = TClock::now();
    try {
        fetch.Result = GetHTMLInto(FHttp, url, agent, *body, end);
    } catch (...) {
        state.Shown = nullptr;
        FHttp.HandleRedirects = handleRedirects;
        FHttp.RedirectMaximum = redirectMaximum;
        throw;
    }
    const double total = state.Now();
    state.Shown = nullptr;
    FHttp.HandleRedirects = handleRedirects;
    FHttp.RedirectMaximum = redirectMaximum;

    TFetchRecord &record = fetch.Record;
    record.Url = url;
    record.UserAgent = agent;
    if (!end.Failure) {
        TIdHTTPResponse &reply = FHttp.Reply();
        record.Status = end.RefusedCode ? *end.RefusedCode : reply.StatusCode;
        record.StatusLine = reply.StatusLine;
        record.Headers = HeaderPairs(reply.HeaderBlock());
        if (std::optional<std::string> location = PairValue(record.Headers, "Location");
            location && !location->empty())
            record.Location = std::move(location);
        if (end.RefusedCode) {
            // The refused answer's body is what the server said; it is
            // counted and hashed the same way.
            record.BodyBytes = static_cast<int64_t>(end.RefusedBody.size());
            if (hashing != nullptr) {
                hashing->SetPosition(0);
                hashing->SetSize(0);
                hashing->WriteBuffer(end.RefusedBody.data(), record.BodyBytes);
            }
        } else {
            record.BodyBytes = fetch.Result.BodyBytes;
        }
        if (hashing != nullptr)
            record.BodySha256 = hashing->HexDigest();
    } else {
        record.Error = end.Failure;
    }
    record.Redirects = state.Hops;
    for (const std::vector<std::string> &head : state.Heads) {
        record.Request.insert(record.Request.end(), head.begin(), head.end());
        // As on the wire, an empty line ends each head.
        record.Request.emplace_back();
    }
    TFetchTiming &timing = record.Timing;
    // A fetch that went out only on a kept connection has no opening of
    // its own to show.
    timing.Reused = !state.Opened && !state.Heads.empty();
    timing.ResolveMs = state.Resolve;
    timing.ConnectMs = state.Connect;
    timing.TlsMs = state.Tls;
    timing.TtfbMs = state.FirstByte;
    timing.TotalMs = total;
    fetch.RequestHeads = std::move(state.Heads);
    fetch.LoopAddress = state.LoopAddress;
    return fetch;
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
