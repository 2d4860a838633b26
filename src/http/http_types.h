#pragma once
// The HTTP client's enumerations: request methods, options, protocol
// versions, routes and the verdicts of the response decision.

#include <cstdint>
#include <initializer_list>
#include <string_view>

enum TIdHTTPMethod { hmHead, hmGet, hmPost, hmOptions, hmTrace, hmPut, hmDelete, hmConnect };

enum TIdHTTPOption { hoInProcessAuth, hoKeepOrigProtocol, hoForceEncodeParams };

// A set of TIdHTTPOption values.
class TIdHTTPOptions {
public:
    constexpr TIdHTTPOptions() = default;
    constexpr TIdHTTPOptions(std::initializer_list<TIdHTTPOption> options) {
        for (TIdHTTPOption o : options)
            FBits |= Bit(o);
    }
    constexpr bool Contains(TIdHTTPOption o) const { return (FBits & Bit(o)) != 0; }
    constexpr void Include(TIdHTTPOption o) { FBits |= Bit(o); }
    constexpr void Exclude(TIdHTTPOption o) { FBits &= ~Bit(o); }
    constexpr bool operator==(const TIdHTTPOptions &) const = default;

private:
    static constexpr uint32_t Bit(TIdHTTPOption o) { return 1u << static_cast<unsigned>(o); }
    uint32_t FBits = 0;
};

enum TIdHTTPProtocolVersion { pv1_0, pv1_1 };

// The version text written after "HTTP/" and looked for in status lines.
inline constexpr std::string_view ProtocolVersionText[] = {"1.0", "1.1"};

enum TIdHTTPRoute { hrDirect, hrDirectSecure, hrProxy, hrProxyTunnel };

// What the request cycle does after judging an answer.
enum TIdHTTPNextStep {
    nsFollow,    // send the request again, to the target now in the request record
    nsDone,      // the cycle ends normally
    nsUndecided, // no verdict: the cycle fails
    nsRetryAuth  // send the request again with credentials, within this cycle
};
