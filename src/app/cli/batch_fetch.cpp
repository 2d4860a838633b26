#include "app/cli/batch_fetch.h"

#include "app/batch/retry_wait.h"
#include "app/cli/terminal_text.h"
#include "app/compare/agent_comparison.h"
#include "app/compare/compare_output.h"
#include "app/fetch/counting_stream.h"
#include "app/fetch/fetch_command.h"
#include "app/fetch/fetch_deadline.h"
#include "app/fetch/fetch_time_limit.h"
#include "app/fetch/secure_transport.h"
#include "app/inspect/fetch_inspector.h"
#include "app/inspect/fetch_record.h"
#include "cookies/cookie_manager.h"
#include "http/http_client.h"
#include "sockets/socket_handle.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace {

const char *const kProgram = "zentrovel-cli";

void AddLine(std::string &out, std::string_view line) {
    out += line;
    out += '\n';
}

void AddGroupHead(std::string &out, const TBatchJob &job, const TBatchPrinting &printing) {
    // The empty line between groups is the run's: it knows which is first
    // to go out.
    if (!printing.Grouped)
        return;
    out += "==> ";
    out += job.Given;
    out += " <==\n";
}

// A JSON line with the URL's place in the list, so lines that come out of
// order (--unordered, or runs on several machines) can be put back.
std::string IndexedJsonLine(nlohmann::json value, const TBatchJob &job) {
    value["index"] = job.Index;
    std::string line = JsonLine(value);
    line += '\n';
    return line;
}

class TFetchBatchFetcher : public TBatchFetcher {
public:
    TFetchBatchFetcher(const TCliOptions &options, TIdCookieManager *cookies,
                       TFetchDeadlines *deadlines, const TBatchPrinting &printing)
        : FOptions(options), FPrinting(printing), FDeadlines(deadlines),
          FHttp(std::make_unique<TIdHTTP>()), FInspection(InspectionOf(options)) {
        TIdHTTP &http = *FHttp;
        ApplyWindowSettings(http);
        for (const auto &[name, value] : options.ExtraHeaders)
            http.Request().CustomHeaders().Add(name + ": " + value);
        if (cookies != nullptr)
            http.SetCookieManager(cookies);
        if (options.ShowStatus || deadlines != nullptr) {
            http.OnStatus = [this, show = options.ShowStatus](TObject *, TIdStatus,
                                                              const std::string &text) {
                // Every status comes at a step of the connection: the moment
                // to hand a newly opened socket to the running fetch's cancel.
                WatchSocket();
                // One write per line: lines of clients at work at once never mix.
                if (show)
                    WriteAll(2, text + "\n");
            };
        }
        if (InspectsFetches(options)) {
            FInspector = std::make_unique<TFetchInspector>(http);
            if (options.ShowRequest) {
                FInspector->OnRequestShown = [](const std::vector<std::string> &head) {
                    std::string text;
                    for (const std::string &line : head)
                        AddLine(text, "> " + line);
                    AddLine(text, ">");
                    WriteAll(2, text);
                };
            }
        } else {
            http.OnResponseStart = [this](TObject *) { FAnswered = true; };
        }
        if (options.Tls) {
            FSecure = UseSecureTransport(http, options.CAFile, options.Insecure);
        }
        http.ConnectTimeout = options.ConnectTimeoutMs;
        // A connect blocks before its socket can be handed to the cancel:
        // it is bounded by the whole limit on its own.
        if (options.MaxTimeMs > 0 &&
            (http.ConnectTimeout == 0 || http.ConnectTimeout > options.MaxTimeMs))
            http.ConnectTimeout = options.MaxTimeMs;
    }

    ~TFetchBatchFetcher() override {
        // The inspector gives the client's handlers back before it goes.
        FInspector.reset();
        FHttp.reset();
    }

    TBatchAttempt Fetch(const TBatchJob &job) override {
        TBatchAttempt attempt;
        TBatchOutput &output = attempt.Output;
        AddGroupHead(output.Out, job, FPrinting);
        // The whole fetch's clock: its sockets are shut down when time is up.
        std::optional<TFetchCancel> cancel;
        std::optional<TFetchCancel::TWatch> watch;
        if (FDeadlines != nullptr) {
            cancel.emplace();
            watch.emplace(*cancel);
            FWatch = &*watch;
            // A connection kept from the last fetch reports no new status.
            WatchSocket();
            FDeadlines->Watch(*cancel, std::chrono::steady_clock::now() +
                                           std::chrono::milliseconds(FOptions.MaxTimeMs));
        }
        auto timedOut = [&] {
            if (!cancel)
                return false;
            FDeadlines->Forget(*cancel);
            FWatch = nullptr;
            if (!cancel->Cancelled())
                return false;
            // What is left of the connection is of no use to the next fetch.
            FHttp->CloseConnection();
            return true;
        };
        try {
            if (FInspector) {
                TInspectedFetch fetch = FInspector->Fetch(job.Url, FOptions.Agent, FInspection);
                fetch.Record.Url = job.Given;
                if (timedOut()) {
                    fetch.Result.Lines = {SOperationTimedOut};
                    fetch.Result.Accepted = false;
                    fetch.Record.Error = SOperationTimedOut;
                }
                if (FOptions.Json) {
                    output.Out += IndexedJsonLine(FetchRecordJson(fetch.Record), job);
                } else {
                    for (const std::string &line : InspectedLines(fetch))
                        AppendShownLine(output.Out, line, FPrinting.Terminal);
                }
                if (!fetch.LoopAddress.empty())
                    output.Err +=
                        std::string(kProgram) + ": redirect loop at " + fetch.LoopAddress + "\n";
                if (FOptions.Timing)
                    AddLine(output.Err, TimingLine(fetch.Record.Timing));
                output.Failed = !fetch.Result.Accepted;
                const bool answered = fetch.Record.Timing.TtfbMs.has_value();
                Judge(attempt, fetch.Record.Error.has_value(), answered,
                      fetch.Record.Status.value_or(0));
            } else {
                TCountingStream body;
                TFetchEnd end;
                FAnswered = false;
                TFetchResult result = GetHTMLInto(*FHttp, job.Url, FOptions.Agent, body, end);
                if (timedOut()) {
                    result.Lines = {SOperationTimedOut};
                    result.Accepted = false;
                }
                for (const std::string &line : result.Lines)
                    AppendShownLine(output.Out, line, FPrinting.Terminal);
                output.Failed = !result.Accepted;
                Judge(attempt, end.Failure.has_value(), FAnswered, end.RefusedCode.value_or(0));
            }
        } catch (const std::exception &e) {
            timedOut();
            // Not a network failure (a port text that is no number).
            output.Err += std::string(kProgram) + ": " + e.what() + "\n";
            output.Failed = true;
        }
        return attempt;
    }

    bool KeepsConnection() const override { return true; }
    void CloseConnection() override {
        if (FHttp->IsConnected())
            FHttp->CloseConnection();
    }

private:
    // Hands the client's open socket, if any, to the running fetch's cancel.
    void WatchSocket() {
        TIdIOHandlerSocket *handler = FHttp->SocketHandler();
        if (FWatch != nullptr && handler != nullptr && handler->Endpoint() != nullptr &&
            handler->Endpoint()->HandleOpen())
            FWatch->Socket(static_cast<int>(handler->Endpoint()->OsHandle()));
    }

    // Whether the try is worth another: no answer at all, or an answer
    // that asks to be tried later (with its Retry-After, when it gave one).
    void Judge(TBatchAttempt &attempt, bool failed, bool answered, int32_t status) {
        if (failed && !answered) {
            attempt.Retryable = true;
        } else if (RetryableStatus(status)) {
            attempt.Retryable = true;
            attempt.RetryAfter = RetryAfterWait(FHttp->Reply().HeaderBlock().ValueOf("Retry-After"),
                                                std::chrono::system_clock::now());
        }
    }

    const TCliOptions &FOptions;
    TBatchPrinting FPrinting;
    TFetchDeadlines *FDeadlines;            // not owned; none without --max-time
    TFetchCancel::TWatch *FWatch = nullptr; // the running fetch's, while it runs
    // The secure transport outlives the client that refers to it.
    std::unique_ptr<TIdSSLIOHandlerSocket> FSecure;
    std::unique_ptr<TIdHTTP> FHttp;
    std::unique_ptr<TFetchInspector> FInspector;
    TInspectOptions FInspection;
    bool FAnswered = false; // the running fetch got the start of an answer
};

class TCompareBatchFetcher : public TBatchFetcher {
public:
    TCompareBatchFetcher(const TCliOptions &options, const std::vector<TAgentEntry> &agents,
                         const TCompareSettings &settings, const TBatchPrinting &printing)
        : FOptions(options), FAgents(agents), FSettings(settings), FPrinting(printing) {}

    TBatchAttempt Fetch(const TBatchJob &job) override {
        TBatchAttempt attempt;
        TBatchOutput &output = attempt.Output;
        const TCompareReport report = CompareAgentsAt(job.Url, job.Given, FAgents, FSettings);
        output.Failed = CompareFailed(report);
        output.Varies = CompareVaries(report);
        if (FOptions.Json) {
            output.Out = IndexedJsonLine(CompareJson(report), job);
        } else if (FOptions.Tsv) {
            for (const std::string &row : CompareTsvRows(report))
                AddLine(output.Out, row);
        } else {
            AddGroupHead(output.Out, job, FPrinting);
            for (const std::string &line : CompareTextLines(report))
                AddLine(output.Out, line);
        }
        return attempt;
    }

private:
    const TCliOptions &FOptions;
    const std::vector<TAgentEntry> &FAgents;
    const TCompareSettings &FSettings;
    TBatchPrinting FPrinting;
};

} // namespace

std::unique_ptr<TBatchFetcher> MakeFetchBatchFetcher(const TCliOptions &options,
                                                     TIdCookieManager *cookies,
                                                     TFetchDeadlines *deadlines,
                                                     const TBatchPrinting &printing) {
    return std::make_unique<TFetchBatchFetcher>(options, cookies, deadlines, printing);
}

std::unique_ptr<TBatchFetcher> MakeCompareBatchFetcher(const TCliOptions &options,
                                                       const std::vector<TAgentEntry> &agents,
                                                       const TCompareSettings &settings,
                                                       const TBatchPrinting &printing) {
    return std::make_unique<TCompareBatchFetcher>(options, agents, settings, printing);
}
