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

// What the fetch does besides its request lines, for curl to do the same.
struct TCurlOptions {
    bool Follow = false;          // redirects followed,
    int32_t MaxRedirects = 10;    // up to this many
    bool ShowSecrets = false;     // credentials in the lines unmasked
    std::string CAFile;           // certificates trusted instead of the system's
    bool Insecure = false;        // neither certificate nor name checked
    int32_t ConnectTimeoutMs = 0; // a connect given up after this; 0 = none
    int32_t MaxTimeMs = 0;        // a whole fetch given up after this; 0 = none
};

// The curl command for a GET of url (an address with its host: resolve one
// without first) with agent on the client's request settings: its header
// lines as -H options (lines curl would add by itself and the client does
// not send are removed), headers printed and the body dropped as the fetch
// does, and the options; the URL's target percent-encoded as the client
// sends it. Host is left to curl, which derives it the same way.
// Credentials are masked unless options.ShowSecrets.
std::string CurlCommand(TIdHTTP &http, const std::string &url, const std::string &agent,
                        const TCurlOptions &options = {});
