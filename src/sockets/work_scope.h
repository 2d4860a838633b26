#pragma once
// One bracket of work on a component: WorkStarted when the scope begins,
// WorkFinished when it ends, by return or by failure alike.

#include "sockets/id_component.h"

#include <cstdint>
#include <exception>

class TIdWorkScope {
public:
    TIdWorkScope(TIdComponent &component, TWorkMode mode, int64_t total)
        : FComponent(component), FMode(mode), FFailuresAtStart(std::uncaught_exceptions()) {
        component.WorkStarted(mode, total);
    }

    // WorkFinished raises the program's OnWorkEnd handler. On a normal exit
    // what the handler throws passes out, as from any call. While a failure
    // is already on its way it is dropped: a second exception would end the
    // program, and the first one says what went wrong.
    ~TIdWorkScope() noexcept(false) {
        if (std::uncaught_exceptions() == FFailuresAtStart) {
            FComponent.WorkFinished(FMode);
            return;
        }
        try {
            FComponent.WorkFinished(FMode);
        } catch (...) {
        }
    }

    TIdWorkScope(const TIdWorkScope &) = delete;
    TIdWorkScope &operator=(const TIdWorkScope &) = delete;

private:
    TIdComponent &FComponent; // not owned: the component that does the work
    TWorkMode FMode;
    int FFailuresAtStart; // std::uncaught_exceptions() when the scope began
};
