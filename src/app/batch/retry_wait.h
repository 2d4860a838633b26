#pragma once
// How long a run of many URLs waits before it tries a URL again: what the
// server's Retry-After says, or a doubling back-off, never past a cap.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

// The wait a Retry-After value asks for (RFC 9110 10.2.3: delay-seconds, or
// an HTTP-date, taken against now); none for a value that is neither. A
// date already past asks for no wait.
std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view value,
                                                        std::chrono::system_clock::time_point now);

// The wait before retry number `retry` (0 for the first): the server's ask
// when it gave one, else 1 s, 2 s, 4 s, ...; at most cap either way.
std::chrono::milliseconds RetryWait(std::optional<std::chrono::milliseconds> asked, int32_t retry,
                                    std::chrono::milliseconds cap);

// Whether an answer with this status asks to be tried again later: 429 Too
// Many Requests and 503 Service Unavailable.
bool RetryableStatus(int32_t status);
