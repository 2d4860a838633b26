#include "http/connection_reuse.h"

#include "core/text.h"

bool HasToken(std::string_view list, std::string_view token) {
    while (true) {
        const size_t comma = list.find(',');
        if (SameText(Trim(list.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            return false;
        list.remove_prefix(comma + 1);
    }
}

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
    // Without a status code nothing after the status line can be framed;
    // whitespace-led lines before the first field (RFC 9112 2.2) were
    // consumed unread, so the head itself was not what it claims to be.
    if (f.NoStatusCode || f.LinesBeforeFirstField)
        return false;
    // RFC 9112 6.3 (4): when chunked is not the final coding the body runs
    // until the close; RFC 9112 6.1: a Transfer-Encoding in an HTTP/1.0
    // answer means the framing may be faulty, so the connection goes.
    if (f.TransferEncoded && (!f.ChunkedLast || f.AnswerVersion == pv1_0))
        return false;
    // RFC 9110 15.2.2: after a 101 answer the connection speaks another
    // protocol.
    if (f.SwitchedProtocols)
        return false;
    // RFC 9112 9.6: "close" anywhere in the list ends the connection.
    if (HasToken(f.Connection, "close") || HasToken(f.ProxyConnection, "close"))
        return false;
    // RFC 9112 9.3: HTTP/1.1 keeps the connection unless told "close";
    // HTTP/1.0, on either side, closes it unless told "keep-alive" (RFC 9112
    // C.2.2).
    if (f.ClientVersion == pv1_0 || f.AnswerVersion == pv1_0)
        return HasToken(f.Connection, "keep-alive") || HasToken(f.ProxyConnection, "keep-alive");
    return true;
}
