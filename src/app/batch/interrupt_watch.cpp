/*
 * Turns SIGINT into ordinary calls on one thread: the constructor blocks the signal and starts the
 * thread, which loops in sigwait until the destructor wakes it.
 */
#include "app/batch/interrupt_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

TInterruptWatch::TInterruptWatch(std::function<void()> onFirst) : FOnFirst(std::move(onFirst)) {
    if (::pipe2(FPipe, O_CLOEXEC) != 0)
        FPipe[0] = FPipe[1] = -1;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &FOldMask);
    FThread = std::thread([this] { Watch(); });
}

TInterruptWatch::~TInterruptWatch() {
    // Set before the signal goes out, so the woken thread returns instead of counting an
    // interrupt.
    FEnding = true;
    // The watching thread takes this one as its cue to end.
    pthread_kill(FThread.native_handle(), SIGINT);
    FThread.join();
    pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
    for (int fd : FPipe)
        if (fd >= 0)
            ::close(fd);
}

void TInterruptWatch::Watch() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        if (FEnding)
            return;
        // exchange gives the old value: false at the first signal, true at the next.
        if (FInterrupted.exchange(true))
            ::_exit(kExitInterrupted); // the second: at once, whatever runs
        // Written before the callback, so a waiting reader wakes even while FOnFirst blocks on a
        // lock.
        if (FPipe[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(FPipe[1], &byte, 1);
        }
        if (FOnFirst)
            FOnFirst();
    }
}
