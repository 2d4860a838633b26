#pragma once
// Locks: a re-entrant critical section, and a multi-reader / single-writer
// lock that is re-entrant for the writing thread.

#include "core/object.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

class TCriticalSection : public TObject {
public:
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }

private:
    std::recursive_mutex FMutex;
};

// Shared reading, exclusive writing. The writing thread may take the write
// lock again and may also read; a reader may ask to write, and then waits
// until it is the only reader left (two readers that both ask to write at
// once would wait for each other, which no caller here does).
class TMultiReadExclusiveWriteSynchronizer : public TObject {
public:
    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::map<std::thread::id, int> FReaders; // read depth per thread
    int FReaderTotal = 0;
    std::thread::id FWriter; // thread holding the write lock
    int FWriteDepth = 0;
};

// Scoped holders.
class TReadGuard {
public:
    explicit TReadGuard(TMultiReadExclusiveWriteSynchronizer &lock) : FLock(lock) {
        FLock.BeginRead();
    }
    ~TReadGuard() { FLock.EndRead(); }
    TReadGuard(const TReadGuard &) = delete;
    TReadGuard &operator=(const TReadGuard &) = delete;

private:
    TMultiReadExclusiveWriteSynchronizer &FLock;
};

class TWriteGuard {
public:
    explicit TWriteGuard(TMultiReadExclusiveWriteSynchronizer &lock) : FLock(lock) {
        FLock.BeginWrite();
    }
    ~TWriteGuard() { FLock.EndWrite(); }
    TWriteGuard(const TWriteGuard &) = delete;
    TWriteGuard &operator=(const TWriteGuard &) = delete;

private:
    TMultiReadExclusiveWriteSynchronizer &FLock;
};

class TCriticalSectionGuard {
public:
    explicit TCriticalSectionGuard(TCriticalSection &lock) : FLock(lock) { FLock.Enter(); }
    ~TCriticalSectionGuard() { FLock.Leave(); }
    TCriticalSectionGuard(const TCriticalSectionGuard &) = delete;
    TCriticalSectionGuard &operator=(const TCriticalSectionGuard &) = delete;

private:
    TCriticalSection &FLock;
};
