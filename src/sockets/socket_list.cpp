/*
 * Keeps socket handles packed at the front of a fixed array, with FCount marking the end, and
 * makes new lists through a replaceable factory pointer.
 */
#include "sockets/socket_list.h"

TIdSocketListClass ActiveSocketListClass = &TIdSocketListPoll::Create;

std::unique_ptr<TIdSocketList> TIdSocketList::CreateSocketList() {
    return ActiveSocketListClass();
}

TIdStackSocketHandle TIdSocketListPoll::HandleAt(int index) const {
    if (index < 0 || index >= FCount)
        throw EIdStackSetSizeExceeded(RSSetSizeExceeded);
    return FHandles[static_cast<size_t>(index)];
}

void TIdSocketListPoll::AddHandle(TIdStackSocketHandle handle) {
    if (FCount >= kIdMaxSetSize)
        throw EIdStackSetSizeExceeded(RSSetSizeExceeded);
    FHandles[static_cast<size_t>(FCount++)] = handle;
}

void TIdSocketListPoll::RemoveHandle(TIdStackSocketHandle handle) {
    for (int i = 0; i < FCount; ++i)
        if (FHandles[static_cast<size_t>(i)] == handle) {
            // Order is not kept: removing 5 from 5, 7, 9 leaves 9, 7. The last handle is copied
            // onto itself and then cleared.
            FHandles[static_cast<size_t>(i)] = FHandles[static_cast<size_t>(FCount - 1)];
            FHandles[static_cast<size_t>(--FCount)] = 0;
            return;
        }
}
