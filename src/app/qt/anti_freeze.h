#pragma once
// Keeps the window responsive while the client waits on the network: the
// waits of the connection call PumpMessages between short waits, and this
// one lets Qt handle what has queued up (repaints, keys, the close button).

#include "core/anti_freeze_base.h"

class TIdAntiFreeze : public TIdAntiFreezeBase {
public:
    using TIdAntiFreezeBase::TIdAntiFreezeBase;
    void PumpMessages() override;
};
