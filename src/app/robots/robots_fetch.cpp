#include "app/robots/robots_fetch.h"

#include "app/fetch/fetch_command.h"
#include "app/fetch/fetch_guard.h"
#include "app/fetch/fetch_time_limit.h"
#include "core/exception.h"
#include "core/stream.h"
#include "core/text.h"
#include "http/http_client.h"
#include "http/http_protocol.h"
#include "message/uri.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Ends the read of a file once a crawler has all it will parse of it: the
// rest of a huge or endless answer is never asked for.
class ERobotsFileFull : public Exception {
public:
    using Exception::Exception;
};
const char *const SRobotsFileFull = "robots.txt longer than is read";

// What is kept of a file: the part that is read, and one byte more, by
// which ParseRobotsFile tells a file cut at the limit from one that ends
// there, and a last line the limit cut from a whole one.
constexpr size_t kRobotsKeptSize = kRobotsMaxFileSize + 1;

class TRobotsBodyStream : public TStringStream {
public:
    int64_t Write(const void *buffer, int64_t count) override {
        const int64_t room = static_cast<int64_t>(kRobotsKeptSize) - Size();
        if (count <= room)
            return TStringStream::Write(buffer, count);
        TStringStream::Write(buffer, std::max<int64_t>(room, 0));
        throw ERobotsFileFull(SRobotsFileFull);
    }
};

void TakeAnswer(TRobotsDocument &document, int32_t status) {
    document.Outcome.End = rfAnswered;
    document.Outcome.StatusCode = status;
    // A redirect still asked for after the last one followed.
    if (status / 100 == 3 && status != 304)
        document.Outcome.End = rfTooManyRedirects;
}

} // namespace

std::string RobotsAddressOf(std::string_view url) {
    // The URI splitter leaves a query or fragment right after the host in
    // the host; neither belongs to the origin.
    const size_t scheme = url.find("://");
    TIdURI uri(
        url.substr(0, url.find_first_of("?#", scheme == std::string_view::npos ? 0 : scheme)));
    if (uri.Protocol.empty() || uri.Host.empty())
        return "";
    std::string address = LowerCase(uri.Protocol) + "://" + LowerCase(uri.Host);
    if (!uri.PortText.empty())
        address += ":" + uri.PortText;
    return address + "/robots.txt";
}

std::string RobotsPathOf(std::string_view url) {
    const size_t scheme = url.find("://");
    const size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t start = url.find_first_of("/?#", authority);
    if (start == std::string_view::npos || url[start] == '#')
        return "/";
    std::string path(url.substr(start, url.find('#', start) - start));
    if (path.front() == '?')
        path.insert(path.begin(), '/');
    return path;
}

TRobotsDocument FetchRobotsDocument(const std::string &address, const TClientSettings &settings,
                                    TFetchCancel *cancel) {
    TRobotsDocument document;
    try {
        // Goes after the client, so the sockets it watches are closed first.
        TFetchGuard guard(cancel, settings.TimeLimit);
        std::unique_ptr<TIdSSLIOHandlerSocket> secure;
        TIdHTTP http;
        http.OnStatus = [&http, &guard](TObject *, TIdStatus, const std::string &) {
            guard.Watch(http);
        };
        secure = SetUpClient(http, settings);
        http.HandleRedirects = true;
        // The client counts the first request as a pass: one more pass
        // than the redirects to follow.
        http.RedirectMaximum = kRobotsMaxRedirects + 1;
        guard.Watch(http);
        TRobotsBodyStream body;
        try {
            http.GetToStream(address, body);
            TakeAnswer(document, http.Reply().StatusCode);
        } catch (const ERobotsFileFull &) {
            TakeAnswer(document, http.Reply().StatusCode);
        } catch (const EIdHTTPProtocolException &e) {
            TakeAnswer(document, e.ReplyCode());
        } catch (const std::exception &e) {
            document.Outcome.End = rfFailed;
            document.Error =
                guard.TimedOut() ? std::string(SOperationTimedOut) : OneLineText(e.what());
        }
        if (document.Outcome.End != rfFailed && guard.TimedOut()) {
            document.Outcome = {};
            document.Error = SOperationTimedOut;
        }
        if (RobotsPolicyFor(document.Outcome) == rpParseBody) {
            document.Body = body.DataString();
            document.File = ParseRobotsFile(document.Body);
        }
    } catch (const std::exception &e) {
        document.Outcome = {};
        document.Error = OneLineText(e.what());
    }
    return document;
}
