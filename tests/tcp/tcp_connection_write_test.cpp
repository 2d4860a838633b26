/*
 * Checks how texts, lines, streams and files leave the connection, both directly and through the
 * write buffer. An intercept logs the runs of bytes on their way to the socket, while the server
 * records the whole input in one entry. That entry is made when the client closes, so a test has
 * to close and wait for the server to become idle before it compares Requests. The remaining tests
 * cover writes after the peer has left, the nesting order of intercepts and numbered replies.
 */
#include "tcp/connection_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Records the byte runs the connection hands to the socket.
struct TSendLog {
    TIdConnectionIntercept Intercept;
    std::vector<std::string> Sends;
    explicit TSendLog(TIdTCPConnection &connection) {
        // The handler captures this log, and the connection is given the address of its member, so
        // the log must not be moved while in use. It reads the stream without changing it, and the
        // bytes go on as they were.
        Intercept.OnSend = [this](TObject *, TStream &s) {
            std::string bytes(static_cast<size_t>(s.Size()), '\0');
            s.ReadBuffer(bytes.data(), s.Size());
            Sends.push_back(bytes);
        };
        connection.SetIntercept(&Intercept);
    }
};

// The server records everything the client sent once the client closes.
void RecordAll(TLoopbackServer &server) {
    server.Then([&server](TServerConnection &c) { server.Record(c.ReadUntilClose()); });
}

TEST_F(ConnectionTest, WriteBufferLeavesInOneSend) {
    RecordAll(Server);
    Open();
    TSendLog log(Client);
    // With -1 no size triggers a flush, so the three lines are held until EndWriteBuffer.
    Client.BeginWriteBuffer(-1);
    Client.WriteLine("GET / HTTP/1.1");
    Client.WriteLine("Host: x");
    Client.WriteLine();
    EXPECT_TRUE(log.Sends.empty());
    Client.EndWriteBuffer();
    EXPECT_EQ(log.Sends, std::vector<std::string>{"GET / HTTP/1.1\r\nHost: x\r\n\r\n"});
    // No buffer is left after the end, which is why the next two writes go straight out.
    EXPECT_EQ(Client.PendingOutput(), nullptr);

    // Unbuffered, each write is a send of its own.
    Client.WriteText("a");
    Client.WriteText("b");
    EXPECT_EQ(log.Sends.size(), 3u);
    Client.CloseConnection();
    ASSERT_TRUE(Server.WaitIdle());
    EXPECT_EQ(Server.Requests(), std::vector<std::string>{"GET / HTTP/1.1\r\nHost: x\r\n\r\nab"});
}

TEST_F(ConnectionTest, FlushThresholdAndCancel) {
    RecordAll(Server);
    Open();
    TSendLog log(Client);
    Client.BeginWriteBuffer(10);
    Client.WriteText("0123456789abcdefghijklmno"); // 25 bytes
    // One run of the threshold's size leaves, and the other 15 bytes stay although they exceed the
    // threshold themselves. EndWriteBuffer then sends them as a single run.
    EXPECT_EQ(log.Sends, std::vector<std::string>{"0123456789"});
    EXPECT_EQ(Client.PendingOutput()->Size(), 15);
    Client.EndWriteBuffer();
    EXPECT_EQ(log.Sends, (std::vector<std::string>{"0123456789", "abcdefghijklmno"}));

    Client.BeginWriteBuffer(-1);
    Client.WriteText("dropped");
    // Discards the held text, so the EndWriteBuffer that follows has nothing to send.
    Client.CancelWriteBuffer();
    Client.EndWriteBuffer();
    EXPECT_EQ(log.Sends.size(), 2u);
    Client.CloseConnection();
    ASSERT_TRUE(Server.WaitIdle());
    EXPECT_EQ(Server.Requests(), std::vector<std::string>{"0123456789abcdefghijklmno"});
}

TEST_F(ConnectionTest, WritesNeedAnOpenConnection) {
    Client.WriteText(""); // nothing to write: not even checked
    EXPECT_EQ(MessageOf<EIdNotConnected>([&] { Client.WriteText("x"); }), "Not Connected");
}

// A stream whose size promises 10 bytes but which holds only "abc".
class TShortStream : public TStream {
public:
    int64_t Read(void *buffer, int64_t count) override {
        // The position can lie beyond the three held bytes. At 10 the remainder would be 3 - 10 =
        // -7, which is raised to 0 and reads as the end of the data.
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, 3 - FPosition));
        static constexpr char kHeld[] = "abc";
        std::memcpy(buffer, kHeld + FPosition, static_cast<size_t>(n));
        FPosition += n;
        return n;
    }
    int64_t Write(const void *, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        // Seeking from the end gives 10 whatever the offset, which is the size this stream claims.
        FPosition = origin == soBeginning ? offset : origin == soCurrent ? FPosition + offset : 10;
        return FPosition;
    }
    void SetSize(int64_t) override {}

private:
    int64_t FPosition = 0;
};

TEST_F(ConnectionTest, WriteFromStream) {
    RecordAll(Server);
    Open();
    int begins = 0, ends = 0;
    Client.OnWorkBegin = [&](TObject *, TWorkMode m, int64_t max) {
        begins += m == wmWrite;
        // Starting at position 2 of "abcdef" leaves four bytes, and the count sent ahead of them
        // is not part of the announced maximum.
        EXPECT_EQ(max, 4);
    };
    Client.OnWorkEnd = [&](TObject *, TWorkMode m) { ends += m == wmWrite; };
    TStringStream source("abcdef");
    source.SetPosition(2);
    Client.WriteFromStream(source, false, true); // from the position, with a count
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);

    // Removed because the next two streams have other totals and would fail the check for 4. The
    // end handler stays and goes on counting.
    Client.OnWorkBegin = nullptr;
    Client.SendBufferSize = 3; // blocks of 3 bytes, gathered by the write buffer
    TStringStream whole("0123456");
    whole.SetPosition(5);
    Client.BeginWriteBuffer(-1);
    // The default call starts from the beginning, so all seven bytes are sent although the
    // position was 5.
    Client.WriteFromStream(whole);
    Client.EndWriteBuffer();

    TShortStream shortStream;
    // The three real bytes go out before the next read comes back empty, so the server receives
    // "abc" in spite of the exception.
    EXPECT_EQ(MessageOf<EIdNoDataToRead>([&] { Client.WriteFromStream(shortStream); }),
              "No data to read.");
    EXPECT_EQ(ends, 3); // ended also when the stream ran dry
    EXPECT_EQ(Client.Work(wmWrite).WorkLevel, 0);

    Client.CloseConnection();
    ASSERT_TRUE(Server.WaitIdle());
    // The length is given because of the leading zero bytes: a four-byte count of 4, then "cdef".
    std::string sent("\0\0\0\4cdef", 8);
    sent.append("0123456").append("abc");
    EXPECT_EQ(Server.Requests(), std::vector<std::string>{sent});
}

TEST_F(ConnectionTest, WriteFileBytes) {
    RecordAll(Server);
    Open();
    // The error comes before anything is sent, as the server's record at the end holds nothing but
    // the real file's bytes.
    EXPECT_EQ(MessageOf<EIdFileNotFound>([&] { Client.WriteFileBytes("/nonexistent/file.bin"); }),
              "File \"/nonexistent/file.bin\" not found");
    // mkstemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/zentrovel-send-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "file bytes", 10), 10);
    ::close(fd);
    EXPECT_EQ(Client.WriteFileBytes(path), 10);
    ::unlink(path);
    Client.CloseConnection();
    ASSERT_TRUE(Server.WaitIdle());
    EXPECT_EQ(Server.Requests(), std::vector<std::string>{"file bytes"});
}

TEST_F(ConnectionTest, WriteAfterThePeerLeftRaisesInsteadOfKillingTheProcess) {
    Server.Then([](TServerConnection &c) { c.Close(); });
    Open();
    // Makes sure that the server has finished its script, including the close, before the first
    // write.
    ASSERT_TRUE(Server.WaitIdle());
    // The first sends may still be accepted; one soon fails with the socket
    // error (and without SIGPIPE, which would end this test program).
    const std::string block(4096, 'x');
    bool raised = false;
    // The limit of 1000 blocks, about 4 MB, keeps the test from running on if no error ever comes.
    for (int i = 0; i < 1000 && !raised; ++i) {
        try {
            Client.WriteText(block);
        } catch (const EIdSocketError &e) {
            raised = true;
            EXPECT_TRUE(e.SocketErrorCode() == 10058 || e.SocketErrorCode() == 10054 ||
                        e.SocketErrorCode() == 10053)
                << e.SocketErrorCode();
            // Searching backwards from index 0 can match only at the start, so this tests the
            // prefix of the message.
            EXPECT_EQ(e.Message().rfind("Socket Error # ", 0), 0u);
        } catch (const EIdConnClosedGracefully &) {
            raised = true; // the close was noticed first
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(Client.IsConnected());
}

TEST_F(ConnectionTest, WriteAfterANoticedCloseRaisesEvenWithInputPending) {
    Script({"abc"}, seClose);
    Open();
    // This read is what notices the close. The write below must then fail at once, although
    // pending input could still serve a read.
    EXPECT_EQ(Client.ReadLine(), "");
    ASSERT_EQ(Pending(), "abc");
    EXPECT_EQ(MessageOf<EIdConnClosedGracefully>([&] { Client.WriteText("x"); }),
              "Connection Closed Gracefully.");
}

TEST_F(ConnectionTest, InterceptsSeeAndRewriteTheBytes) {
    Server.Then([](TServerConnection &c) {
        std::string got = c.ReadRequest();
        c.Send(got);
        c.WaitForPeerClose();
    });
    TIdConnectionIntercept outer, inner;
    outer.SetNestedIntercept(&inner);
    std::vector<std::string> order;
    outer.OnConnect = [&](TObject *) { order.push_back("outer connect"); };
    inner.OnConnect = [&](TObject *) { order.push_back("inner connect"); };
    outer.OnDisconnect = [&](TObject *) { order.push_back("outer disconnect"); };
    inner.OnDisconnect = [&](TObject *) { order.push_back("inner disconnect"); };
    // Sending passes the outer intercept first, receiving the inner one.
    auto rewrite = [&order](const char *name, char from, char to) {
        return [&order, name, from, to](TObject *, TStream &s) {
            order.push_back(name);
            std::string bytes(static_cast<size_t>(s.Size()), '\0');
            s.ReadBuffer(bytes.data(), s.Size());
            for (char &c : bytes)
                if (c == from)
                    c = to;
            // The read left the position at the end, so without emptying the stream the new bytes
            // would follow the old ones.
            s.SetSize(0);
            s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        };
    };
    outer.OnSend = rewrite("outer send", 'a', 'b');
    inner.OnSend = rewrite("inner send", 'b', 'c');
    inner.OnReceive = rewrite("inner receive", 'c', 'd');
    outer.OnReceive = rewrite("outer receive", 'd', 'e');
    // Set before the open so that the connect handlers take part in the recorded order.
    Client.SetIntercept(&outer);
    Client.OpenConnection();
    EXPECT_EQ(outer.InterceptedConnection(), &Client);
    // The letter shows the order as well. Outer turns a into b and inner b into c; the server
    // echoes c, which inner turns into d and outer into e. With the two swapped on sending, the
    // server would get b and the result would differ.
    Client.WriteText("a\r\n\r\n");
    EXPECT_EQ(Client.ReadLine(), "e");
    // Disconnecting runs from the inner intercept to the outer one, the reverse of connecting, and
    // detaches the outer one from the client.
    Client.DropSocket();
    EXPECT_EQ(outer.InterceptedConnection(), nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"outer connect", "inner connect", "outer send",
                                               "inner send", "inner receive", "outer receive",
                                               "inner disconnect", "outer disconnect"}));
}

TEST_F(ConnectionTest, NumberedReplies) {
    Server.Then([](TServerConnection &c) {
        char line[16];
        // MSG_WAITALL holds the server until the six bytes of "HELO x" are there, even if they
        // arrive in parts.
        if (::recv(c.Fd(), line, 6, MSG_WAITALL) == 6)
            c.Send("\r\n250-first\r\n250-second\r\n250 last\r\n500 no\r\n");
        c.WaitForPeerClose();
    });
    Open();
    // The reply starts with an empty line that must be skipped. A hyphen after the code means that
    // more lines follow, and a space marks the last one.
    EXPECT_EQ(Client.SendCommand("HELO x"), 250);
    EXPECT_EQ(Client.LastReply().NumericCode(), 250);
    EXPECT_EQ(Client.LastReply().Text().Text(), "first\r\nsecond\r\nlast\r\n");
    // The second reply has code 500, which is not in the accepted list, so it is raised with its
    // code and text.
    EXPECT_EQ(FailureOf([&] {
                  Client.AwaitReply({200, 250});
              }),
              "EIdProtocolReplyError 500: no\r\n");
}

} // namespace
