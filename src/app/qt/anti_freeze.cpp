#include "app/qt/anti_freeze.h"

#include <QCoreApplication>

void TIdAntiFreeze::PumpMessages() {
    // Only what is already queued: the wait around this call is what
    // bounds how long the client is away from the network.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
