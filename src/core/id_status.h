#pragma once
// The progress a network component reports for the status bar: a code and
// the table text it is shown with.

enum TIdStatus {
    hsResolving,
    hsConnecting,
    hsConnected,
    hsDisconnecting,
    hsDisconnected,
    hsStatusText,
    ftpTransfer,
    ftpReady,
    ftpAborted,
};

// Status texts, by TIdStatus value.
extern const char *const RSStatusResolving;
extern const char *const RSStatusConnecting;
extern const char *const RSStatusConnected;
extern const char *const RSStatusDisconnecting;
extern const char *const RSStatusDisconnected;
extern const char *const RSStatusText;

// The table text of a status code (placeholders unfilled).
const char *StatusText(TIdStatus status);
