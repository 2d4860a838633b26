#pragma once
// The one lock of the socket layer.

#include "core/sync.h"

// Guards the count of live network components and the creation and freeing
// of StackInstance.
TCriticalSection &StackLock();
