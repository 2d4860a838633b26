#pragma once
// Cancelling fetches that run on threads of their own, from another thread.
// A client is never touched from two threads: each fetch hands its open
// socket in from its own thread, and a cancel shuts that socket down (it is
// not closed), so the blocked wait of the fetch returns at once and the fetch
// unwinds on its own thread with the closed connection's failure.

#include <mutex>
#include <vector>

class TFetchCancel {
public:
    TFetchCancel() = default;
    ~TFetchCancel();
    TFetchCancel(const TFetchCancel &) = delete;
    TFetchCancel &operator=(const TFetchCancel &) = delete;

    // Any thread: shuts down every watched socket, and any watched later.
    void Cancel();
    bool Cancelled() const;

    // One fetch's sockets, on that fetch's thread.
    class TWatch {
    public:
        explicit TWatch(TFetchCancel &cancel) : FCancel(cancel) {}
        ~TWatch();
        TWatch(const TWatch &) = delete;
        TWatch &operator=(const TWatch &) = delete;
        // The fetch's socket as it stands; the same socket again is a no-op.
        // A duplicate of it is held, so the number a cancel shuts down can
        // never belong to a socket opened since by someone else.
        void Socket(int fd);

    private:
        TFetchCancel &FCancel;
        int FDuplicate = -1;
    };

private:
    void Add(int duplicate);
    void Remove(int duplicate);

    mutable std::mutex FMutex;
    bool FCancelled = false;
    std::vector<int> FSockets; // duplicates held by live watches
};
