#include "app/inspect/curl_command.h"

#include "app/inspect/request_masking.h"
#include "core/text.h"
#include "http/http_client.h"

namespace {

// Lines curl sends unless told otherwise; "-H 'Name:'" removes one.
const char *const kCurlOwnLines[] = {"User-Agent", "Accept"};

std::string LineName(const std::string &line) {
    return Trim(std::string_view(line).substr(0, line.find(':')));
}

} // namespace

std::string ShellQuote(std::string_view text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

std::string CurlCommand(TIdHTTP &http, const std::string &url, const std::string &agent,
                        bool follow, int32_t maxRedirects, bool showSecrets) {
    TIdHTTPRequest &request = http.Request();
    const std::string savedAgent = request.UserAgent;
    request.UserAgent = agent;
    // The lines of a GET as the client builds them; the head is rebuilt
    // before every send, so building it here changes nothing on the wire.
    request.SetContentLength(-1);
    request.BuildHeaderBlock();
    request.UserAgent = savedAgent;
    const TIdHeaderList &block = request.HeaderBlock();

    // -q first: a ~/.curlrc must not add to the request. -g: brackets and
    // braces in the URL are sent, not expanded.
    std::string command = "curl -q -g -sS -D - -o /dev/null";
    if (follow)
        command += " --location --max-redirs " + IntToStr(maxRedirects);
    bool sent[std::size(kCurlOwnLines)] = {};
    for (int i = 0; i < block.Count(); ++i) {
        const std::string &line = block.Strings(i);
        if (line.empty() || SameText(LineName(line), "Host"))
            continue;
        for (size_t k = 0; k < std::size(kCurlOwnLines); ++k)
            if (SameText(LineName(line), kCurlOwnLines[k]))
                sent[k] = true;
        command += " -H " + ShellQuote(showSecrets ? line : MaskedHeadLine(line));
    }
    for (size_t k = 0; k < std::size(kCurlOwnLines); ++k)
        if (!sent[k])
            command += " -H " + ShellQuote(std::string(kCurlOwnLines[k]) + ":");
    return command + " " + ShellQuote(url);
}
