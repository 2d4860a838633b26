/*
 * Writes the given text to a new file under /tmp and deletes it on destruction. A failed write is
 * recorded as a test failure without ending the test.
 */
#pragma once
// A file holding a URL list, gone with the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

class TListFile {
public:
    explicit TListFile(const std::string &text) {
        char name[] = "/tmp/zentrovel-list-XXXXXX";
        const int fd = ::mkstemp(name);
        // Copied only now, because mkstemp replaces the X's in place.
        FName = name;
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "cannot write " << FName;
        if (fd >= 0)
            ::close(fd);
    }
    ~TListFile() { ::unlink(FName.c_str()); }
    TListFile(const TListFile &) = delete;
    TListFile &operator=(const TListFile &) = delete;
    const std::string &Name() const { return FName; }

private:
    std::string FName;
};
