#include "http/body_reader.h"

#include "core/stream.h"
#include "core/text.h"
#include "http/body_framing.h"
#include "http/chunk_size.h"
#include "http/head_budget.h"
#include "http/http_protocol.h"
#include "tcp/tcp_connection.h"

#include <algorithm>

namespace {
// Writes what the connection still holds, up to limit bytes, into stream:
// after a close those bytes are the last of the body.
void KeepPendingBytes(TIdTCPConnection &connection, TStream &stream, int64_t limit);

// A line of a chunked body's framing. A close inside the line leaves a piece
// without its line end, which ReadLine gives as an empty line: the body was
// cut short, and that is the failure it is, not an unreadable size.
std::string ReadChunkLine(TIdTCPConnection &connection) {
    std::string line = connection.ReadLine();
    if (line.empty() && connection.LastLineNoData())
        throw EIdConnClosedGracefully(RSConnClosedGracefully);
    return line;
}

// The size of the next chunk; none when its line cannot be read as one.
std::optional<int32_t> ReadChunkSize(TIdTCPConnection &connection) {
    return ParseChunkSize(ReadChunkLine(connection));
}
} // namespace

namespace {
TIdFramingFacts FramingFactsOf(TIdHTTPResponse &response) {
    TIdFramingFacts facts;
    facts.Verb = response.RequestVerb;
    facts.StatusCode = response.ParseStatusCode();
    facts.TransferEncoding = response.TransferCodings;
    facts.ContentLength = response.ContentLength();
    facts.ContentLengthKnown = response.ContentLengthKnown;
    facts.ContentLengthInvalid = response.InvalidLength.has_value();
    return facts;
}
} // namespace

TIdBodyFraming ResponseFraming(TIdHTTPResponse &response) {
    return DecideFraming(FramingFactsOf(response));
}

void RefuseInvalidFraming(TIdHTTPResponse &response) {
    if (response.InvalidLength && ResponseFraming(response) == bfInvalidLength)
        throw EIdException(Format(SInvalidContentLength, response.InvalidLength->c_str()));
}

void ReadResponseBody(TIdTCPConnection &connection, TIdHTTPResponse &response,
                      bool tolerateShortBody) {
    if (response.BodyStream == nullptr)
        return;
    TStream &body = *response.BodyStream;
    const TIdFramingFacts facts = FramingFactsOf(response);
    try {
        switch (DecideFraming(facts)) {
        case bfNone:
            return;
        case bfInvalidLength:
            // Refused with the head already; a body read alone is not
            // guessed at either.
            RefuseInvalidFraming(response);
            return;
        case bfLength: {
            const int64_t length = facts.ContentLength;
            const int64_t start = body.Position();
            try {
                connection.ReadToStream(body, facts.ContentLength, false);
            } catch (const EIdConnClosedGracefully &) {
                KeepPendingBytes(connection, body, length - (body.Position() - start));
                if (!tolerateShortBody)
                    throw;
                return;
            }
            // A close noticed before the read began ends it without a
            // failure, with fewer bytes than announced.
            if (body.Position() - start < length && !tolerateShortBody)
                throw EIdConnClosedGracefully(RSConnClosedGracefully);
            return;
        }
        case bfChunked: {
            connection.ReportStatus(hsStatusText, {SChunkStarted});
            constexpr int32_t kUnreadable = -1;
            int32_t size = ReadChunkSize(connection).value_or(kUnreadable);
            while (size > 0) {
                connection.ReadToStream(body, size, false);
                // RFC 9112 7.1: chunk = chunk-size CRLF chunk-data CRLF. More
                // bytes before the line end mean the size did not tell where
                // the data ends, so the next size line cannot be trusted.
                size = ReadChunkLine(connection).empty()
                           ? ReadChunkSize(connection).value_or(kUnreadable)
                           : kUnreadable;
            }
            if (size == kUnreadable) {
                // RFC 9112 7.1: without a readable size the body's end is
                // lost; it ends here and the connection is not used again.
                response.FramingLost = true;
                return;
            }
            // RFC 9112 7.1.2: trailer-section = *( field-line CRLF ), then the
            // CRLF that ends the message. The fields are not used, but they
            // are held to the limits of a header block.
            TIdHeadBudget trailers;
            std::string line;
            for (ReadHeadLine(connection, trailers, line); !line.empty();
                 ReadHeadLine(connection, trailers, line)) {
            }
            return;
        }
        case bfUntilClose:
            connection.ReadToStream(body, -1, true);
            return;
        }
    } catch (...) {
        // Where the body would have ended is unknown now.
        response.FramingLost = true;
        throw;
    }
}

namespace {
void KeepPendingBytes(TIdTCPConnection &connection, TStream &stream, int64_t limit) {
    if (limit <= 0 || connection.IsConnected())
        return;
    const std::string rest = connection.ReadAvailable();
    stream.WriteBuffer(rest.data(), std::min<int64_t>(limit, static_cast<int64_t>(rest.size())));
}
} // namespace
