#pragma once
// Reading a response body by the framing its header fields announce
// (DecideFraming): a sized body, chunks and their trailers, or everything
// until the close.

#include "http/body_framing.h"

class TIdHTTPResponse;
class TIdTCPConnection;

// The framing of the answer whose head has been read, decided from its
// request's method, its status code and its header fields.
TIdBodyFraming ResponseFraming(TIdHTTPResponse &response);

// Raises the failure of an answer whose framing is bfInvalidLength
// (SInvalidContentLength, with the values as received); does nothing for
// any other. The caller closes the connection: the answer's end is unknown.
void RefuseInvalidFraming(TIdHTTPResponse &response);

// Reads the body of the answer whose head connection has just given into
// response.BodyStream (nothing when that is null). A sized body cut short by
// a close fails with EIdConnClosedGracefully, unless tolerateShortBody
// (error bodies and bodies read to be dropped); the bytes that came are
// kept either way. A body whose end cannot be found marks response's
// FramingLost.
void ReadResponseBody(TIdTCPConnection &connection, TIdHTTPResponse &response,
                      bool tolerateShortBody = false);
