#include "app/inspect/curl_command.h"

#include "app/inspect/request_masking.h"
#include "core/text.h"
#include "http/http_client.h"
#include "http/request_target.h"

namespace {

// Lines curl sends unless told otherwise; "-H 'Name:'" removes one.
const char *const kCurlOwnLines[] = {"User-Agent", "Accept"};

std::string LineName(const std::string &line) {
    return Trim(std::string_view(line).substr(0, line.find(':')));
}

// The URL with its target as the client sends it (RequestTargetText), so
// curl, which refuses a space and sends other bytes as they are, asks for
// the same; scheme and authority stay as written, and the fragment, which
// no request carries, goes.
std::string SentUrl(std::string_view url) {
    const size_t scheme = url.find("://");
    const size_t target =
        scheme == std::string_view::npos ? 0 : url.find_first_of("/?#", scheme + 3);
    if (target == std::string_view::npos)
        return std::string(url);
    const std::string_view path = url.substr(target, url.find('#', target) - target);
    return std::string(url.substr(0, target)) + RequestTargetText(path);
}

// Milliseconds as curl's decimal seconds ("0.25", "2").
std::string SecondsText(int32_t ms) {
    std::string text = IntToStr(ms / 1000);
    if (const int32_t rest = ms % 1000; rest != 0) {
        std::string digits = IntToStr(rest);
        digits.insert(0, 3 - digits.size(), '0');
        text += "." + digits.substr(0, digits.find_last_not_of('0') + 1);
    }
    return text;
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
                        const TCurlOptions &options) {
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
    if (options.Follow)
        command += " --location --max-redirs " + IntToStr(options.MaxRedirects);
    if (!options.CAFile.empty())
        command += " --cacert " + ShellQuote(options.CAFile);
    if (options.Insecure)
        command += " --insecure";
    if (options.ConnectTimeoutMs > 0)
        command += " --connect-timeout " + SecondsText(options.ConnectTimeoutMs);
    if (options.MaxTimeMs > 0)
        command += " --max-time " + SecondsText(options.MaxTimeMs);
    bool sent[std::size(kCurlOwnLines)] = {};
    for (int i = 0; i < block.Count(); ++i) {
        const std::string &line = block.Strings(i);
        if (line.empty() || SameText(LineName(line), "Host"))
            continue;
        for (size_t k = 0; k < std::size(kCurlOwnLines); ++k)
            if (SameText(LineName(line), kCurlOwnLines[k]))
                sent[k] = true;
        command += " -H " + ShellQuote(options.ShowSecrets ? line : MaskedHeadLine(line));
    }
    for (size_t k = 0; k < std::size(kCurlOwnLines); ++k)
        if (!sent[k])
            command += " -H " + ShellQuote(std::string(kCurlOwnLines[k]) + ":");
    return command + " " + ShellQuote(SentUrl(url));
}
