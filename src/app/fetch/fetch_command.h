#pragma once
// The fetch command, free of any window toolkit: one GET of a URL with a
// User-Agent text on the session's client, turned into the lines the text
// area shows. The window and zentrovel-cli both drive it.

#include "app/fetch/reply_decoding_stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIdHTTP;
class TStream;

struct TFetchResult {
    // The text area's lines after the fetch (it is cleared before each one):
    // the answer's header lines and its status line last; or the status line
    // and the code of an answer the client refused; or a failure's message;
    // or, for an answer whose body could not be decoded, its header lines,
    // its status line and then the failure's message.
    std::vector<std::string> Lines;
    // The client accepted the answer (the first case above).
    bool Accepted = false;
    // Body bytes read and dropped, as received: of the accepted answer, or
    // of the refused one (its body goes through the same decoding and into
    // the same sink).
    int64_t BodyBytes = 0;
    // The answer's Content-Encoding as received ("" for none), and the body's
    // bytes once decoded: none when a coding listed is not one this system
    // undoes (the body is then left as received), or when decoding failed.
    std::string ContentEncoding;
    std::optional<int64_t> DecodedBytes;
    // The codings undone, in the order undone (the last one listed first);
    // empty when the body was not decoded or decoding failed.
    std::vector<TIdContentCoding> Decoded;
};

// Gives a client the settings the window gives its own: no read time-out, an
// over-long line is a failure, cookies kept for the session, no proxy, and
// the request fields of a plain HTML GET.
void ApplyWindowSettings(TIdHTTP &http);

// The fetch: sets the request's User-Agent to agent exactly (an empty text
// sends none), GETs url and reads the body to its end without keeping it.
// Failures of the network code become lines; any other exception (an
// unusable port text, memory) passes on to the caller.
TFetchResult GetHTML(TIdHTTP &http, const std::string &url, const std::string &agent);

// How a fetch ended, for callers that keep more than the lines.
struct TFetchEnd {
    std::optional<int32_t> RefusedCode; // the code of an answer the client refused
    // The start of that answer's body as received (the exception's
    // ErrorBody); the sink got all of it, decoded.
    std::string RefusedBody;
    // The message of a network failure, or of a body that could not be
    // decoded.
    std::optional<std::string> Failure;
    // An answer came and the client's Reply is it: accepted, refused, or one
    // whose body could not be decoded (Failure set).
    bool Answered = false;
};

// GetHTML with the body written into the caller's sink (it only needs to
// take bytes in order) instead of being counted and dropped: the accepted
// answer's body, or the refused answer's, decoded alike, as decoding says.
// A body that cannot be decoded fails the fetch and closes its connection.
TFetchResult GetHTMLInto(TIdHTTP &http, const std::string &url, const std::string &agent,
                         TStream &body, TFetchEnd &end, TReplyDecoding decoding = rdAsAsked);

// Ends a fetch that is waiting on the network, from inside that wait (the
// window's anti-freeze pump): the connection is closed under it, so the
// fetch fails with the closed connection's message and unwinds normally.
void CancelTransfer(TIdHTTP &http);

// Appends text to lines the way a text area takes an added entry: CR LF,
// CR or LF each start a new line, so an entry may add several lines.
void AddTextAreaEntry(std::vector<std::string> &lines, std::string_view text);

// A failure's message on one line, its lines joined by spaces: the socket
// errors span several.
std::string OneLineText(std::string_view text);
