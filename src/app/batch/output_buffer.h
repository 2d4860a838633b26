#pragma once
// Standard output of a run of URLs. To a terminal every piece goes out as it
// comes, so a person sees each URL's result at once; into a pipe or a file
// pieces gather into large writes, so a run of many small results costs a
// system call per kLargeWrite bytes rather than one per URL.

#include <cstddef>
#include <string>
#include <string_view>

class TOutputBuffer {
public:
    // The size a gathered write reaches before it goes out.
    static constexpr size_t kLargeWrite = 64 * 1024;

    // fd is not owned. With passThrough (a terminal) nothing is kept.
    TOutputBuffer(int fd, bool passThrough);
    TOutputBuffer(const TOutputBuffer &) = delete;
    TOutputBuffer &operator=(const TOutputBuffer &) = delete;

    // False, with errno set, when what had to go out could not be written.
    bool Write(std::string_view text);
    // Writes what is kept (before a line on standard error, so both streams
    // read in order where they meet, and at the end of the run).
    bool Flush();

private:
    int FFd;
    bool FPassThrough;
    std::string FKept;
};

// Writes all of text to fd, whatever the pieces the kernel takes; false
// with errno set when it cannot.
bool WriteAll(int fd, std::string_view text);
