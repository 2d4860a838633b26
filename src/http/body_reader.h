#pragma once
// Reading a response body by the framing its header fields announce
// (DecideFraming): a sized body, chunks and their trailers, or everything
// until the close.

class TIdHTTPResponse;
class TIdTCPConnection;

// Reads the body of the answer whose head connection has just given into
// response.BodyStream (nothing when that is null). A sized body cut short by
// a close fails with EIdConnClosedGracefully, unless tolerateShortBody
// (error bodies and bodies read to be dropped); the bytes that came are
// kept either way. A body whose end cannot be found marks response's
// FramingLost.
void ReadResponseBody(TIdTCPConnection &connection, TIdHTTPResponse &response,
                      bool tolerateShortBody = false);
