#include "app/fetch/fetch_time_limit.h"

#include "app/fetch/fetch_command.h"
#include "http/http_client.h"

const char *const SOperationTimedOut = "Operation timed out.";

TFetchTimeLimit::TFetchTimeLimit(TIdHTTP &http, int32_t limitMs) : FHttp(http), FLimit(limitMs) {
    IdleTimeOut = kCheckInterval;
    // A body that trickles in never leaves a wait idle; the clock is looked
    // at after every wait all the same.
    OnlyWhenIdle = false;
    Start();
}

void TFetchTimeLimit::Start() {
    FExpired = false;
    FDeadline = std::chrono::steady_clock::now() + FLimit;
}

void TFetchTimeLimit::PumpMessages() {
    if (!FExpired && std::chrono::steady_clock::now() < FDeadline)
        return;
    // Once the time is up, a connection the fetch opens again goes too.
    const bool open = FHttp.IOHandler() != nullptr && FHttp.IOHandler()->IsOpen();
    if (!FExpired || open) {
        FExpired = true;
        CancelTransfer(FHttp);
    }
}
