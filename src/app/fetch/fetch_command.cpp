#include "app/fetch/fetch_command.h"

#include "app/fetch/counting_stream.h"
#include "app/fetch/reply_decoding_stream.h"
#include "coding/content_decoder.h"
#include "core/id_exceptions.h"
#include "core/text.h"
#include "http/http_client.h"
#include "message/header_list.h"

#include <cstring>
#include <optional>
#include <utility>

namespace {

// Splits text at CR LF, CR or LF. An added entry is a line of its own even
// when it is empty or ends in a break.
void SplitLines(std::vector<std::string> &lines, std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.emplace_back(text.substr(start));
}

// Sends a refused answer's body into the fetch's sink for one fetch, and
// takes it back whichever way the fetch ends.
class TRefusedBodyRoute {
public:
    TRefusedBodyRoute(TIdHTTP &http, TStream &sink)
        : FHttp(http), FSaved(std::exchange(http.RefusedBodyStream, &sink)) {}
    ~TRefusedBodyRoute() { FHttp.RefusedBodyStream = FSaved; }
    TRefusedBodyRoute(const TRefusedBodyRoute &) = delete;
    TRefusedBodyRoute &operator=(const TRefusedBodyRoute &) = delete;

private:
    TIdHTTP &FHttp;  // not owned: the fetch's client
    TStream *FSaved; // not owned: what the client's owner had set, usually none
};

// The answer's header lines, then its status line.
void AddAnswerLines(std::vector<std::string> &lines, TIdHTTP &http) {
    // Straight from the header lines: the text area would split their
    // joined text at every CR LF, CR and LF, and a line holding none of
    // them (nearly every one) is simply itself.
    const TIdHeaderList &block = http.Reply().HeaderBlock();
    lines.reserve(lines.size() + static_cast<size_t>(block.Count()) + 1);
    for (int i = 0; i < block.Count(); ++i) {
        const std::string &line = block.Strings(i);
        // Two scans of the whole line: find_first_of would look each
        // byte up in the set of two, a library call per byte.
        if (std::memchr(line.data(), '\r', line.size()) == nullptr &&
            std::memchr(line.data(), '\n', line.size()) == nullptr)
            lines.push_back(line);
        else
            SplitLines(lines, line);
    }
    SplitLines(lines, http.StatusLine());
}

} // namespace

void AddTextAreaEntry(std::vector<std::string> &lines, std::string_view text) {
    SplitLines(lines, text);
}

std::string OneLineText(std::string_view text) {
    std::vector<std::string> lines;
    SplitLines(lines, text);
    std::string joined;
    for (const std::string &line : lines) {
        if (!joined.empty())
            joined += ' ';
        joined += line;
    }
    return joined;
}

void ApplyWindowSettings(TIdHTTP &http) {
    http.MaxLineAction = maException;
    http.ReadTimeout = 0;
    http.SetAllowCookies(true);
    http.ProxyParams().BasicAuthentication = false;
    http.ProxyParams().SetProxyPort(0);
    http.Request().SetContentLength(-1);
    http.Request().ContentRangeStart = 0;
    http.Request().ContentRangeEnd = 0;
    http.Request().ContentType = "text/html";
    http.Request().Accept = "text/html, */*";
    http.Request().BasicAuthentication = false;
    http.HTTPOptions = {hoForceEncodeParams};
}

TFetchResult GetHTML(TIdHTTP &http, const std::string &url, const std::string &agent) {
    // The body is read to its end, so the connection can serve the next
    // request, and counted instead of kept.
    TCountingStream body;
    TFetchEnd end;
    return GetHTMLInto(http, url, agent, body, end);
}

TFetchResult GetHTMLInto(TIdHTTP &http, const std::string &url, const std::string &agent,
                         TStream &body, TFetchEnd &end, TReplyDecoding decoding) {
    TFetchResult result;
    http.Request().UserAgent = agent;
    try {
        // What is counted, hashed and read downstream is the decoded body, of
        // a refused answer as of an accepted one: a server's 403 page is
        // compared with its 200 page, so both are read the same way.
        TReplyDecodingStream decoder(http, body, decoding);
        TRefusedBodyRoute route(http, decoder);
        std::optional<EIdHTTPProtocolException> refusal;
        try {
            try {
                http.GetToStream(url, decoder);
            } catch (const EIdHTTPProtocolException &e) {
                refusal = e;
            }
            decoder.Finish();
        } catch (const EIdContentDecodingError &e) {
            // Where the coded stream went wrong says nothing of where the
            // answer ends: the connection serves no other request.
            http.CloseConnection();
            // The answer did come, and its head says who sent what: it is
            // shown as any answer is, with the failure after it.
            AddAnswerLines(result.Lines, http);
            AddTextAreaEntry(result.Lines, e.Message());
            result.BodyBytes = decoder.ReceivedBytes();
            result.ContentEncoding = decoder.ContentEncoding();
            end.Failure = e.Message();
            end.Answered = true;
            return result;
        }
        result.BodyBytes = decoder.ReceivedBytes();
        result.ContentEncoding = decoder.ContentEncoding();
        result.DecodedBytes = decoder.DecodedBytes();
        result.Decoded = decoder.Undone();
        end.Answered = true;
        if (refusal) {
            // The message of a refused answer is its status line.
            AddTextAreaEntry(result.Lines,
                             refusal->Message() + "\r\n" + IntToStr(refusal->ReplyCode()));
            end.RefusedCode = refusal->ReplyCode();
            end.RefusedBody = refusal->ErrorBody();
            return result;
        }
        AddAnswerLines(result.Lines, http);
        result.Accepted = true;
    } catch (const EIdException &e) {
        AddTextAreaEntry(result.Lines, e.Message());
        end.Failure = e.Message();
    }
    return result;
}

void CancelTransfer(TIdHTTP &http) {
    // The wait that pumped the event that led here is still running inside
    // the transport; the connection keeps that alive until the wait has
    // unwound, so a full close (with its status texts) is safe here.
    http.CloseConnection();
}
