/*
 * Ends a blocked network wait on another thread by shutting down a duplicate of its socket. A
 * watch makes the duplicate and registers it, and Cancel sets a flag and shuts down what is
 * registered. One mutex guards both flag and list, so a socket registered before or after Cancel
 * is shut down either way.
 */
#include "app/fetch/fetch_cancel.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameSocket(int a, int b) {
    struct stat first {
    }, second{};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

TFetchCancel::~TFetchCancel() = default;

void TFetchCancel::Cancel() {
    std::lock_guard lock(FMutex);
    FCancelled = true;
    for (int fd : FSockets)
        ::shutdown(fd, SHUT_RDWR);
}

bool TFetchCancel::Cancelled() const {
    std::lock_guard lock(FMutex);
    return FCancelled;
}

void TFetchCancel::Add(int duplicate) {
    std::lock_guard lock(FMutex);
    FSockets.push_back(duplicate);
    if (FCancelled)
        ::shutdown(duplicate, SHUT_RDWR);
}

void TFetchCancel::Remove(int duplicate) {
    std::lock_guard lock(FMutex);
    FSockets.erase(std::remove(FSockets.begin(), FSockets.end(), duplicate), FSockets.end());
}

TFetchCancel::TWatch::~TWatch() {
    if (FDuplicate >= 0) {
        // Unregistered before it is closed: a closed number can be reused at once, and a Cancel in
        // between would shut down a stranger's socket.
        FCancel.Remove(FDuplicate);
        ::close(FDuplicate);
    }
}

void TFetchCancel::TWatch::Socket(int fd) {
    if (fd < 0 || (FDuplicate >= 0 && SameSocket(fd, FDuplicate)))
        return;
    if (FDuplicate >= 0) {
        FCancel.Remove(FDuplicate);
        ::close(FDuplicate);
        FDuplicate = -1;
    }
    const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return;
    FDuplicate = duplicate;
    FCancel.Add(duplicate);
}
