#pragma once
// The base of every network component that reports progress: status texts
// for the status bar, byte counts of reads and writes, and the lifetime of
// the process-wide socket stack, which exists exactly while at least one
// such component does. Also the anti-freeze hook that blocking waits consult
// so a window can keep painting (and cancel) while a fetch blocks.

#include "app/platform/sync.h"
#include "tcp/base_component.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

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

enum TWorkMode { wmRead, wmWrite };

// Status texts, by TIdStatus value.
extern const char *const RSStatusResolving;     // "Resolving hostname %s."
extern const char *const RSStatusConnecting;    // "Connecting to %s."
extern const char *const RSStatusConnected;     // "Connected."
extern const char *const RSStatusDisconnecting; // "Disconnecting."
extern const char *const RSStatusDisconnected;  // "Disconnected."
extern const char *const RSStatusText;          // "%s"
extern const char *const RSOnlyOneAntiFreeze; // "Only one TIdAntiFreeze can exist per application."

// The table text of a status code (placeholders unfilled).
const char *StatusText(TIdStatus status);

using TNotifyEvent = std::function<void(TObject *Sender)>;
using TIdStatusEvent =
    std::function<void(TObject *ASender, TIdStatus AStatus, const std::string &AStatusText)>;
// Byte counts are 64-bit so a body beyond 2 GiB counts without overflow.
using TWorkBeginEvent =
    std::function<void(TObject *Sender, TWorkMode AWorkMode, int64_t AWorkCountMax)>;
using TWorkEvent = std::function<void(TObject *Sender, TWorkMode AWorkMode, int64_t AWorkCount)>;
using TWorkEndEvent = std::function<void(TObject *Sender, TWorkMode AWorkMode)>;

struct WorkInfo {
    int64_t WorkCount = 0;    // bytes reported since the outermost WorkStarted
    int64_t WorkCountMax = 0; // total given to the outermost WorkStarted; 0 = none
    int32_t WorkLevel = 0;    // starts not yet ended
};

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

// Guards LiveComponentCount and the creation and freeing of StackInstance.
TCriticalSection &StackLock();
// Number of TIdComponent objects alive.
int32_t LiveComponentCount();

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
