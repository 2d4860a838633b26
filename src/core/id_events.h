#pragma once
// The events a network component raises: plain notices, status reports and
// the byte counts of reads and writes.

#include "core/id_status.h"
#include "core/object.h"

#include <cstdint>
#include <functional>
#include <string>

enum TWorkMode { wmRead, wmWrite };

using TNotifyEvent = std::function<void(TObject *Sender)>;
using TIdStatusEvent =
    std::function<void(TObject *ASender, TIdStatus AStatus, const std::string &AStatusText)>;
// Byte counts are 64-bit so a body beyond 2 GiB counts without overflow.
using TWorkBeginEvent =
    std::function<void(TObject *Sender, TWorkMode AWorkMode, int64_t AWorkCountMax)>;
using TWorkEvent = std::function<void(TObject *Sender, TWorkMode AWorkMode, int64_t AWorkCount)>;
using TWorkEndEvent = std::function<void(TObject *Sender, TWorkMode AWorkMode)>;

// The progress of one work mode of a component.
struct WorkInfo {
    int64_t WorkCount = 0;    // bytes reported since the outermost WorkStarted
    int64_t WorkCountMax = 0; // total given to the outermost WorkStarted; 0 = none
    int32_t WorkLevel = 0;    // starts not yet ended
};
