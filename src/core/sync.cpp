/*
 * Lets several threads read together or one thread write, with nested calls allowed on the same
 * thread. One mutex guards the per-thread read counts, their total, the writer's id and the write
 * depth; it is held only inside these calls, not between begin and end.
 */
#include "core/sync.h"

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
    std::unique_lock<std::mutex> lock(FMutex);
    const auto self = std::this_thread::get_id();
    // The writer reads freely; others wait while someone else writes.
    FChanged.wait(lock, [&] { return FWriteDepth == 0 || FWriter == self; });
    ++FReaders[self];
    ++FReaderTotal;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
    std::unique_lock<std::mutex> lock(FMutex);
    const auto self = std::this_thread::get_id();
    const auto it = FReaders.find(self);
    // An EndRead without a matching BeginRead on this thread changes nothing.
    if (it == FReaders.end())
        return;
    if (--it->second == 0)
        FReaders.erase(it);
    --FReaderTotal;
    // Waiters are woken before the total reaches 0, since a waiting writer may hold the remaining
    // reads itself.
    FChanged.notify_all();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
    std::unique_lock<std::mutex> lock(FMutex);
    const auto self = std::this_thread::get_id();
    if (FWriteDepth > 0 && FWriter == self) {
        ++FWriteDepth;
        return;
    }
    FChanged.wait(lock, [&] {
        const auto it = FReaders.find(self);
        const int own = it == FReaders.end() ? 0 : it->second;
        // A thread's own reads do not block its write: holding 2 of 2 reads it proceeds, holding 2
        // of 3 it waits.
        return FWriteDepth == 0 && FReaderTotal == own;
    });
    FWriter = self;
    FWriteDepth = 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
    std::unique_lock<std::mutex> lock(FMutex);
    if (FWriteDepth == 0 || FWriter != std::this_thread::get_id())
        return;
    if (--FWriteDepth == 0) {
        FWriter = std::thread::id();
        FChanged.notify_all();
    }
}
