/*
 * Defines the closed-connection message once, for every file that raises it.
 */
#include "core/id_exceptions.h"

const char *const RSConnClosedGracefully = "Connection Closed Gracefully.";
