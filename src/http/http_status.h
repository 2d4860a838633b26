#pragma once
// The HTTP status codes the client acts on (RFC 9110 15), and the class a
// code belongs to. What each code means for the body, the connection or the
// next request is decided where that decision is made; this header only
// names them.

#include <cstdint>

inline constexpr int32_t kStatusContinue = 100;
inline constexpr int32_t kStatusSwitchingProtocols = 101;
inline constexpr int32_t kStatusNoContent = 204;
inline constexpr int32_t kStatusNotModified = 304;
inline constexpr int32_t kStatusUnauthorized = 401;
inline constexpr int32_t kStatusProxyAuthenticationRequired = 407;

// The first digit: 1 informational, 2 successful, 3 redirection, 4 and 5
// errors. The division truncates toward zero, so no code (-1) is class 0.
constexpr int32_t StatusClass(int32_t code) {
    return code / 100;
}

// Whether the answer asks for credentials: the server's (401) or the proxy's
// (407).
constexpr bool AsksForCredentials(int32_t code) {
    return code == kStatusUnauthorized || code == kStatusProxyAuthenticationRequired;
}
