#include "app/batch/output_buffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A pipe with room for more than one large write, read without blocking.
class OutputBuffer : public ::testing::Test {
protected:
    OutputBuffer() {
        if (::pipe2(Fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        ::fcntl(Fds[0], F_SETFL, O_NONBLOCK);
        ::fcntl(Fds[1], F_SETPIPE_SZ, 4 * TOutputBuffer::kLargeWrite);
        std::signal(SIGPIPE, SIG_IGN);
    }
    ~OutputBuffer() override {
        for (int fd : Fds)
            if (fd >= 0)
                ::close(fd);
    }

    // Everything written so far.
    std::string Written() {
        std::string all;
        char block[4096];
        ssize_t n;
        while ((n = ::read(Fds[0], block, sizeof block)) > 0)
            all.append(block, static_cast<size_t>(n));
        return all;
    }

    int Fds[2] = {-1, -1};
};

// Into a pipe, results gather until they make a large write or the run
// flushes (before a line on standard error, at the end).
TEST_F(OutputBuffer, GathersSmallResultsIntoLargeWrites) {
    TOutputBuffer out(Fds[1], false);
    ASSERT_TRUE(out.Write("one\n"));
    ASSERT_TRUE(out.Write("two\n"));
    EXPECT_EQ(Written(), "");
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(Written(), "one\ntwo\n");

    const std::string rest(TOutputBuffer::kLargeWrite - 4, 'x');
    ASSERT_TRUE(out.Write("abc\n"));
    EXPECT_EQ(Written(), "");
    ASSERT_TRUE(out.Write(rest));
    EXPECT_EQ(Written(), "abc\n" + rest) << "the piece that fills the buffer goes out with it";
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(Written(), "");
}

// To a terminal each result goes out as it comes.
TEST_F(OutputBuffer, PassesThroughToATerminal) {
    TOutputBuffer out(Fds[1], true);
    ASSERT_TRUE(out.Write("one\n"));
    EXPECT_EQ(Written(), "one\n");
}

TEST_F(OutputBuffer, AReaderThatWentAwayIsAFailure) {
    ::close(Fds[0]);
    Fds[0] = -1;
    TOutputBuffer direct(Fds[1], true);
    errno = 0;
    EXPECT_FALSE(direct.Write("x\n"));
    EXPECT_EQ(errno, EPIPE);

    TOutputBuffer kept(Fds[1], false);
    EXPECT_TRUE(kept.Write("x\n")) << "nothing was written yet";
    errno = 0;
    EXPECT_FALSE(kept.Flush());
    EXPECT_EQ(errno, EPIPE);
}

} // namespace
