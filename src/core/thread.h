#pragma once
// A thread object: created suspended, started once, with a stop flag that
// Execute reads and a wait for its end.

#include "core/object.h"

#include <atomic>
#include <thread>

class TThread : public TObject {
public:
    TThread() = default;
    // Asks a running thread to stop and waits for it, so Execute never
    // outlives the object it runs in.
    ~TThread() override;

    void Start();
    // Sets the stop flag; Execute decides when to look at it.
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // Waits until Execute has returned (at once when never started).
    void WaitFor();
    bool Finished() const { return FFinished.load(); }

protected:
    virtual void Execute() = 0;

private:
    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
};

// True on the thread that started the process.
bool OnMainThread();
