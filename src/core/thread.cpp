#include "core/thread.h"

namespace {

// Recorded during static initialisation, which runs on the thread that
// starts the process.
const std::thread::id MainThreadId = std::this_thread::get_id();

} // namespace

bool OnMainThread() {
    return std::this_thread::get_id() == MainThreadId;
}

TThread::~TThread() {
    // A derived destructor that must stop Execute first calls WaitFor itself;
    // this is the last chance, before the base part goes away.
    Terminate();
    WaitFor();
}

void TThread::Start() {
    if (FThread.joinable() || FFinished.load())
        return;
    FThread = std::thread([this] {
        try {
            Execute();
        } catch (...) {
            // Execute reports its own failures; nothing may escape a thread.
        }
        FFinished.store(true);
    });
}

void TThread::WaitFor() {
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}
