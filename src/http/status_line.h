#pragma once
// Reading a response's status line: its code and its protocol version.

#include "http/http_types.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The status code is the word after the first space (RFC 9112 4:
// status-line = HTTP-version SP status-code SP [ reason-phrase ]), read with
// the system's integer rule after blanks and control bytes around it are
// trimmed, so peers that put several spaces between the parts still give
// their code. -1 when there is no integer there.
inline constexpr int32_t kNoStatusCode = -1;
int32_t ParseStatusCode(std::string_view statusLine);

// The version named at positions 6 to 8 of "HTTP/x.y ...", compared without
// regard to case; none for any other text.
std::optional<TIdHTTPProtocolVersion> StatusLineVersion(std::string_view statusLine);
