#include "http/request_resend.h"

#include "core/id_exceptions.h"
#include "sockets/socket_stack.h"

bool IsIdempotent(TIdHTTPMethod verb) {
    switch (verb) {
    case hmGet:
    case hmHead:
    case hmOptions:
    case hmTrace:
    case hmPut:
    case hmDelete:
        return true;
    case hmPost:
    case hmConnect:
        return false;
    }
    return false;
}

bool PeerEndedConnection(const std::exception &failure) {
    if (dynamic_cast<const EIdConnClosedGracefully *>(&failure) != nullptr)
        return true;
    if (const auto *socket = dynamic_cast<const EIdSocketError *>(&failure)) {
        switch (socket->SocketErrorCode()) {
        case Id_WSAECONNRESET:
        case Id_WSAECONNABORTED:
        case Id_WSAESHUTDOWN: // EPIPE: the peer's reset came before the send
        case Id_WSAENOTCONN:
            return true;
        default:
            return false;
        }
    }
    return false;
}

bool MayResend(const TIdResendFacts &f) {
    // Once only: a second dead connection in a row is no stale kept one.
    if (f.Resent || !f.KeptConnection)
        return false;
    // Any byte of an answer means the server took the request up; what it
    // did with it is unknown, and a second answer could differ.
    if (f.AnswerStarted || !f.PeerEnded)
        return false;
    return IsIdempotent(f.Verb);
}
