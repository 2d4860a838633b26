/*
 * Pulls URLs from the source one at a time, hands each to a single fetcher and folds the attempts'
 * flags into one summary. Results pass through one output buffer, emptied before a URL's error
 * text is written, so the two streams keep their order.
 */
#include "app/batch/serial_run.h"

#include "app/batch/output_buffer.h"

#include <cerrno>
#include <cstring>

TBatchSummary RunSerial(TUrlSource &source, const TSerialSettings &settings,
                        const TMakeFetcher &makeFetcher) {
    TBatchSummary summary;
    TOutputBuffer out(settings.OutFd, settings.OutTerminal);
    // Call this straight after the failed write, while errno still holds its reason.
    auto writeFailed = [&] {
        summary.WriteError = std::strerror(errno);
        return summary;
    };
    const bool grouped = settings.TextGroups && source.Several();
    const bool headFirst = grouped && settings.OutTerminal && settings.ErrDuringFetch;
    // With headFirst the loop prints the heading itself, so the fetcher is told not to, or it
    // would appear twice.
    const std::unique_ptr<TBatchFetcher> fetcher = makeFetcher(grouped && !headFirst);
    if (!out.Write(settings.Prologue))
        return writeFailed();
    TListUrl url;
    for (uint64_t i = 0; source.Next(url); ++i) {
        // The second of two grouped URLs starts with an empty line, the first with none.
        std::string text = grouped && i > 0 ? "\n" : "";
        if (headFirst) {
            text += GroupHead(url.Given);
            if (!out.Write(text))
                return writeFailed();
            text.clear();
        } else if (settings.ErrDuringFetch && !out.Flush()) {
            return writeFailed();
        }
        TBatchJob job;
        job.Index = i;
        job.Given = url.Given;
        job.Url = url.Given;
        job.HostKey = url.HostKey;
        const TBatchAttempt attempt = fetcher->Fetch(job);
        summary.Failed = summary.Failed || attempt.Output.Failed;
        summary.Varies = summary.Varies || attempt.Output.Varies;
        summary.Inconclusive = summary.Inconclusive || attempt.Output.Inconclusive;
        text += attempt.Output.Out;
        if (!out.Write(text))
            return writeFailed();
        if (!attempt.Output.Err.empty()) {
            if (!out.Flush())
                return writeFailed();
            WriteAll(settings.ErrFd, attempt.Output.Err);
        }
    }
    if (!out.Flush())
        return writeFailed();
    // Next returns false both at the end and on a read failure; only this text tells them apart.
    summary.ReadError = source.ReadError();
    return summary;
}
