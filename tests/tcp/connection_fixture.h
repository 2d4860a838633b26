#pragma once
// A TCP client connected to a scripted loopback server, with every status
// text and disconnect event recorded in order.

#include "tcp/tcp_client.h"

#include "support/exception_text.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <vector>

// A socket transport that answers every receive with one byte back to the
// server, so a script can send its next piece only once the client has
// received the one before: each piece then arrives in a receive of its own.
class TAckingIOHandler : public TIdIOHandlerSocket {
public:
    using TIdIOHandlerSocket::TIdIOHandlerSocket;
    int32_t ReceiveSome(void *buffer, int32_t count) override {
        const int32_t n = TIdIOHandlerSocket::ReceiveSome(buffer, count);
        if (n > 0)
            Endpoint()->SendData("k", 1, 0);
        return n;
    }
};

enum TScriptEnd {
    seHold,  // keep the connection until the client closes it
    seClose, // end the stream (FIN), then wait for the client to close
};

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() {
        Client.SetHost("127.0.0.1");
        Client.SetPort(Server.Port());
        Client.OnStatus = [this](TObject *, TIdStatus, const std::string &text) {
            Events.push_back(text);
        };
        Client.OnDisconnected = [this](TObject *sender) {
            EXPECT_EQ(sender, &Client);
            Events.push_back("<OnDisconnected>");
        };
    }

    // Waits (bounded) for the acknowledgement byte of one receive.
    static bool ReadAck(TServerConnection &c) {
        pollfd p{c.Fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kServerWait.count())) <= 0)
            return false;
        char ack;
        return ::recv(c.Fd(), &ack, 1, 0) == 1;
    }

    // Scripts the next connection: each piece is sent after the client has
    // received the previous one (with Acking), then the stream ends as asked.
    void Script(std::vector<std::string> pieces, TScriptEnd end, bool acking = false) {
        Server.Then([pieces = std::move(pieces), end, acking](TServerConnection &c) {
            for (const std::string &piece : pieces) {
                if (!c.Send(piece))
                    return;
                if (acking && !ReadAck(c))
                    return;
            }
            if (end == seClose)
                ::shutdown(c.Fd(), SHUT_WR); // unread acks then cause no reset
            c.WaitForPeerClose();
        });
    }

    // Opens the connection (through the acking transport when asked) and
    // forgets the opening's events.
    void Open(bool acking = false) {
        if (acking)
            Client.SetIOHandler(&Acking);
        Client.OpenConnection();
        Events.clear();
    }

    std::string Pending() {
        return std::string(Client.PendingInput().DataStart(),
                           static_cast<size_t>(Client.PendingInput().Size()));
    }

    TLoopbackServer Server;  // destroyed last: the client closes its socket first
    TAckingIOHandler Acking; // not owned by the client
    TIdTCPClient Client;
    std::vector<std::string> Events;
};
