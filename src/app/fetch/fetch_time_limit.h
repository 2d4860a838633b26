#pragma once
// A limit on the time of one whole fetch (connect, request, answer and
// body). The connection's waits consult the anti-freeze between short
// slices; this one closes the connection under the fetch once the time is
// up, so the fetch unwinds as after Escape in the window.

#include "core/anti_freeze_base.h"

#include <chrono>
#include <cstdint>

class TIdHTTP;

extern const char *const SOperationTimedOut;

class TFetchTimeLimit : public TIdAntiFreezeBase {
public:
    // The longest slice a wait blocks before the clock is looked at.
    static constexpr int32_t kCheckInterval = 20;

    // http is not owned and must outlive this limit.
    TFetchTimeLimit(TIdHTTP &http, int32_t limitMs);

    // Starts the clock of the next fetch.
    void Start();
    // The time ran out during the last fetch and it was ended for that.
    bool Expired() const { return FExpired; }
    void PumpMessages() override;

private:
    TIdHTTP &FHttp;
    std::chrono::milliseconds FLimit;
    std::chrono::steady_clock::time_point FDeadline;
    bool FExpired = false;
};
