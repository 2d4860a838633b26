#include "app/fetch_command.h"

#include "app/counting_stream.h"
#include "core/id_exceptions.h"
#include "core/text.h"
#include "http/http_client.h"

namespace {

// Splits text at CR LF, CR or LF. A text area that is given a whole text
// ignores one final line break; an added entry is a line of its own even
// when it is empty or ends in a break.
void SplitLines(std::vector<std::string> &lines, std::string_view text, bool wholeText) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size() || !wholeText)
        lines.emplace_back(text.substr(start));
}

} // namespace

void AddTextAreaEntry(std::vector<std::string> &lines, std::string_view text) {
    SplitLines(lines, text, false);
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
                         TStream &body, TFetchEnd &end) {
    TFetchResult result;
    http.Request().UserAgent = agent;
    try {
        http.GetToStream(url, body);
        result.BodyBytes = body.Size();
        SplitLines(result.Lines, http.Reply().HeaderBlock().AllText(), true);
        AddTextAreaEntry(result.Lines, http.StatusLine());
        result.Accepted = true;
    } catch (const EIdHTTPProtocolException &e) {
        // The message of a refused answer is its status line.
        AddTextAreaEntry(result.Lines, e.Message() + "\r\n" + IntToStr(e.ReplyCode()));
        end.RefusedCode = e.ReplyCode();
        end.RefusedBody = e.ErrorBody();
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
