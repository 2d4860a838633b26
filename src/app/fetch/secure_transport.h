#pragma once
// The secure transport a front end gives its client for https addresses.

#include "http/http_client.h"
#include "sockets/ssl_io_handler_socket.h"

#include <memory>
#include <string>

// Makes the client's transport one that speaks TLS, checking certificates
// against caFile (the system's store when empty) unless insecure. It reports
// to the client's status handler as it is now, so set that first. The
// transport must outlive the client's use of it.
std::unique_ptr<TIdSSLIOHandlerSocket> UseSecureTransport(TIdHTTP &http, const std::string &caFile,
                                                          bool insecure);
