/*
 * Turns a TIdStatus code into its display text by using the code as an index into a fixed table.
 */
#include "core/id_status.h"

const char *const RSStatusResolving = "Resolving hostname %s.";
const char *const RSStatusConnecting = "Connecting to %s.";
const char *const RSStatusConnected = "Connected.";
const char *const RSStatusDisconnecting = "Disconnecting.";
const char *const RSStatusDisconnected = "Disconnected.";
const char *const RSStatusText = "%s";

namespace {

// The entries follow the order of TIdStatus, so a new code needs an entry at the same place; codes
// 5 to 8 share "%s".
const char *const kStatusTexts[] = {
    RSStatusResolving,     RSStatusConnecting,   RSStatusConnected,
    RSStatusDisconnecting, RSStatusDisconnected, RSStatusText,
    RSStatusText,          RSStatusText,         RSStatusText,
};

} // namespace

const char *StatusText(TIdStatus status) {
    return kStatusTexts[status];
}
