#include "app/cli/url_fetch.h"

#include "app/batch/output_buffer.h"
#include "app/batch/retry_wait.h"
#include "app/cli/terminal_text.h"
#include "app/compare/compare_output.h"
#include "app/fetch/counting_stream.h"
#include "app/fetch/fetch_command.h"
#include "app/fetch/fetch_guard.h"
#include "app/fetch/fetch_time_limit.h"
#include "app/inspect/facts_text.h"
#include "app/inspect/fetch_inspector.h"
#include "app/inspect/fetch_record.h"
#include "app/robots/robots_check.h"
#include "cookies/cookie_manager.h"
#include "http/http_client.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <unistd.h>

namespace {

void AddLine(std::string &out, std::string_view line) {
    out += line;
    out += '\n';
}

// Lines said about a fetch while it runs (a status text, a request head),
// in one write: the lines of clients at work at once never mix.
void SayNow(const std::string &lines) {
    WriteAll(STDERR_FILENO, lines);
}

// One line of server text said on standard error while a fetch runs.
void SayLineNow(std::string_view line, bool terminal) {
    std::string text;
    AppendShownLine(text, line, terminal);
    SayNow(text);
}

// "zentrovel-cli: " and the text, as a line said about a URL.
void AddProgramLine(std::string &out, std::string_view text, bool terminal) {
    AppendShownLine(out, std::string(kProgram) + ": " + std::string(text), terminal);
}

// A JSON line; with the URL's place in the list when asked, so lines that
// come out of order (--unordered, or runs on several machines) can be put
// back.
std::string JsonLineOf(nlohmann::json value, const TBatchJob &job, const TUrlPrinting &printing) {
    if (printing.Indexed)
        value["index"] = job.Index;
    std::string line = JsonLine(value);
    line += '\n';
    return line;
}

// Said when the body was asked for coded but came in a coding this system
// cannot undo: its count and hash are of the bytes as received.
std::string UndecodedNote(const TFetchResult &result) {
    if (!result.Accepted || result.ContentEncoding.empty() || result.DecodedBytes)
        return "";
    return std::string(kProgram) + ": body left as received: content coding '" +
           result.ContentEncoding + "' is not decoded\n";
}

class TFetchUrlFetcher : public TBatchFetcher {
public:
    TFetchUrlFetcher(const TCliOptions &options, const TClientSettings &client,
                     TIdCookieManager *cookies, TRobotsCache *robots, const TUrlPrinting &printing)
        : FOptions(options), FPrinting(printing), FClient(client), FRobots(robots),
          FRobotsToken(RunRobotsToken(options)), FTimeLimit(client.TimeLimit),
          FHttp(std::make_unique<TIdHTTP>()), FInspection(InspectionOf(options)) {
        TIdHTTP &http = *FHttp;
        if (options.ShowStatus || FTimeLimit != nullptr) {
            http.OnStatus = [this, show = options.ShowStatus](TObject *, TIdStatus,
                                                              const std::string &text) {
                if (FGuard)
                    FGuard->Watch(*FHttp);
                if (show)
                    SayLineNow(text, FPrinting.ErrTerminal);
            };
        }
        // Only asked-for inspection changes how a fetch runs.
        if (InspectsFetches(options)) {
            FInspector = std::make_unique<TFetchInspector>(http);
            if (options.ShowRequest) {
                FInspector->OnRequestShown = [this](const std::vector<std::string> &head) {
                    std::string text;
                    for (const std::string &line : head)
                        AppendShownLine(text, "> " + line, FPrinting.ErrTerminal);
                    AddLine(text, ">");
                    SayNow(text);
                };
            }
        } else {
            http.OnResponseStart = [this](TObject *) { FAnswered = true; };
        }
        // After the status handler and the inspector: the secure transport
        // reports to them as they are now.
        FSecure = SetUpClient(http, client);
        if (cookies != nullptr)
            http.SetCookieManager(cookies);
    }

    ~TFetchUrlFetcher() override {
        // The inspector gives the client's handlers back before it goes.
        FInspector.reset();
        FHttp.reset();
    }

    TBatchAttempt Fetch(const TBatchJob &job) override {
        TBatchAttempt attempt;
        TBatchOutput &output = attempt.Output;
        if (FPrinting.Grouped)
            output.Out = GroupHead(job.Given);
        std::optional<TRobotsCheck> robots;
        if (FRobots != nullptr)
            robots = CheckRobots(*FRobots, FClient, FRobotsToken, job.Url);
        if (robots && FOptions.ObeyRobots && !robots->Allowed) {
            // Not fetched, and so neither failed nor worth another try.
            if (FOptions.Json)
                output.Out += JsonLineOf({{"url", job.Given}, {"robots", RobotsJson(*robots)}}, job,
                                         FPrinting);
            else
                AddLine(output.Out, RobotsLine(*robots));
            return attempt;
        }
        if (robots && FOptions.Robots && !FOptions.Json)
            AddLine(output.Out, RobotsLine(*robots));
        FRobotsJson = robots && FOptions.Robots ? RobotsJson(*robots) : nlohmann::json();
        if (FTimeLimit != nullptr) {
            FGuard.emplace(nullptr, FTimeLimit);
            FGuard->Watch(*FHttp);
        }
        try {
            if (FInspector)
                FetchInspected(job, attempt);
            else
                FetchPlain(job, attempt);
        } catch (const std::exception &e) {
            TimedOut();
            // Not a network failure (a port text that is no number): the
            // window shows these in a message box; here they go to stderr,
            // and JSON gives the URL its record all the same.
            if (FOptions.Json) {
                TFetchRecord record;
                record.Url = job.Given;
                record.UserAgent = FOptions.Agent;
                record.Error = e.what();
                output.Out += JsonLineOf(FetchRecordJson(record), job, FPrinting);
            } else {
                AddProgramLine(output.Err, e.what(), FPrinting.ErrTerminal);
            }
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
    void FetchInspected(const TBatchJob &job, TBatchAttempt &attempt) {
        TBatchOutput &output = attempt.Output;
        TInspectedFetch fetch = FInspector->Fetch(job.Url, FOptions.Agent, FInspection);
        fetch.Record.Url = job.Given;
        if (TimedOut()) {
            fetch.Result.Lines = {SOperationTimedOut};
            fetch.Result.Accepted = false;
            fetch.Record.Error = SOperationTimedOut;
        }
        if (FOptions.Json) {
            nlohmann::json record = FetchRecordJson(fetch.Record);
            if (!FRobotsJson.is_null())
                record["robots"] = FRobotsJson;
            output.Out += JsonLineOf(std::move(record), job, FPrinting);
        } else {
            for (const std::string &line : InspectedLines(fetch))
                AppendShownLine(output.Out, line, FPrinting.Terminal);
            if (fetch.Record.Facts)
                for (const std::string &line : PageFactsLines(*fetch.Record.Facts))
                    AppendShownLine(output.Out, line, FPrinting.Terminal);
        }
        // What is said about the fetch comes after its answer.
        if (!FOptions.Json)
            output.Err += UndecodedNote(fetch.Result);
        if (!fetch.LoopAddress.empty())
            AddProgramLine(output.Err, "redirect loop at " + fetch.LoopAddress,
                           FPrinting.ErrTerminal);
        if (FOptions.Timing)
            AddLine(output.Err, TimingLine(fetch.Record.Timing));
        output.Failed = !fetch.Result.Accepted;
        const bool answered = fetch.Record.Timing.TtfbMs.has_value();
        Judge(attempt, fetch.Record.Error.has_value(), answered, fetch.Record.Status.value_or(0));
    }

    void FetchPlain(const TBatchJob &job, TBatchAttempt &attempt) {
        TBatchOutput &output = attempt.Output;
        // The body is read to its end, so the connection can serve the next
        // request, and counted instead of kept.
        TCountingStream body;
        TFetchEnd end;
        FAnswered = false;
        TFetchResult result = GetHTMLInto(*FHttp, job.Url, FOptions.Agent, body, end);
        if (TimedOut()) {
            result.Lines = {SOperationTimedOut};
            result.Accepted = false;
        }
        for (const std::string &line : result.Lines)
            AppendShownLine(output.Out, line, FPrinting.Terminal);
        output.Err += UndecodedNote(result);
        output.Failed = !result.Accepted;
        Judge(attempt, end.Failure.has_value(), FAnswered, end.RefusedCode.value_or(0));
    }

    // Ends the running fetch's guard: whether the time limit ended it.
    bool TimedOut() {
        if (!FGuard)
            return false;
        const bool timedOut = FGuard->TimedOut();
        FGuard.reset();
        // What is left of the connection is of no use to the next fetch.
        if (timedOut)
            FHttp->CloseConnection();
        return timedOut;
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
    TUrlPrinting FPrinting;
    TClientSettings FClient; // what robots.txt is fetched with, as the URL is
    TRobotsCache *FRobots;   // not owned; null when robots.txt is not read
    std::optional<std::string> FRobotsToken;
    nlohmann::json FRobotsJson;  // the running fetch's robots object; null when none
    TFetchTimeLimit *FTimeLimit; // not owned; none without --max-time
    // The running fetch's, while it runs under the time limit.
    std::optional<TFetchGuard> FGuard;
    // The secure transport outlives the client that refers to it.
    std::unique_ptr<TIdSSLIOHandlerSocket> FSecure;
    std::unique_ptr<TIdHTTP> FHttp;
    std::unique_ptr<TFetchInspector> FInspector;
    TInspectOptions FInspection;
    bool FAnswered = false; // the running fetch got the start of an answer
};

class TCompareUrlFetcher : public TBatchFetcher {
public:
    TCompareUrlFetcher(const TCliOptions &options, const std::vector<TAgentEntry> &agents,
                       const TCompareSettings &settings, const TUrlPrinting &printing)
        : FOptions(options), FAgents(agents), FSettings(settings), FPrinting(printing) {}

    TBatchAttempt Fetch(const TBatchJob &job) override {
        TBatchAttempt attempt;
        TBatchOutput &output = attempt.Output;
        const TCompareReport report = CompareAgentsAt(job.Url, job.Given, FAgents, FSettings);
        output.Failed = CompareFailed(report);
        output.Varies = CompareVaries(report);
        output.Inconclusive = report.Comparison.Verdict == TVerdict::Inconclusive;
        if (FOptions.Json) {
            output.Out = JsonLineOf(CompareJson(report), job, FPrinting);
        } else if (FOptions.Tsv) {
            for (const std::string &row : CompareTsvRows(report))
                AppendShownLine(output.Out, row, FPrinting.Terminal);
        } else {
            if (FPrinting.Grouped)
                output.Out = GroupHead(job.Given);
            // The cells are made safe before the columns are lined up; the
            // lines under the table (header changes, failures) as lines.
            for (const std::string &line : CompareTextLines(
                     report, FPrinting.Terminal ? TerminalSafe : nullptr, FOptions.ShowRequest))
                AppendShownLine(output.Out, line, FPrinting.Terminal);
        }
        return attempt;
    }

private:
    const TCliOptions &FOptions;
    const std::vector<TAgentEntry> &FAgents;
    const TCompareSettings &FSettings;
    TUrlPrinting FPrinting;
};

} // namespace

std::unique_ptr<TBatchFetcher> MakeFetchUrlFetcher(const TCliOptions &options,
                                                   const TClientSettings &client,
                                                   TIdCookieManager *cookies, TRobotsCache *robots,
                                                   const TUrlPrinting &printing) {
    return std::make_unique<TFetchUrlFetcher>(options, client, cookies, robots, printing);
}

TCompareSettings CompareSettingsOf(const TCliOptions &options, const TClientSettings &client,
                                   bool errTerminal) {
    TCompareSettings settings;
    settings.Client = client;
    settings.Bare = options.Bare;
    settings.Follow = options.Follow;
    settings.MaxRedirects = options.MaxRedirects;
    // JSON prints every answer's facts, TSV every agent's text similarity;
    // the text report shows only what tells answers apart.
    settings.EveryAnswersFacts = options.Json || options.Tsv || options.Facts;
    if (options.ShowStatus) {
        settings.OnStatus = [errTerminal](const std::string &agent, const std::string &text) {
            SayLineNow(agent + ": " + text, errTerminal);
        };
    }
    return settings;
}

std::unique_ptr<TBatchFetcher> MakeCompareUrlFetcher(const TCliOptions &options,
                                                     const std::vector<TAgentEntry> &agents,
                                                     const TCompareSettings &settings,
                                                     const TUrlPrinting &printing) {
    return std::make_unique<TCompareUrlFetcher>(options, agents, settings, printing);
}
