#pragma once
// The base of every network component that reports progress: status texts
// for the status bar, byte counts of reads and writes, and the lifetime of
// the process-wide socket stack, which exists exactly while at least one
// such component does.

#include "core/base_component.h"
#include "core/id_events.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

class TIdComponent : public TIdBaseComponent {
public:
    // Creates StackInstance when this is the first live component; a failure
    // to create it passes out and leaves the count as it was.
    explicit TIdComponent(TComponent *owner = nullptr);
    // Frees the owned components first (their sockets close while the stack
    // exists), then frees StackInstance when this was the last component.
    ~TIdComponent() override;

    TIdStatusEvent OnStatus;
    TWorkEvent OnWork;
    TWorkBeginEvent OnWorkBegin;
    TWorkEndEvent OnWorkEnd;

    // Calls OnStatus with the code's text formatted with the first argument
    // (an empty text when none is given). Builds nothing when OnStatus is
    // unassigned.
    void ReportStatus(TIdStatus status, std::initializer_list<std::string_view> args = {});

    // Work brackets nest per mode; only the outermost start and end raise
    // events, and progress outside a bracket is ignored.
    virtual void WorkStarted(TWorkMode mode, int64_t total);
    virtual void WorkProgress(TWorkMode mode, int64_t count);
    virtual void WorkFinished(TWorkMode mode);
    const WorkInfo &Work(TWorkMode mode) const { return FWork[mode]; }

private:
    WorkInfo FWork[2];
};

// Number of TIdComponent objects alive.
int32_t LiveComponentCount();
