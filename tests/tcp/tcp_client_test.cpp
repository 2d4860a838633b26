/*
 * Drives the client's opening and closing against a scripted loopback server and compares the
 * exact order of status texts and handler calls. A test queues what the server will do, opens the
 * connection and then reads Events, which the handlers fill in the order they run. Several tests
 * also check whether the transport survives: dropping the socket or failing to connect keeps it
 * for the next open, while closing the connection releases it. The last group runs code from the
 * message pump while a connect or read is blocked, to show that the blocked call ends or goes on
 * correctly.
 */
#include "core/anti_freeze_base.h"
#include "tcp/connection_fixture.h"

#include "support/failing_ports.h"

#include <chrono>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

class ClientTest : public ConnectionTest {
protected:
    ClientTest() {
        // Replaces the handler set by the base fixture so that the sender is kept as well. Senders
        // grows for status texts alone, so after an open it holds two entries while Events holds
        // three.
        Client.OnStatus = [this](TObject *sender, TIdStatus, const std::string &text) {
            Events.push_back(text);
            Senders.push_back(sender);
        };
        Client.OnConnected = [this](TObject *sender) {
            EXPECT_EQ(sender, &Client);
            Events.push_back("<OnConnected>");
        };
    }
    std::vector<TObject *> Senders;
};

TEST_F(ClientTest, StatusSequenceForADottedHost) {
    Script({}, seHold);
    Client.OpenConnection();
    EXPECT_EQ(Events, (std::vector<std::string>{"Connecting to 127.0.0.1.", "Connected.",
                                                "<OnConnected>"}));
    // The transport reports its own step; the client the rest.
    ASSERT_EQ(Senders.size(), 2u);
    EXPECT_EQ(Senders[0], Client.IOHandler());
    EXPECT_EQ(Senders[1], &Client);
    // No transport was set beforehand, so the open created one that belongs to the client.
    EXPECT_TRUE(Client.OwnsIOHandler());
    EXPECT_NE(Client.SocketHandler(), nullptr);
}

TEST_F(ClientTest, StatusSequenceForLocalhost) {
    Script({}, seHold);
    // The name is reported as it was given, capitals included, and the address it resolves to
    // appears in the next status. A dotted host skips the resolving step.
    Client.SetHost("LOCALHOST");
    Client.OpenConnection();
    EXPECT_EQ(Events,
              (std::vector<std::string>{"Resolving hostname LOCALHOST.", "Connecting to 127.0.0.1.",
                                        "Connected.", "<OnConnected>"}));
}

TEST_F(ClientTest, AlreadyConnectedLeavesTheConnectionUsable) {
    Server.Serve({"pong\r\n"});
    Client.OpenConnection();
    // The second open must raise without touching the live socket; the exchange after it would
    // fail otherwise.
    EXPECT_EQ(MessageOf<EIdAlreadyConnected>([&] { Client.OpenConnection(); }),
              "Already connected.");
    Client.WriteText("ping\r\n\r\n");
    EXPECT_EQ(Client.ReadLine(), "pong");
}

TEST_F(ClientTest, FailedOpensKeepTheTransportForTheNextTry) {
    struct Case {
        const char *name;
        std::string host;
        const char *failure;
        std::vector<std::string> events;
    };
    TRefusingPort refusing;
    const Case cases[] = {
        {"unknown host",
         "nothing.invalid",
         "EIdSocketError 11001: Socket Error # 11001\r\nHost not found.",
         {"Resolving hostname nothing.invalid."}},
        {"refused",
         "127.0.0.1",
         "EIdSocketError 10061: Socket Error # 10061\r\nConnection refused.",
         {"Connecting to 127.0.0.1."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Client.SetHost(c.host);
        Client.SetPort(refusing.Port());
        // The first attempt stores the transport it left behind, and the second compares against
        // it to prove that no new one was made.
        TIdIOHandler *transport = nullptr;
        for (int attempt = 0; attempt < 2; ++attempt) {
            Events.clear();
            EXPECT_EQ(FailureOf([&] { Client.OpenConnection(); }), c.failure);
            EXPECT_EQ(Events, c.events); // nothing reported for the failure itself
            ASSERT_NE(Client.IOHandler(), nullptr);
            EXPECT_FALSE(Client.IOHandler()->IsOpen());
            if (attempt == 1) {
                EXPECT_EQ(Client.IOHandler(), transport); // reused
            }
            transport = Client.IOHandler();
        }
        // Releases the transport, so the next case starts with one of its own. The events this
        // adds are cleared at the start of the next attempt.
        Client.CloseConnection();
    }
}

TEST_F(ClientTest, ConnectTimeout) {
    TUnansweredPort silent;
    Client.SetPort(silent.Port());
    const auto start = Clock::now();
    EXPECT_EQ(MessageOf<EIdConnectTimeout>([&] { Client.OpenConnection(300); }),
              "Connect timed out.");
    // The bound is far above the 300 ms limit to allow for a slow machine, yet still shows that
    // the limit was applied.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(Client.IsConnected());
}

TEST_F(ClientTest, CloseReportsEveryTime) {
    Script({}, seHold);
    Open();
    Client.CloseConnection();
    EXPECT_EQ(Events,
              (std::vector<std::string>{"Disconnecting.", "<OnDisconnected>", "Disconnected."}));
    EXPECT_EQ(Client.IOHandler(), nullptr);
    EXPECT_FALSE(Client.OwnsIOHandler());
    Events.clear();
    Client.CloseConnection(); // already closed: reported again
    EXPECT_EQ(Events,
              (std::vector<std::string>{"Disconnecting.", "<OnDisconnected>", "Disconnected."}));
}

TEST_F(ClientTest, ServerCloseThenClientClose) {
    Script({"bye\r\n"}, seClose);
    Open();
    EXPECT_EQ(Client.ReadLine(), "bye");
    // An ended stream also counts as readable. Without this wait the probe could run before the
    // close arrives and report nothing.
    ASSERT_TRUE(Client.IOHandler()->WaitReadable(5000)); // the close has arrived
    Client.ProbeClose(false);
    Client.CloseConnection();
    // The probe reports the peer's close with the first two entries; the client's own close then
    // adds its usual three, although the connection was already gone.
    EXPECT_EQ(Events,
              (std::vector<std::string>{"Disconnected.", "<OnDisconnected>", "Disconnecting.",
                                        "<OnDisconnected>", "Disconnected."}));
}

TEST_F(ClientTest, TheTransportKeepsTheStatusHandlerItWasGiven) {
    Script({}, seHold);
    Script({}, seHold);
    Client.OpenConnection();
    std::vector<std::string> later;
    Client.OnStatus = [&](TObject *, TIdStatus, const std::string &text) { later.push_back(text); };
    // Closes the socket but keeps the transport, which still holds the first handler. On the next
    // open "Connecting to" therefore goes to Events, and the later handler sees just the client's
    // own "Connected.".
    Client.DropSocket();
    Client.OpenConnection(); // same transport: its handler is the first one
    EXPECT_EQ(later, std::vector<std::string>{"Connected."});
    Client.CloseConnection();
    later.clear();
    Client.OpenConnection(); // a new transport gets the new handler
    EXPECT_EQ(later, (std::vector<std::string>{"Connecting to 127.0.0.1.", "Connected."}));
}

TEST_F(ClientTest, AFailingOnConnectedClosesTheSocket) {
    Script({}, seHold);
    // The handler runs after "Connected." has been reported. Its exception reaches the caller of
    // OpenConnection, and the socket is closed on the way while the transport object stays.
    Client.OnConnected = [](TObject *) { throw EIdException("refused by handler"); };
    EXPECT_THROW(Client.OpenConnection(), EIdException);
    ASSERT_NE(Client.IOHandler(), nullptr);
    EXPECT_FALSE(Client.IOHandler()->IsOpen());
    EXPECT_EQ(Events.back(), "Connected.");
}

TEST_F(ClientTest, ConnectAndReadAll) {
    Script({"all ", "of it"}, seClose, true);
    // Set by hand because the fixture's Open would connect already, and ConnectAndReadAll does its
    // own opening. The acknowledgements force the two pieces into separate receives, so the result
    // must be joined.
    Client.SetIOHandler(&Acking);
    EXPECT_EQ(Client.ConnectAndReadAll(), "all of it");
    EXPECT_FALSE(Client.IsConnected());
    EXPECT_EQ(Events.back(), "Disconnected.");
}

TEST_F(ClientTest, DestroyingAnOpenClientReportsNothing) {
    Script({}, seHold);
    auto client = std::make_unique<TIdTCPClient>();
    client->SetHost("127.0.0.1");
    client->SetPort(Server.Port());
    client->OpenConnection();
    int events = 0;
    // Installed after the open, so the counter sees nothing but what the destructor would report.
    client->OnStatus = [&](TObject *, TIdStatus, const std::string &) { ++events; };
    client->OnDisconnected = [&](TObject *) { ++events; };
    client.reset();
    EXPECT_EQ(events, 0);
}

// --- a window cancelling a blocked fetch from its message pump ---------------

// Runs `action` from the first pump, as a window's Escape handler would.
class TCancellingAntiFreeze : public TIdAntiFreezeBase {
public:
    std::function<void()> Action;
    int Pumps = 0;
    void PumpMessages() override {
        // The old count is tested and raised before the action runs, so a pump nested inside the
        // action cannot start it again.
        if (Pumps++ == 0 && Action)
            Action();
    }
};

TEST_F(ClientTest, CloseFromThePumpEndsABlockedRead) {
    struct Case {
        const char *name;
        bool close; // CloseConnection, else DropSocket
    };
    for (const Case c : {Case{"CloseConnection", true}, Case{"DropSocket", false}}) {
        SCOPED_TRACE(c.name);
        Script({}, seHold);
        Open();
        // Created after Open, so that the first pump falls into the blocked read and not into the
        // connect.
        TCancellingAntiFreeze af;
        af.IdleTimeOut = 20;
        af.Action = [&] {
            if (c.close)
                Client.CloseConnection();
            else
                Client.DropSocket();
        };
        const auto start = Clock::now();
        // The server sends nothing, so the pumped action is what ends this read. Both ways of
        // cutting the connection surface as the same exception.
        EXPECT_EQ(MessageOf<EIdConnClosedGracefully>([&] { Client.ReadLine(); }),
                  "Connection Closed Gracefully.");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_GE(af.Pumps, 1);
        EXPECT_FALSE(Client.IsConnected());
        if (c.close) {
            EXPECT_EQ(Client.IOHandler(), nullptr);
            EXPECT_EQ(Events, (std::vector<std::string>{"Disconnecting.", "<OnDisconnected>",
                                                        "Disconnected."}));
        }
        // Releases the transport that DropSocket leaves behind; after the CloseConnection case it
        // merely reports again, and those events are cleared.
        Client.CloseConnection();
        Events.clear();
    }
}

TEST_F(ClientTest, CloseFromThePumpEndsABlockedConnect) {
    TUnansweredPort silent;
    Client.SetPort(silent.Port());
    TCancellingAntiFreeze af;
    af.IdleTimeOut = 20;
    // Closing during a connect raises EIdClosedSocket, unlike the blocked read, which ends with
    // the graceful-close error.
    af.Action = [&] { Client.CloseConnection(); };
    const auto start = Clock::now();
    // With a window alive, even this connect runs on the connect thread.
    EXPECT_EQ(MessageOf<EIdClosedSocket>([&] { Client.OpenConnection(); }), "Disconnected.");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Client.IOHandler(), nullptr);
}

TEST_F(ClientTest, PumpDuringAReadThatGetsItsData) {
    Server.Then([this](TServerConnection &c) {
        Server.WaitRelease();
        c.Send("late\r\n");
        c.WaitForPeerClose();
    });
    Open();
    TCancellingAntiFreeze af;
    af.IdleTimeOut = 10;
    // The server waits for this release before it sends, so the line cannot arrive until the read
    // has pumped at least once. A read that blocked without pumping would not get its data.
    af.Action = [this] { Server.Release(); };
    EXPECT_EQ(Client.ReadLine(), "late");
}

} // namespace
