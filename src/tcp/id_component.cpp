/*
 * Counts live components under StackLock, so that the first one constructed creates StackInstance
 * and the last one destroyed frees it. Work brackets keep a level per mode: WorkStarted raises it,
 * WorkProgress counts only while it is above 0, and WorkFinished lowers it. A separate
 * process-wide pointer, set by the anti-freeze constructor, is what AntiFreezePump consults before
 * it pumps.
 */
#include "tcp/id_component.h"

#include "app/platform/text.h"
#include "sockets/socket_stack.h"
#include "util/string_helpers.h"

const char *const RSStatusResolving = "Resolving hostname %s.";
const char *const RSStatusConnecting = "Connecting to %s.";
const char *const RSStatusConnected = "Connected.";
const char *const RSStatusDisconnecting = "Disconnecting.";
const char *const RSStatusDisconnected = "Disconnected.";
const char *const RSStatusText = "%s";
const char *const RSOnlyOneAntiFreeze = "Only one TIdAntiFreeze can exist per application.";

namespace {

// Indexed by TIdStatus value, so the order must match the enum. The last four entries pass the
// caller's argument through unchanged.
const char *const kStatusTexts[] = {
    RSStatusResolving,     RSStatusConnecting,   RSStatusConnected,
    RSStatusDisconnecting, RSStatusDisconnected, RSStatusText,
    RSStatusText,          RSStatusText,         RSStatusText,
};

int32_t GLiveComponentCount = 0; // guarded by StackLock
std::atomic<TIdAntiFreezeBase *> GActiveAntiFreeze{nullptr};

} // namespace

const char *StatusText(TIdStatus status) {
    return kStatusTexts[status];
}

TCriticalSection &StackLock() {
    // Never destroyed: components freed during static destruction still lock it.
    static TCriticalSection *lock = new TCriticalSection;
    return *lock;
}

int32_t LiveComponentCount() {
    TCriticalSectionGuard guard(StackLock());
    return GLiveComponentCount;
}

TIdComponent::TIdComponent(TComponent *owner) : TIdBaseComponent(owner) {
    TCriticalSectionGuard guard(StackLock());
    if (GLiveComponentCount == 0)
        StackInstance = TIdStack::MakeStack(); // a failure leaves the count untouched
    ++GLiveComponentCount;
}

TIdComponent::~TIdComponent() {
    // Runs before the lock and the decrement: owned components lower the count in their own
    // destructors, and this one still being counted keeps it above 0 until they are gone.
    DestroyComponents();
    TCriticalSectionGuard guard(StackLock());
    if (--GLiveComponentCount == 0)
        StackInstance.reset();
}

void TIdComponent::ReportStatus(TIdStatus status, std::initializer_list<std::string_view> args) {
    if (!OnStatus)
        return;
    // Every table text has at most one placeholder; surplus arguments are ignored.
    const std::string first = args.size() > 0 ? std::string(*args.begin()) : std::string();
    const std::string text = Format(StatusText(status), first.c_str());
    OnStatus(this, status, text);
}

void TIdComponent::WorkStarted(TWorkMode mode, int64_t total) {
    WorkInfo &work = FWork[mode];
    // With starts of 100 and then 40, the second only lifts the level to 2; the total stays 100
    // and the count runs on.
    if (++work.WorkLevel != 1)
        return;
    work.WorkCountMax = total;
    work.WorkCount = 0;
    if (OnWorkBegin)
        OnWorkBegin(this, mode, total);
}

void TIdComponent::WorkProgress(TWorkMode mode, int64_t count) {
    WorkInfo &work = FWork[mode];
    if (work.WorkLevel <= 0)
        return;
    work.WorkCount += count;
    if (OnWork)
        OnWork(this, mode, work.WorkCount);
}

void TIdComponent::WorkFinished(TWorkMode mode) {
    WorkInfo &work = FWork[mode];
    // The event comes before the level drops, so a bracket opened inside the handler counts as
    // nested and raises no events.
    if (work.WorkLevel == 1 && OnWorkEnd)
        OnWorkEnd(this, mode);
    --work.WorkLevel;
}

TIdAntiFreezeBase::TIdAntiFreezeBase(TComponent *owner) : TIdBaseComponent(owner) {
    GActiveAntiFreeze.store(this);
}

TIdAntiFreezeBase::~TIdAntiFreezeBase() {
    // Only the registered one unregisters: freeing one that a later one
    // replaced must not leave the later one unregistered.
    TIdAntiFreezeBase *self = this;
    // A failed exchange writes the current pointer into its first argument, hence the local copy
    // of this.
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
    // With OnlyWhenIdle at its default of true, a call with idle and force both false pumps
    // nothing.
    if (af->Active && (idle || !af->OnlyWhenIdle || force))
        af->PumpMessages();
}
