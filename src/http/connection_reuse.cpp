#include "http/connection_reuse.h"

#include "core/text.h"

namespace {
bool Says(std::string_view value, std::string_view option) {
    // The whole trimmed value is compared: a list of several options does
    // not match, as this client has always read it.
    return SameText(Trim(value), option);
}
} // namespace

bool ConnectionReusable(const TIdReuseFacts &f) {
    if (!f.Connected)
        return false;
    // Whatever follows the answer on the wire would be read as the next
    // answer: bytes that were sent beyond the framing, a body whose end was
    // lost (RFC 9112 7.1: an unreadable chunk size), or an answer whose
    // length fields disagree about where it ends (RFC 9112 6.3 (3): the
    // connection must be closed after such a message; 6.3 (5): differing
    // "Content-Length" values make the framing invalid).
    if (f.InputPending || f.FramingLost || f.ChunkedWithLength || f.LengthsDisagree)
        return false;
    // RFC 9110 15.2.2: after a 101 answer the connection speaks another
    // protocol.
    if (f.SwitchedProtocols)
        return false;
    // RFC 9112 9.3: HTTP/1.1 keeps the connection unless told "close";
    // HTTP/1.0 closes it unless told "keep-alive" (RFC 9112 C.2.2).
    if (f.ClientVersion == pv1_0)
        return Says(f.Connection, "KEEP-ALIVE") || Says(f.ProxyConnection, "KEEP-ALIVE");
    return !Says(f.Connection, "CLOSE") && !Says(f.ProxyConnection, "CLOSE");
}
