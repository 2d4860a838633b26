#pragma once
// The anti-freeze hook that blocking waits consult so a window can keep
// painting (and cancel) while a fetch blocks its thread.

#include "core/base_component.h"

#include <cstdint>

extern const char *const RSOnlyOneAntiFreeze;

// A component that keeps a window responsive while the network code blocks
// on the main thread: waits call PumpMessages between short slices. The
// last one constructed is the registered one.
class TIdAntiFreezeBase : public TIdBaseComponent {
public:
    explicit TIdAntiFreezeBase(TComponent *owner = nullptr);
    ~TIdAntiFreezeBase() override;

    bool Active = true;
    bool ApplicationHasPriority = true;
    int32_t IdleTimeOut = 250; // ms: the longest slice a wait blocks between pumps
    bool OnlyWhenIdle = true;

    // Lets the window process its events. It may close the connection that
    // is waiting (CloseConnection or DropSocket on the same thread): the wait
    // then fails with the closed connection's own exception.
    virtual void PumpMessages() = 0;
};

// The registered anti-freeze component, or none.
TIdAntiFreezeBase *ActiveAntiFreeze();
// True when an anti-freeze is registered and active and the caller runs on
// the main thread.
bool AntiFreezeInUse();
// Pumps when in use and (idle or not OnlyWhenIdle or force).
void AntiFreezePump(bool idle, bool force);
