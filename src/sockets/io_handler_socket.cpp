/*
 * Carries a plain TCP connection over one socket handle: OpenIO prepares the handle object,
 * ConnectTo resolves the host and tries its addresses in turn, and the wait, receive and send
 * calls then pass through to the handle. OpenIO has to come before ConnectTo, which uses the
 * handle object without testing for it. A connect with a limit runs on a worker thread while the
 * caller waits in slices and pumps the anti-freeze. The two threads share a mutex-guarded done
 * flag and an eventfd that cancels the connect, and CloseIO waits for that flag before it drops
 * the socket.
 */
#include "sockets/io_handler_socket.h"

#include "core/anti_freeze_base.h"
#include "text/string_helpers.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

const char *const RSConnectTimeout = "Connect timed out.";
const char *const RSClosedSocket = "Disconnected.";

// --- TIdSocksInfo -----------------------------------------------------------

void TIdSocksInfo::Assign(const TPersistent &source) {
    // Copies the four settings only, not the owner or the event handlers.
    if (const auto *other = dynamic_cast<const TIdSocksInfo *>(&source)) {
        Version = other->Version;
        Host = other->Host;
        Port = other->Port;
        Authentication = other->Authentication;
        return;
    }
    TIdComponent::Assign(source);
}

// --- TIdConnectThread -------------------------------------------------------

TIdConnectThread::TIdConnectThread(TIdSocketHandle *endpoint) : Endpoint(endpoint) {
    FCancelFd = ::eventfd(0, EFD_CLOEXEC);
    if (FCancelFd < 0)
        throw std::runtime_error("eventfd failed");
}

TIdConnectThread::~TIdConnectThread() {
    // Cancelling first keeps the wait short. The descriptor is closed last because the connect may
    // use it until the thread has ended.
    Cancel();
    WaitFor();
    ::close(FCancelFd);
}

void TIdConnectThread::Execute() {
    try {
        const int r = Endpoint->ConnectPeer(Endpoint->Family(), FCancelFd);
        // A closed or invalid socket ends the connect quietly.
        StackInstance->CheckSocketResult(r, {Id_WSAEBADF, Id_WSAENOTSOCK});
    } catch (const Exception &e) {
        // Only the text is kept, not the exception's type; ConnectWithTimeout raises it again as
        // EIdConnectException on the caller's thread.
        FailureText = e.Message();
    } catch (const std::exception &e) {
        FailureText = e.what();
    }
    // FailureText is written before the flag is set under the mutex, so a caller that has seen
    // FDone true can read the text without locking.
    std::lock_guard<std::mutex> lock(FMutex);
    FDone = true;
    FChanged.notify_all();
}

bool TIdConnectThread::WaitDone(int32_t ms) {
    std::unique_lock<std::mutex> lock(FMutex);
    // The predicate covers both a connect that ended before this wait began and a wake-up without
    // cause. A negative time becomes a plain check of the flag.
    return FChanged.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                             [this] { return FDone; });
}

bool TIdConnectThread::Done() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FDone;
}

void TIdConnectThread::Cancel() {
    const uint64_t one = 1;
    // An eventfd takes writes of eight bytes and adds them to a counter. Nothing in this class
    // reads it back, so a second Cancel merely raises the count.
    [[maybe_unused]] const ssize_t n = ::write(FCancelFd, &one, sizeof one);
}

// --- TIdIOHandlerSocket -----------------------------------------------------

TIdIOHandlerSocket::~TIdIOHandlerSocket() {
    CloseIO();
    if (FSocksInfo && FSocksInfo != FOwnSocksInfo.get())
        FSocksInfo->RemoveFreeNotification(this);
}

TIdSocksInfo &TIdIOHandlerSocket::SocksInfo() {
    if (!FSocksInfo) {
        FOwnSocksInfo = std::make_unique<TIdSocksInfo>();
        FSocksInfo = FOwnSocksInfo.get();
    }
    return *FSocksInfo;
}

void TIdIOHandlerSocket::SetSocksInfo(TIdSocksInfo *value) {
    // Settings with an owner are freed by that owner, so only a pointer is kept, and
    // FreeNotification asks for word of their end. A null value leaves the present settings in
    // place.
    if (value && value->Owner()) {
        if (FSocksInfo && FSocksInfo != FOwnSocksInfo.get())
            FSocksInfo->RemoveFreeNotification(this);
        FOwnSocksInfo.reset();
        FSocksInfo = value;
        value->FreeNotification(this);
    } else if (value) {
        SocksInfo().Assign(*value);
    }
}

void TIdIOHandlerSocket::Notification(TComponent *component, TOperation operation) {
    // The settings are going away: with the pointer cleared, the next ConnectTo connects directly
    // and SocksInfo() makes a fresh default set.
    if (operation == opRemove && component == FSocksInfo)
        FSocksInfo = nullptr;
    TIdIOHandler::Notification(component, operation);
}

void TIdIOHandlerSocket::OpenIO() {
    // The handle object is reused. ClearState forgets an old descriptor without closing it, so a
    // transport that is still open needs CloseIO first.
    if (!FEndpoint)
        FEndpoint = std::make_unique<TIdSocketHandle>();
    else
        FEndpoint->ClearState(true);
}

void TIdIOHandlerSocket::ConnectTo(const std::string &host, int32_t port,
                                   const std::string &boundIP, int32_t boundPort, int32_t boundLow,
                                   int32_t boundHigh, int32_t timeout) {
    FConnectTiming = {};
    std::string targetHost = host;
    int32_t targetPort = port;
    if (FSocksInfo && FSocksInfo->Version != svNoSocks) {
        targetHost = FSocksInfo->Host;
        targetPort = FSocksInfo->Port;
    }
    // A bracketed IPv6 literal ("[::1]") as it stands in a URL.
    if (targetHost.size() >= 2 && targetHost.front() == '[' && targetHost.back() == ']')
        targetHost = targetHost.substr(1, targetHost.size() - 2);
    // A literal needs no lookup, so no resolving status is shown for it, but the resolver call
    // below still supplies the address list.
    if (!TIdStack::IsAddressText(targetHost) && !TIdStack::IsIPv6AddressText(targetHost))
        ReportStatus(hsResolving, {targetHost});
    FConnectTiming.ResolveStart = std::chrono::steady_clock::now();
    const std::vector<std::string> addresses = StackInstance->ResolveToAddresses(targetHost);
    FConnectTiming.ResolveEnd = std::chrono::steady_clock::now();
    // Each address in the resolver's order, each with the whole time-out,
    // until one connects; the last one's failure is the one reported.
    for (size_t i = 0; i < addresses.size(); ++i) {
        const bool last = i + 1 == addresses.size();
        // Each address gets a new socket, since the family can change from one to the next;
        // AcquireHandle also closes the one that just failed.
        FEndpoint->AcquireHandle(kIdSocketStream, 0, TIdStack::FamilyOfAddress(addresses[i]));
        // Set again for each address because a successful bind overwrites IP and Port. Without
        // this, a boundPort of 0 would turn into the previous socket's port on the second try.
        FEndpoint->IP = boundIP;
        FEndpoint->Port = boundPort;
        FEndpoint->ClientPortMin = boundLow;
        FEndpoint->ClientPortMax = boundHigh;
        FEndpoint->BindLocal();
        FEndpoint->SetRemote(addresses[i], targetPort);
        if (!UseNagle) {
            const int32_t on = 1;
            FEndpoint->SetOption(kIdLevelTcp, kIdTcpNoDelay, &on, sizeof on);
        }
        ReportStatus(hsConnecting, {FEndpoint->RemoteAddress});
        if (!FConnectTiming.ConnectStart)
            FConnectTiming.ConnectStart = std::chrono::steady_clock::now();
        try {
            // The direct call blocks this thread until the system decides. With an anti-freeze in
            // use that would stop the pumping, so the connect goes to the worker thread with a
            // limit of its own.
            if (timeout == -1 || timeout == 0) {
                if (AntiFreezeInUse())
                    ConnectWithTimeout(kAntiFreezeConnectTimeout);
                else
                    StackInstance->CheckSocketResult(FEndpoint->ConnectPeer(FEndpoint->Family()));
            } else {
                ConnectWithTimeout(timeout);
            }
            FConnectTiming.ConnectEnd = std::chrono::steady_clock::now();
            break;
        } catch (const EIdSocketError &) {
            if (last)
                throw;
        } catch (const EIdConnectTimeout &) {
            if (last)
                throw;
        } catch (const EIdConnectException &) {
            if (last)
                throw;
        }
    }
    // The SOCKS handshake would follow here; with svNoSocks there is none.
}

void TIdIOHandlerSocket::ConnectWithTimeout(int32_t timeout) {
    const bool unlimited = timeout == kIdTimeoutInfinite;
    auto thread = std::make_unique<TIdConnectThread>(FEndpoint.get());
    FConnectThread = thread.get();
    // Clears FConnectThread on every way out, exceptions included. Being declared after the thread
    // pointer, it is destroyed first, so the member is null before the thread object is freed.
    struct TForget {
        TIdConnectThread *&Ref;
        ~TForget() { Ref = nullptr; }
    } forget{FConnectThread};
    thread->Start();

    // An anti-freeze can shorten the slice to its IdleTimeOut, but not below 1 ms, so the
    // countdown keeps moving.
    int32_t step = kConnectPollStep;
    if (AntiFreezeInUse())
        step = std::max<int32_t>(
            std::min<int32_t>(ActiveAntiFreeze()->IdleTimeOut, kConnectPollStep), 1);
    int32_t remaining = unlimited ? step + 1 : timeout;
    // Waits end early when the thread is done, so a quick connect does not
    // sit out a whole step.
    while (remaining > step) {
        // With a limit of 300 and a step of 125, remaining goes 300, 175, 50; the loop then stops
        // and the wait below it takes the last 50 ms. An unlimited connect is reset to step + 1
        // each time, so the loop goes on until the connect ends.
        const bool done = thread->WaitDone(step);
        remaining = unlimited ? step + 1 : remaining - step;
        AntiFreezePump(true, false);
        // Done() is asked again because the connect may have ended during the pump, for instance
        // through CloseIO.
        if (done || thread->Done())
            remaining = 0;
    }
    thread->WaitDone(remaining);

    if (!thread->Done()) {
        // Stop the connect and let the thread end before the socket is closed,
        // so no call can ever reach a descriptor number that was reused.
        thread->Terminate();
        thread->Cancel();
        thread->WaitFor();
        // Cleared before CloseIO, which would otherwise try to cancel and wait for a thread that
        // is about to be freed.
        FConnectThread = nullptr;
        thread.reset();
        CloseIO();
        throw EIdConnectTimeout(RSConnectTimeout);
    }
    thread->WaitFor();
    // An anti-freeze pump closed the socket while the connect ran.
    if (!IsOpen())
        throw EIdClosedSocket(RSClosedSocket);
    // Comes after the IsOpen test, so a close during the pump is reported as EIdClosedSocket
    // whatever text the worker left.
    if (!thread->FailureText.empty())
        throw EIdConnectException(thread->FailureText);
}

bool TIdIOHandlerSocket::IsOpen() {
    return FEndpoint && FEndpoint->HandleOpen();
}

bool TIdIOHandlerSocket::WaitReadable(int32_t ms) {
    if (!FEndpoint)
        throw EIdConnClosedGracefully(RSConnClosedGracefully);
    return FEndpoint->IsReadable(ms);
}

int32_t TIdIOHandlerSocket::ReceiveSome(void *buffer, int32_t count) {
    if (!IsOpen())
        throw EIdClosedSocket(RSClosedSocket);
    return FEndpoint->ReceiveData(buffer, count, 0);
}

int32_t TIdIOHandlerSocket::SendSome(const void *buffer, int32_t count) {
    if (!IsOpen())
        throw EIdClosedSocket(RSClosedSocket);
    return FEndpoint->SendData(buffer, count, 0);
}

void TIdIOHandlerSocket::CloseIO() {
    if (FConnectThread) {
        // Closing while a limited connect runs (from an anti-freeze pump):
        // end the connect first, then close.
        FConnectThread->Cancel();
        // This can run inside ConnectWithTimeout's own loop, on the same thread. It therefore
        // waits only for the done flag and leaves joining and freeing the worker to that outer
        // call.
        while (!FConnectThread->WaitDone(kConnectPollStep)) {
        }
    }
    if (FEndpoint)
        FEndpoint->DropHandle();
}
