#include "core/anti_freeze_base.h"

#include "core/thread.h"

#include <atomic>

const char *const RSOnlyOneAntiFreeze = "Only one TIdAntiFreeze can exist per application.";

namespace {

std::atomic<TIdAntiFreezeBase *> GActiveAntiFreeze{nullptr};

} // namespace

TIdAntiFreezeBase::TIdAntiFreezeBase(TComponent *owner) : TIdBaseComponent(owner) {
    GActiveAntiFreeze.store(this);
}

TIdAntiFreezeBase::~TIdAntiFreezeBase() {
    // Only the registered one unregisters: freeing one that a later one
    // replaced must not leave the later one unregistered.
    TIdAntiFreezeBase *self = this;
    GActiveAntiFreeze.compare_exchange_strong(self, nullptr);
}

TIdAntiFreezeBase *ActiveAntiFreeze() {
    return GActiveAntiFreeze.load();
}

bool AntiFreezeInUse() {
    TIdAntiFreezeBase *af = GActiveAntiFreeze.load();
    return af && OnMainThread() && af->Active;
}

void AntiFreezePump(bool idle, bool force) {
    if (!AntiFreezeInUse())
        return;
    TIdAntiFreezeBase *af = GActiveAntiFreeze.load();
    if (af->Active && (idle || !af->OnlyWhenIdle || force))
        af->PumpMessages();
}
