#pragma once
// A fetch handed to someone else: the curl command line that sends the
// same request lines, to be pasted into a POSIX shell.

#include <cstdint>
#include <string>
#include <string_view>

class TIdHTTP;

// text as one word of a POSIX shell: in single quotes, each quote inside
// written as '\'' . Every byte but NUL (which no argument can hold) comes
// through unchanged.
std::string ShellQuote(std::string_view text);

// The curl command for a GET of url with agent on the client's request
// settings: its header lines as -H options (lines curl would add by itself
// and the client does not send are removed), headers printed and the body
// dropped as the fetch does; with follow, redirects followed up to
// maxRedirects. Host is left to curl, which derives it the same way.
// Credentials are masked unless showSecrets.
std::string CurlCommand(TIdHTTP &http, const std::string &url, const std::string &agent,
                        bool follow, int32_t maxRedirects, bool showSecrets = false);
