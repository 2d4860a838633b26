#pragma once
// A list of socket handles for readiness waits over many sockets. Nothing
// on the client's road creates one; it keeps the 64-handle limit of one
// readiness set so that a list always fits a wait.

#include "sockets/socket_stack.h"

#include <array>
#include <memory>

class TIdSocketList : public TObject {
public:
    // The handle at 0 <= index < HandleCount(); otherwise raises
    // EIdStackSetSizeExceeded.
    virtual TIdStackSocketHandle HandleAt(int index) const = 0;
    // Appends; a 65th handle raises EIdStackSetSizeExceeded.
    virtual void AddHandle(TIdStackSocketHandle handle) = 0;
    // The first slot holding the handle receives the last handle; a handle
    // not held changes nothing.
    virtual void RemoveHandle(TIdStackSocketHandle handle) = 0;
    virtual int HandleCount() const = 0;

    // A new list of ActiveSocketListClass, owned by the caller.
    static std::unique_ptr<TIdSocketList> CreateSocketList();
};

// The list as a fixed array of 64 handles (what one poll set is built from).
class TIdSocketListPoll : public TIdSocketList {
public:
    static std::unique_ptr<TIdSocketList> Create() { return std::make_unique<TIdSocketListPoll>(); }

    TIdStackSocketHandle HandleAt(int index) const override;
    void AddHandle(TIdStackSocketHandle handle) override;
    void RemoveHandle(TIdStackSocketHandle handle) override;
    int HandleCount() const override { return FCount; }

private:
    int FCount = 0;
    std::array<TIdStackSocketHandle, kIdMaxSetSize> FHandles{};
};

using TIdSocketListClass = std::unique_ptr<TIdSocketList> (*)();
// The class for new socket lists; TIdSocketListPoll from program start.
extern TIdSocketListClass ActiveSocketListClass;
