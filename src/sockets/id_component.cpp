/*
 * Counts live components under the stack lock and ties the process-wide socket stack to that
 * count: the constructor that finds zero builds it, the destructor that reaches zero frees it.
 * Status and work events go out through handlers that are skipped when unassigned. The three work
 * methods share one nesting record per mode.
 */
#include "sockets/id_component.h"

#include "core/text.h"
#include "sockets/socket_stack.h"
#include "sockets/stack_lock.h"

namespace {

int32_t GLiveComponentCount = 0; // guarded by StackLock

} // namespace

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
    // The level rises for nested starts too, but they leave the outer figures alone: a start with
    // 100 and then one with 40 keep WorkCountMax at 100.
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
    // Tested before the decrement, so the handler still sees level 1 through Work().
    if (work.WorkLevel == 1 && OnWorkEnd)
        OnWorkEnd(this, mode);
    --work.WorkLevel;
}
