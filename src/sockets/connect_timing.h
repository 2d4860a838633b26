#pragma once
// When a transport reached each step of opening its connection, as typed
// points on the steady clock, for timing a fetch. A display text says the
// same in words (the status events); code reads these instead of parsing
// those texts.

#include <chrono>
#include <optional>

using TIdTimePoint = std::chrono::steady_clock::time_point;

// The steps of the last connection a transport opened; a step that did not
// happen is unset. Each point is taken as the step ends or begins, so they
// come in the order written here.
struct TIdConnectTiming {
    // The host's addresses were asked for, and were known. For an address
    // literal nothing is looked up and the two are a moment apart.
    std::optional<TIdTimePoint> ResolveStart;
    std::optional<TIdTimePoint> ResolveEnd;
    // The first TCP connect began, and one connected (after any addresses
    // that failed before it).
    std::optional<TIdTimePoint> ConnectStart;
    std::optional<TIdTimePoint> ConnectEnd;
    // The TLS handshake began, and ended well; unset on a plain connection.
    std::optional<TIdTimePoint> TLSStart;
    std::optional<TIdTimePoint> TLSEnd;
};
