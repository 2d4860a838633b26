#include "app/batch/batch_schedule.h"

#include <algorithm>

TBatchSchedule::TBatchSchedule(TPoliteness politeness, size_t window)
    : FPoliteness(politeness), FWindow(std::max<size_t>(window, 1)) {}

void TBatchSchedule::Admit(TBatchJob job) {
    job.Index = FAdmitted++;
    FWaiting.push_back(std::move(job));
}

std::optional<TBatchJob> TBatchSchedule::Take(TBatchClock::time_point now,
                                              TBatchClock::time_point &wake,
                                              const std::string &held) {
    wake = TBatchClock::time_point::max();
    FNow = now;
    // The first job that may start, unless a job of the host whose
    // connection the worker kept may: reusing it spares a connection.
    auto chosen = FWaiting.end();
    bool own = false;
    for (auto at = FWaiting.begin(); at != FWaiting.end(); ++at) {
        const bool mine = !held.empty() && at->HostKey == held;
        if (chosen != FWaiting.end() && !mine)
            continue;
        THost &host = FHosts[at->HostKey];
        if (!mine && host.Running >= FPoliteness.PerHost)
            continue; // a finish frees it
        const TBatchClock::time_point ready = std::max(at->NotBefore, host.NextStart);
        if (ready > now) {
            wake = std::min(wake, ready);
            continue;
        }
        chosen = at;
        own = mine;
        if (mine || held.empty())
            break;
    }
    if (chosen == FWaiting.end())
        return std::nullopt;
    THost &host = FHosts[chosen->HostKey];
    if (!own)
        ++host.Running;
    host.NextStart = now + FPoliteness.Delay;
    ++FRunning;
    TBatchJob job = std::move(*chosen);
    FWaiting.erase(chosen);
    return job;
}

void TBatchSchedule::Finished(const TBatchJob &job, bool keep) {
    if (!keep)
        Release(job.HostKey);
    --FRunning;
    // A list of a million hosts must not leave a million entries behind.
    if (FHosts.size() > 4 * FWindow)
        Forget();
}

void TBatchSchedule::Release(const std::string &host) {
    const auto at = FHosts.find(host);
    if (at != FHosts.end() && at->second.Running > 0)
        --at->second.Running;
}

void TBatchSchedule::Retry(TBatchJob job, TBatchClock::time_point at, bool keep) {
    Finished(job, keep);
    job.NotBefore = at;
    ++job.Retries;
    const auto place = std::lower_bound(
        FWaiting.begin(), FWaiting.end(), job.Index,
        [](const TBatchJob &waiting, uint64_t index) { return waiting.Index < index; });
    FWaiting.insert(place, std::move(job));
}

size_t TBatchSchedule::DropWaiting() {
    const size_t dropped = FWaiting.size();
    FWaiting.clear();
    return dropped;
}

void TBatchSchedule::Forget() {
    // A host with nothing running and no spacing left to keep is as good as new.
    std::erase_if(FHosts, [this](const auto &entry) {
        return entry.second.Running == 0 && entry.second.NextStart <= FNow;
    });
}
