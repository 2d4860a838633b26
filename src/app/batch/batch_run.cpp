#include "app/batch/batch_run.h"

#include "app/batch/batch_progress.h"
#include "app/batch/interrupt_watch.h"
#include "app/batch/reorder_window.h"
#include "app/batch/retry_wait.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Results that may wait for a slow one, per worker: enough that one slow
// answer does not idle the others at once, small enough to cost nothing.
constexpr size_t kWindowPerWorker = 4;
// The progress line is redrawn at most this often.
constexpr std::chrono::milliseconds kProgressInterval{100};

const char *const SInterrupted =
    "zentrovel-cli: stopping: running fetches finish and print (Ctrl-C again to quit now)";

class TBatchRun {
public:
    TBatchRun(TUrlSource &source, const TBatchSettings &settings)
        : FSource(source), FSettings(settings), FOut(settings.OutFd, settings.OutTerminal),
          FSchedule(settings.Politeness,
                    kWindowPerWorker * static_cast<size_t>(std::max(settings.Workers, 1))) {}

    TBatchSummary Run(const TMakeFetcher &makeFetcher);

private:
    void Work(TBatchFetcher &fetcher);
    void Dispatch();
    void Stop();
    // Writes what is ready, in order, unless another thread is writing
    // already (it then writes this too). Called with the lock held.
    void Print(std::unique_lock<std::mutex> &lock, bool afterGaps);
    void DrawProgress();
    TBatchCounts Counts() const;

    TUrlSource &FSource;
    const TBatchSettings &FSettings;
    // Used by the one thread that prints at a time, and by the run's thread
    // before the workers start and after they end.
    TOutputBuffer FOut;
    std::mutex FMutex;
    std::condition_variable FChanged; // a job to take, room in the window, or the end
    TBatchSchedule FSchedule;
    TReorderWindow<TBatchOutput> FWindow;
    std::deque<TBatchOutput> FReady; // unordered: finished, not yet written
    bool FInputEnded = false;
    bool FStopping = false;
    bool FWorkersDone = false;
    bool FPrinting = false;
    bool FGrouped = false; // an empty line goes between two text groups
    bool FPrintedAny = false;
    uint64_t FDone = 0;
    uint64_t FFailedCount = 0;
    TBatchSummary FSummary;
    std::optional<uint64_t> FTotal;
    TBatchClock::time_point FStart = TBatchClock::now();
};

TBatchSummary TBatchRun::Run(const TMakeFetcher &makeFetcher) {
    TInterruptWatch interrupt([this] {
        {
            std::lock_guard lock(FMutex);
            FSummary.Interrupted = true;
            Stop();
        }
        WriteAll(FSettings.ErrFd,
                 (FSettings.Progress ? ProgressClear() : std::string()) + SInterrupted + "\n");
    });
    FSource.SetWakeFd(interrupt.WakeFd());

    // Grouped as a serial run that knows its whole list would group it.
    const bool grouped = FSettings.TextGroups && FSource.Several();
    FGrouped = grouped;
    if (FSettings.Progress)
        FTotal = FSource.Count();
    if (!FOut.Write(FSettings.Prologue))
        FSummary.WriteError = std::strerror(errno);

    std::vector<std::unique_ptr<TBatchFetcher>> fetchers;
    for (int32_t i = 0; i < std::max(FSettings.Workers, 1); ++i)
        fetchers.push_back(makeFetcher(grouped));
    {
        std::vector<std::jthread> workers;
        for (auto &fetcher : fetchers)
            workers.emplace_back([this, &fetcher] { Work(*fetcher); });
        std::jthread progress;
        if (FSettings.Progress)
            progress = std::jthread([this] { DrawProgress(); });
        if (FSummary.WriteError.empty())
            Dispatch();
        else
            Stop();
        for (std::jthread &worker : workers)
            worker.join();
        std::unique_lock lock(FMutex);
        FWorkersDone = true;
        FChanged.notify_all();
        // After an interrupt, results behind a URL that never started.
        Print(lock, true);
    }
    // The clients go on this thread, as they came.
    fetchers.clear();
    if (!FOut.Flush() && FSummary.WriteError.empty())
        FSummary.WriteError = std::strerror(errno);
    if (!FSource.ReadError().empty())
        FSummary.ReadError = FSource.ReadError();
    return FSummary;
}

void TBatchRun::Stop() {
    FStopping = true;
    FInputEnded = true;
    FSchedule.DropWaiting();
    FChanged.notify_all();
}

void TBatchRun::Dispatch() {
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [this] { return FStopping || FSchedule.HasRoom(); });
            if (FStopping)
                return;
        }
        // The list is read without the lock: a slow pipe holds up no worker.
        TListUrl url;
        const bool more = FSource.Next(url);
        std::lock_guard lock(FMutex);
        if (!more || FStopping) {
            FInputEnded = true;
            FChanged.notify_all();
            return;
        }
        TBatchJob job;
        job.Given = std::move(url.Given);
        job.Url = std::move(url.Url);
        job.HostKey = std::move(url.HostKey);
        FSchedule.Admit(std::move(job));
        FChanged.notify_all();
    }
}

void TBatchRun::Work(TBatchFetcher &fetcher) {
    const bool keeps = fetcher.KeepsConnection();
    // The host this worker's client may still be connected to; its slot
    // stays taken until the connection is closed.
    std::string held;
    auto release = [&](std::unique_lock<std::mutex> &lock) {
        lock.unlock();
        fetcher.CloseConnection();
        lock.lock();
        FSchedule.Release(held);
        held.clear();
        FChanged.notify_all();
    };
    std::unique_lock lock(FMutex);
    for (;;) {
        TBatchClock::time_point wake;
        std::optional<TBatchJob> job = FSchedule.Take(TBatchClock::now(), wake, held);
        if (!job) {
            // An idle kept connection would hold a slot others may need.
            if (!held.empty()) {
                release(lock);
                continue;
            }
            if (FInputEnded && FSchedule.Waiting() == 0)
                return;
            if (wake == TBatchClock::time_point::max())
                FChanged.wait(lock);
            else
                FChanged.wait_until(lock, wake);
            continue;
        }
        if (!held.empty() && held != job->HostKey)
            release(lock);
        if (keeps)
            held = job->HostKey;
        lock.unlock();
        TBatchAttempt attempt = fetcher.Fetch(*job);
        const TBatchClock::time_point now = TBatchClock::now();
        lock.lock();
        if (attempt.Retryable && job->Retries < FSettings.Retries && !FStopping) {
            const std::chrono::milliseconds wait =
                RetryWait(attempt.RetryAfter, job->Retries, FSettings.MaxRetryWait);
            FSchedule.Retry(std::move(*job), now + wait, keeps);
            FChanged.notify_all();
            continue;
        }
        FSchedule.Finished(*job, keeps);
        ++FDone;
        FSummary.Failed = FSummary.Failed || attempt.Output.Failed;
        FSummary.Varies = FSummary.Varies || attempt.Output.Varies;
        FSummary.Inconclusive = FSummary.Inconclusive || attempt.Output.Inconclusive;
        if (attempt.Output.Failed)
            ++FFailedCount;
        if (FSettings.Ordered)
            FWindow.Put(job->Index, std::move(attempt.Output));
        else
            FReady.push_back(std::move(attempt.Output));
        Print(lock, false);
        FChanged.notify_all();
    }
}

void TBatchRun::Print(std::unique_lock<std::mutex> &lock, bool afterGaps) {
    if (FPrinting)
        return;
    FPrinting = true;
    for (;;) {
        std::vector<TBatchOutput> batch;
        TBatchOutput output;
        while (FSettings.Ordered
                   ? (FWindow.Next(output) || (afterGaps && FWindow.NextAfterGaps(output)))
                   : !FReady.empty()) {
            if (!FSettings.Ordered) {
                output = std::move(FReady.front());
                FReady.pop_front();
            }
            if (FGrouped && FPrintedAny && !output.Out.empty())
                output.Out.insert(0, 1, '\n');
            FPrintedAny = FPrintedAny || !output.Out.empty();
            batch.push_back(std::move(output));
            FSchedule.Printed();
        }
        if (batch.empty())
            break;
        FChanged.notify_all(); // room in the window
        const bool failedBefore = !FSummary.WriteError.empty();
        lock.unlock();
        std::string error;
        for (const TBatchOutput &done : batch) {
            if (failedBefore || !error.empty())
                break;
            // Each result goes out whole, in one write or inside a larger
            // one: a reader of the stream never sees two results mixed.
            if (!FOut.Write(done.Out)) {
                error = std::strerror(errno);
                break;
            }
            if (!done.Err.empty()) {
                if (!FOut.Flush()) {
                    error = std::strerror(errno);
                    break;
                }
                if (FSettings.Progress)
                    WriteAll(FSettings.ErrFd, ProgressClear());
                WriteAll(FSettings.ErrFd, done.Err);
            }
        }
        lock.lock();
        if (!error.empty() && FSummary.WriteError.empty()) {
            // Nobody reads what comes next: the run ends here.
            FSummary.WriteError = error;
            Stop();
        }
    }
    FPrinting = false;
}

TBatchCounts TBatchRun::Counts() const {
    TBatchCounts counts;
    counts.Done = FDone;
    counts.Total = FTotal;
    counts.Failed = FFailedCount;
    counts.ElapsedSeconds = std::chrono::duration<double>(TBatchClock::now() - FStart).count();
    return counts;
}

void TBatchRun::DrawProgress() {
    std::unique_lock lock(FMutex);
    while (!FWorkersDone) {
        const std::string line = ProgressDraw(ProgressLine(Counts()));
        lock.unlock();
        WriteAll(FSettings.ErrFd, line);
        lock.lock();
        // Other changes wake the waits on this condition too; the line
        // still waits out its interval.
        FChanged.wait_until(lock, TBatchClock::now() + kProgressInterval,
                            [this] { return FWorkersDone; });
    }
    lock.unlock();
    WriteAll(FSettings.ErrFd, ProgressClear());
}

} // namespace

std::string GroupHead(std::string_view given) {
    std::string head = "==> ";
    head += given;
    head += " <==\n";
    return head;
}

TBatchSummary RunBatch(TUrlSource &source, const TBatchSettings &settings,
                       const TMakeFetcher &makeFetcher) {
    TBatchRun run(source, settings);
    return run.Run(makeFetcher);
}
