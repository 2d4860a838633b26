/*
 * Checks line reads, exact reads and copies into streams against pieces that the server sends in a
 * known order. They share one pending-input buffer: receives append to it, and a line or exact
 * read takes bytes from it when the request can be met in full. A failed read therefore leaves its
 * bytes for the next call, which is why results are checked together with Pending(). Once the
 * peer's close has been noticed it is reported a single time, and what a later read does depends
 * on the bytes still pending.
 */
#include "tcp/connection_fixture.h"

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

TEST_F(ConnectionTest, LineEndingsAndTerminatorsSplitOverReceives) {
    struct Case {
        const char *name;
        std::vector<std::string> pieces; // each arrives in a receive of its own
        const char *terminator;
        std::string line;
        std::string pending; // left after the line
    };
    // The split cases make the search resume across receives. With "xxE", "N", "Dyy" the
    // terminator END is complete only in the third receive, so a search that restarted at the
    // newly arrived bytes would miss it. With "ab", "c\r", "\nrest" the CR is already pending when
    // the LF arrives and must still be removed from the line.
    const Case cases[] = {
        {"CR LF", {"abc\r\n"}, "\n", "abc", ""},
        {"LF", {"abc\n"}, "\n", "abc", ""},
        {"empty line", {"\r\nx"}, "\n", "", "x"},
        {"only the CR before LF goes", {"a\r\r\n"}, "\n", "a\r", ""},
        {"empty terminator means LF", {"abc\r\n"}, "", "abc", ""},
        {"CR and LF in two receives", {"ab", "c\r", "\nrest"}, "\n", "abc", "rest"},
        {"CR LF terminator split", {"ab\r", "\ncd"}, "\r\n", "ab", "cd"},
        {"long terminator split thrice", {"xxE", "N", "Dyy"}, "END", "xx", "yy"},
        {"CR stays before another terminator", {"ab\rX"}, "X", "ab\r", ""},
        {"terminator after a searched run", {"aaaa", "aaaa", "a;b"}, ";", "aaaaaaaaa", "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Script(c.pieces, seHold, true);
        Open(true);
        EXPECT_EQ(Client.ReadLine(c.terminator), c.line);
        EXPECT_FALSE(Client.LastLineSplit());
        EXPECT_FALSE(Client.LastLineNoData());
        // Wait (bounded) until every scripted byte is pending.
        while (Pending().size() < c.pending.size())
            Client.ReceiveIntoBuffer(true);
        EXPECT_EQ(Pending(), c.pending);
        Client.CloseConnection();
    }
}

TEST_F(ConnectionTest, LengthLimitCountsTheBytesBeforeTheTerminator) {
    struct Case {
        const char *name;
        size_t length;
        const char *ending;
        int32_t maxLength; // -1: MaxLineLength (16384)
        bool tooLong;
    };
    // A CR before the LF counts towards the limit. 16383 bytes and a CR make 16384, which is
    // allowed; 16384 and a CR make 16385, which is not, though the same length with a bare LF
    // passes. Without a terminator the read must fail once the limit is passed instead of waiting
    // for one, and a limit of 0 turns the check off.
    const Case cases[] = {
        {"16383 and CR LF", 16383, "\r\n", -1, false}, {"16384 and CR LF", 16384, "\r\n", -1, true},
        {"16384 and LF", 16384, "\n", -1, false},      {"no terminator yet", 20000, "", -1, true},
        {"no limit", 100000, "\n", 0, false},
    };
    Client.ReadTimeout = 5000; // a wrong "wait for more" fails instead of hanging
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body(c.length, 'x');
        Script({body + c.ending}, seHold);
        Open();
        if (c.tooLong) {
            // The error can come before the whole body has arrived, so the case without a
            // terminator expects no more than 16385 pending bytes, the first count over the limit.
            EXPECT_EQ(MessageOf<EIdReadLnMaxLineLengthExceeded>(
                          [&] { Client.ReadLine("\n", -1, c.maxLength); }),
                      "Max line length exceeded.");
            // Every byte is still pending: a larger limit reads the line.
            if (*c.ending)
                EXPECT_EQ(Client.ReadLine("\n", -1, 0), body);
            else
                EXPECT_GE(Pending().size(), 16385u);
        } else {
            EXPECT_EQ(Client.ReadLine("\n", -1, c.maxLength).size(), c.length);
        }
        Client.CloseConnection();
    }
}

TEST_F(ConnectionTest, SplitAtTheLimit) {
    Script({"abcdefgh\nij\n"}, seHold);
    Open();
    Client.MaxLineAction = maSplit;
    // The first four bytes come back as a split part. The remaining "efgh" is exactly at the limit
    // but is followed by the terminator, so it counts as a complete line and the flag is cleared.
    EXPECT_EQ(Client.ReadLine("\n", -1, 4), "abcd");
    EXPECT_TRUE(Client.LastLineSplit());
    EXPECT_EQ(Client.ReadLine("\n", -1, 4), "efgh");
    EXPECT_FALSE(Client.LastLineSplit());
    EXPECT_EQ(Client.ReadLine("\n", -1, 4), "ij");
}

TEST_F(ConnectionTest, PeerCloseWithPartialLinePending) {
    Script({"abc"}, seClose, true);
    Open(true);
    // The partial line is never returned: the read ends without data.
    EXPECT_EQ(Client.ReadLine(), "");
    // This flag is what tells the empty result from a real empty line.
    EXPECT_TRUE(Client.LastLineNoData());
    EXPECT_EQ(Pending(), "abc");
    EXPECT_EQ(Events, (std::vector<std::string>{"Disconnected.", "<OnDisconnected>"}));
    EXPECT_FALSE(Client.IsConnected());

    // The close is already known, so a second line read raises instead of returning an empty
    // string again.
    EXPECT_EQ(MessageOf<EIdConnClosedGracefully>([&] { Client.ReadLine(); }),
              "Connection Closed Gracefully.");
    // Too few bytes pending after the close: not connected.
    char buffer[10];
    EXPECT_EQ(MessageOf<EIdNotConnected>([&] { Client.ReadExact(buffer, 10); }), "Not Connected");
    // Pending bytes that complete a read are still served.
    Client.ReadExact(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(Events.size(), 2u); // the close was reported once
}

TEST_F(ConnectionTest, PeerCloseWithNothingPending) {
    Script({}, seClose);
    Open();
    // With nothing pending the very first read raises, unlike the case above where a partial line
    // was held.
    EXPECT_THROW(Client.ReadLine(), EIdConnClosedGracefully);
    EXPECT_EQ(Events, (std::vector<std::string>{"Disconnected.", "<OnDisconnected>"}));
    EXPECT_THROW(Client.ReadLine(), EIdConnClosedGracefully);
    EXPECT_EQ(Events.size(), 2u);
}

TEST_F(ConnectionTest, ResetByThePeerIsASocketError) {
    // The reset waits for the client's word: a reset that overtakes the end
    // of the connect would fail the connect itself (10057 from reading the
    // peer's address), which is another path than the one under test.
    Server.Then([](TServerConnection &c) {
        c.ReadRequest();
        c.Send("ab");
        c.Reset();
    });
    Open();
    Client.WriteText("go\r\n\r\n");
    // A reset is raised as a socket error with its code and is not treated as a graceful close.
    EXPECT_EQ(FailureOf([&] { Client.ReadLine(); }),
              "EIdSocketError 10054: Socket Error # 10054\r\nConnection reset by peer.");
}

TEST_F(ConnectionTest, ReadExactKeepsAShortReadPending) {
    Script({"12345"}, seClose);
    Open();
    char buffer[10];
    // Five of the ten bytes arrive before the close. The read takes none of them from the pending
    // input.
    EXPECT_THROW(Client.ReadExact(buffer, 10), EIdConnClosedGracefully);
    EXPECT_EQ(Pending(), "12345");
}

TEST_F(ConnectionTest, ReadTimeoutRaisesAndKeepsTheConnection) {
    Script({"partial"}, seHold);
    Open();
    Client.ReadTimeout = 500;
    const auto start = Clock::now();
    EXPECT_EQ(MessageOf<EIdReadTimeout>([&] { Client.ReadLine(); }), "Read Timeout");
    const auto took = Clock::now() - start;
    // The lower bound sits 20 ms under the time-out to allow for timer rounding.
    EXPECT_GE(took, std::chrono::milliseconds(480));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(Client.IsConnected());
    EXPECT_EQ(Pending(), "partial");

    // An explicit time-out ends the line read the same way.
    Client.ReadTimeout = 0;
    const auto again = Clock::now();
    // ReadTimeout is 0 here, so the 200 passed in the call is the limit that ends the read.
    EXPECT_THROW(Client.ReadLine("\n", 200), EIdReadTimeout);
    EXPECT_GE(Clock::now() - again, std::chrono::milliseconds(190));
    EXPECT_EQ(Pending(), "partial");
}

TEST_F(ConnectionTest, ProbeCloseOnQuietAndClosedConnections) {
    // The server keeps the connection open until released, so the first probe is sure to meet a
    // quiet connection and the second a closed one.
    Server.Then([this](TServerConnection &c) {
        Server.WaitRelease();
        c.Close();
    });
    Open();
    Client.ProbeClose(true); // quiet: nothing happens
    EXPECT_TRUE(Client.IsConnected());
    EXPECT_TRUE(Events.empty());

    Server.Release();
    ASSERT_TRUE(Client.IOHandler()->WaitReadable(5000)); // the close has arrived
    Client.ProbeClose(false);
    EXPECT_EQ(Events, (std::vector<std::string>{"Disconnected.", "<OnDisconnected>"}));
    EXPECT_FALSE(Client.IsConnected());
}

TEST_F(ConnectionTest, ASCIIFilterClearsTheTopBit) {
    Script({"\xC3\xA9", "\xC3\n"}, seHold, true);
    Open(true);
    Client.ASCIIFilter = true;
    // Clearing the top bit turns C3 into 43 and A9 into 29. The LF is unaffected and still ends
    // the line.
    EXPECT_EQ(Client.ReadLine(), "\x43\x29\x43");
}

// --- reading into streams ----------------------------------------------------

struct TWorkRecord {
    std::vector<int64_t> Begins, Counts;
    int Ends = 0;
    // The handlers capture this record by address, so it must stay in place for as long as the
    // component can call them.
    void Attach(TIdComponent &c) {
        c.OnWorkBegin = [this](TObject *, TWorkMode m, int64_t max) {
            if (m == wmRead)
                Begins.push_back(max);
        };
        c.OnWork = [this](TObject *, TWorkMode m, int64_t n) {
            if (m == wmRead)
                Counts.push_back(n);
        };
        c.OnWorkEnd = [this](TObject *, TWorkMode m) { Ends += m == wmRead; };
    }
};

// The pattern repeats after 251 bytes, because 7 and 251 share no factor; a block written at a
// wrong offset is then very likely to differ.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 % 251);
    return s;
}

TEST_F(ConnectionTest, SizedReadTakesExactlyTheCount) {
    const std::string body = Bytes(70000);
    // The last piece carries the final 29990 bytes of the body together with the next line, so the
    // read has to stop in the middle of a receive.
    Script({body.substr(0, 10), body.substr(10, 40000), body.substr(40010) + "NEXT\n"}, seHold,
           true);
    Open(true);
    Client.ReceiveIntoBuffer(true); // the first piece is pending before the read
    TWorkRecord work;
    work.Attach(Client);
    TMemoryStream stream;
    Client.ReadToStream(stream, 70000);
    ASSERT_EQ(stream.Size(), 70000);
    EXPECT_EQ(std::memcmp(stream.Memory(), body.data(), body.size()), 0);
    EXPECT_EQ(stream.Position(), 70000);
    EXPECT_EQ(Client.ReadLine(), "NEXT"); // what follows stays pending
    EXPECT_EQ(work.Begins, std::vector<int64_t>{70000});
    EXPECT_EQ(work.Ends, 1);
    ASSERT_FALSE(work.Counts.empty());
    // OnWork passes a running total, which includes the ten bytes that were pending before the
    // read began.
    EXPECT_EQ(work.Counts.back(), 70000);
}

TEST_F(ConnectionTest, SizedReadCutShortKeepsWhatWasWritten) {
    Script({std::string(30, 'a'), std::string(40, 'b')}, seClose, true);
    Open(true);
    Client.ReceiveIntoBuffer(true);
    TMemoryStream stream;
    // After the 30 pending bytes the read still wants 70. Just 40 arrive before the close, so that
    // block is not completed.
    EXPECT_THROW(Client.ReadToStream(stream, 100), EIdConnClosedGracefully);
    // The pending 30 were written; the unfinished block stays pending.
    EXPECT_EQ(stream.Size(), 30);
    EXPECT_EQ(Pending(), std::string(40, 'b'));
}

TEST_F(ConnectionTest, HostileCountReservesNothingUpFront) {
    Script({"0123456789"}, seClose, true);
    Open(true);
    TMemoryStream stream;
    EXPECT_THROW(Client.ReadToStream(stream, 2147483647), EIdConnClosedGracefully);
    // The count may come from the peer, so the stream must grow with the data received. Reserving
    // 2147483647 bytes at the start would break this bound.
    EXPECT_LT(stream.Capacity(), 1 << 20);
    EXPECT_EQ(stream.Size(), 0); // the only block never completed
    EXPECT_EQ(Pending(), "0123456789");
}

TEST_F(ConnectionTest, UntilCloseTakesEverything) {
    const std::string body = Bytes(100000);
    Script({body.substr(0, 100), body.substr(100)}, seClose, true);
    Open(true);
    TWorkRecord work;
    work.Attach(Client);
    TStringStream stream;
    // Reading until the close makes the close the normal end, so nothing is raised. The total is
    // unknown beforehand, which is why the work begins with a maximum of 0.
    Client.ReadToStream(stream, -1, true);
    EXPECT_EQ(stream.DataString(), body);
    EXPECT_EQ(Client.PendingInput().Size(), 0);
    EXPECT_EQ(work.Begins, std::vector<int64_t>{0});
    EXPECT_EQ(work.Ends, 1);
}

TEST_F(ConnectionTest, CountZeroAndCountPrefix) {
    // The length 9 is given because the text starts with zero bytes: four for the count and five
    // for "hello". With "rest" that makes the 13 bytes awaited below.
    Script({std::string("\0\0\0\5hello", 9) + "rest"}, seHold);
    Open();
    TStringStream stream;
    while (Client.PendingInput().Size() < 13)
        Client.ReceiveIntoBuffer(true);
    // A count of 0 reads nothing and must not take the four count bytes either.
    Client.ReadToStream(stream, 0);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(Client.PendingInput().Size(), 13);
    Client.ReadToStream(stream); // -1: a 4-byte count in network order first
    EXPECT_EQ(stream.DataString(), "hello");
    EXPECT_EQ(Pending(), "rest");
}

TEST_F(ConnectionTest, ReadUntilCloseAndReadAvailable) {
    Script({"one ", "two"}, seClose, true);
    Open(true);
    EXPECT_EQ(Client.ReadUntilClose(), "one two");
    // The earlier call consumed both pieces and met the close, so this one finds nothing and
    // returns an empty string.
    EXPECT_EQ(Client.ReadAvailable(), ""); // closed: no raise
}

} // namespace
