#include "tcp/tcp_connection.h"

#include "core/anti_freeze_base.h"
#include "core/text.h"
#include "sockets/work_scope.h"
#include "text/string_helpers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <sys/stat.h>

const char *const RSNotConnected = "Not Connected";
const char *const RSReadTimeout = "Read Timeout";
const char *const RSMaxLineLengthExceeded = "Max line length exceeded.";
const char *const RSNoDataToRead = "No data to read.";
const char *const RSFileNotFound = "File \"%s\" not found";

namespace {
constexpr char kLF[] = "\n";
constexpr char kCRLF[] = "\r\n";
// What "until close" reads at most: everything.
constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

// A read into a stream leaves the stream ending at what it wrote.
void EndAtPosition(TStream &stream) {
    if (stream.Size() > stream.Position())
        stream.SetSize(stream.Position());
}
} // namespace

// --- construction -------------------------------------------------------------

TIdTCPConnection::TIdTCPConnection(TComponent *owner)
    : TIdComponent(owner), FGreetingReply(std::make_unique<TIdRFCReply>()),
      FLastReply(std::make_unique<TIdRFCReply>()),
      FPendingInput(std::make_unique<TIdManagedBuffer>()),
      FReceiveChunk(std::make_unique<TIdSimpleBuffer>()) {
    FPendingInput->OnConsumed = [this](TIdSimpleBuffer &, int64_t n) { WorkProgress(wmRead, n); };
    // One body receive is taken in several pieces (the chunks of a chunked
    // body and their size lines) before the buffer drains; compacting in
    // between would move the rest of the receive for nothing.
    FPendingInput->CompactThreshold = 2 * kBodyReceiveSize;
}

TIdTCPConnection::~TIdTCPConnection() {
    DropSocket();
    if (FIOHandler && !FOwnsIOHandler)
        FIOHandler->RemoveFreeNotification(this);
    if (FIntercept)
        FIntercept->RemoveFreeNotification(this);
    FOwnedIOHandler.reset();
    FRetiredIOHandlers.clear();
    FIOHandler = nullptr;
    FSocketHandler = nullptr;
}

TIdTCPConnection::TTransportUse::TTransportUse(TIdTCPConnection &connection)
    : FConnection(connection) {
    ++FConnection.FTransportUses;
}

TIdTCPConnection::TTransportUse::~TTransportUse() {
    if (--FConnection.FTransportUses == 0)
        FConnection.FRetiredIOHandlers.clear();
}

void TIdTCPConnection::FreeOwnedIOHandler() {
    if (!FOwnedIOHandler)
        return;
    if (FTransportUses > 0)
        FRetiredIOHandlers.push_back(std::move(FOwnedIOHandler));
    else
        FOwnedIOHandler.reset();
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler *value) {
    if (FOwnsIOHandler) {
        FreeOwnedIOHandler();
        FOwnsIOHandler = false;
    } else if (FIOHandler && FIOHandler != value) {
        FIOHandler->RemoveFreeNotification(this);
    }
    FSocketHandler = dynamic_cast<TIdIOHandlerSocket *>(value);
    FIOHandler = value;
    if (value)
        value->FreeNotification(this);
}

void TIdTCPConnection::InstallOwnedIOHandler(std::unique_ptr<TIdIOHandler> handler) {
    SetIOHandler(nullptr);
    FOwnedIOHandler = std::move(handler);
    FIOHandler = FOwnedIOHandler.get();
    FSocketHandler = dynamic_cast<TIdIOHandlerSocket *>(FIOHandler);
    FOwnsIOHandler = true;
}

void TIdTCPConnection::SetIntercept(TIdConnectionIntercept *value) {
    if (FIntercept && FIntercept != value)
        FIntercept->RemoveFreeNotification(this);
    FIntercept = value;
    if (value)
        value->FreeNotification(this);
}

void TIdTCPConnection::Notification(TComponent *component, TOperation operation) {
    if (operation == opRemove) {
        if (component == FIntercept)
            FIntercept = nullptr;
        if (component == FIOHandler && !FOwnsIOHandler) {
            FIOHandler = nullptr;
            FSocketHandler = nullptr;
        }
    }
    TIdComponent::Notification(component, operation);
}

// --- receiving ----------------------------------------------------------------

int32_t TIdTCPConnection::ReceiveIntoBuffer(bool raiseIfClosed, int32_t timeout,
                                            bool raiseOnTimeout) {
    return Receive(raiseIfClosed, timeout, raiseOnTimeout, std::max<int32_t>(RecvBufferSize, 1));
}

int32_t TIdTCPConnection::Receive(bool raiseIfClosed, int32_t timeout, bool raiseOnTimeout,
                                  int32_t want) {
    TTransportUse use(*this);
    if (timeout == -1)
        timeout = ReadTimeout == 0 ? kIdTimeoutInfinite : ReadTimeout;
    DetectClose(raiseIfClosed, false);
    if (!IsConnected()) {
        if (raiseIfClosed)
            throw EIdNotConnected(RSNotConnected);
        return 0;
    }
    // A receive of 0 bytes would read as the peer's close.
    const int32_t blockSize = std::max<int32_t>(want, 1);
    // The socket blocks, so without a time-out and without a window to pump
    // the receive itself is the wait; a readiness wait first would cost one
    // more system call per receive.
    const bool receiveWaits = timeout == kIdTimeoutInfinite && !AntiFreezeInUse();
    int32_t n;
    do {
        if (!receiveWaits && !FIOHandler->WaitReadable(timeout)) {
            if (raiseOnTimeout)
                throw EIdReadTimeout(RSReadTimeout);
            return -1;
        }
        // The wait may have pumped a window that closed this connection.
        char *target = nullptr;
        if (FIOHandler) {
            if (FIntercept) {
                // The intercept sees (and may rewrite) each block as a stream.
                FReceiveChunk->SetSize(blockSize);
                target = FReceiveChunk->Memory();
            } else {
                // Receive straight into the pending input: no extra copy.
                target = FPendingInput->BeginAppend(blockSize);
            }
            n = FIOHandler->ReceiveSome(target, blockSize);
        } else {
            n = 0;
            if (raiseIfClosed)
                throw EIdNotConnected(RSNotConnected);
        }
        FConnectionClosed = n == 0;
        if (n != 0) {
            if (StackInstance->CheckSocketResult(n, {Id_WSAESHUTDOWN, Id_WSAECONNABORTED})) {
                n = 0;
                if (FIOHandler)
                    DropSocket();
                if (FPendingInput->Size() == 0)
                    StackInstance->ThrowSocketError(StackInstance->LastErrorCode());
            }
            if (n > 0) {
                FBytesReceived += n;
                if (FWatchingFirstByte) {
                    FFirstByteTime = std::chrono::steady_clock::now();
                    FWatchingFirstByte = false;
                }
                if (FIntercept) {
                    FReceiveChunk->SetSize(n);
                    FReceiveChunk->SetPosition(0);
                    FIntercept->ReceiveHook(*FReceiveChunk);
                    n = static_cast<int32_t>(FReceiveChunk->Size());
                    target = FReceiveChunk->Memory();
                }
                if (ASCIIFilter)
                    for (int32_t i = 0; i < n; ++i)
                        target[i] = static_cast<char>(target[i] & 0x7F);
                if (FIntercept)
                    FPendingInput->Append(target, n);
                else
                    FPendingInput->EndAppend(n);
            }
        }
        DetectClose(raiseIfClosed, false);
    } while (n == 0 && IsConnected());
    return n;
}

void TIdTCPConnection::DetectClose(bool raiseIfClosed, bool ignorePending) {
    bool closed = false;
    if (FConnectionClosed || !FIOHandler) {
        if (FIOHandler) {
            if (FIOHandler->IsOpen()) {
                DropSocket();
                ReportStatus(hsDisconnected);
                FireDisconnected();
            }
            closed = true;
        }
    } else {
        closed = !FIOHandler->IsOpen();
    }
    if (closed && raiseIfClosed && (FPendingInput->Size() == 0 || ignorePending))
        throw EIdConnClosedGracefully(RSConnClosedGracefully);
}

bool TIdTCPConnection::IsConnected() {
    DetectClose(false, false);
    return FIOHandler && FIOHandler->IsOpen();
}

void TIdTCPConnection::ProbeClose(bool raiseIfClosed) {
    ReceiveIntoBuffer(raiseIfClosed, kProbeTimeout, false);
}

void TIdTCPConnection::ResetReadState() {
    FPendingInput->Clear();
    FConnectionClosed = false;
}

// --- reading ------------------------------------------------------------------

std::string TIdTCPConnection::ReadLine(std::string_view terminator, int32_t timeout,
                                       int32_t maxLength) {
    std::string line;
    ReadLineInto(line, terminator, timeout, maxLength);
    return line;
}

void TIdTCPConnection::ReadLineInto(std::string &line, std::string_view terminator, int32_t timeout,
                                    int32_t maxLength) {
    line.clear();
    if (maxLength == -1)
        maxLength = MaxLineLength;
    if (terminator.empty())
        terminator = kLF;
    const int64_t termLength = static_cast<int64_t>(terminator.size());
    FLastLineSplit = false;
    FLastLineNoData = false;

    int64_t found = 0;    // 1-based position of the terminator in the pending bytes
    int64_t searched = 0; // pending bytes already searched
    bool tooLong = false;
    for (;;) {
        const int64_t size = FPendingInput->Size();
        if (size > 0) {
            // Only new bytes are searched, less what a terminator split over
            // two receives may have left at the end of the old ones.
            const int64_t start = std::max<int64_t>(searched - termLength + 1, 0);
            const int pos = FindInBuffer(terminator, FPendingInput->DataStart() + start,
                                         static_cast<int>(size - start));
            found = pos > 0 ? pos + start : 0;
            searched = size;
        }
        if (found > 0 && found - 1 > maxLength && maxLength != 0) {
            tooLong = true;
            break;
        }
        if (found > 0)
            break;
        if (searched > maxLength && maxLength != 0) {
            tooLong = true;
            break;
        }
        // A partial line without terminator is never returned.
        DetectClose(true, true);
        // A line most often begins an answer, and the whole answer behind
        // it may have come: unless receives were made smaller on purpose,
        // a line read asks for as much as a body receive, and one receive
        // takes it all.
        const int32_t want = RecvBufferSize < kDefaultBufferSize
                                 ? RecvBufferSize
                                 : std::max<int32_t>(RecvBufferSize, kBodyReceiveSize);
        const int32_t r = Receive(true, timeout, timeout == -1, want);
        if (r == 0) {
            FLastLineNoData = true;
            return;
        }
        // An explicit time-out that expires ends the read (the bytes stay
        // pending) instead of waiting again and again.
        if (r < 0)
            throw EIdReadTimeout(RSReadTimeout);
    }

    if (tooLong) {
        if (MaxLineAction == maException)
            throw EIdReadLnMaxLineLengthExceeded(RSMaxLineLengthExceeded);
        FLastLineSplit = true;
        if (maxLength > FPendingInput->Size() || maxLength < 0)
            throw EIdNotEnoughDataInBuffer(RSNotEnoughDataInBuffer);
        line.assign(FPendingInput->DataStart(), static_cast<size_t>(maxLength));
        FPendingInput->Discard(maxLength);
        return;
    }
    int64_t lineLength = found - 1;
    const char *data = FPendingInput->DataStart();
    if (terminator == kLF && lineLength > 0 && data[lineLength - 1] == '\r')
        --lineLength;
    line.assign(data, static_cast<size_t>(lineLength));
    FPendingInput->Discard(found - 1 + termLength);
}

void TIdTCPConnection::ReadExact(void *buffer, int32_t count) {
    if (count <= 0 || !buffer)
        return;
    while (FPendingInput->Size() < count) {
        ReceiveIntoBuffer(true, -1, true);
        DetectClose(true, true);
    }
    std::memcpy(buffer, FPendingInput->DataStart(), static_cast<size_t>(count));
    FPendingInput->Discard(count);
}

void TIdTCPConnection::WriteToStream(TStream &stream, const char *bytes, int64_t count,
                                     int64_t limit) {
    if (auto *memory = dynamic_cast<TMemoryStream *>(&stream)) {
        const int64_t need = memory->Position() + count;
        if (need > memory->Capacity()) {
            int64_t capacity = memory->Capacity() * 2;
            if (limit >= need)
                capacity = std::min(capacity, limit);
            memory->Reserve(std::max(capacity, need));
        }
    }
    stream.WriteBuffer(bytes, count);
}

void TIdTCPConnection::ReadToStream(TStream &stream, int64_t count, bool untilClose) {
    if (count == -1 && !untilClose)
        count = ReadNetInt32(true);
    // The count comes from the peer, so nothing is reserved for it up front:
    // a memory stream grows as bytes arrive, never past the announced end.
    const int64_t start = stream.Position();
    const int64_t limit = count >= 0 && count < kUnlimited - start ? start + count : kUnlimited;
    int64_t left = untilClose ? kUnlimited : count;
    try {
        // Ends before the stream is cut, so OnWorkEnd sees it as written.
        TIdWorkScope work(*this, wmRead, untilClose ? 0 : count);
        const int64_t pending = FPendingInput->Size();
        if (pending > 0) {
            const int64_t k = std::min(pending, left);
            if (k > 0) {
                WriteToStream(stream, FPendingInput->DataStart(), k, limit);
                FPendingInput->Discard(k);
                left -= k;
            }
        }
        const int64_t blockSize = std::min<int64_t>(left, std::max<int32_t>(RecvBufferSize, 1));
        while (IsConnected() && left > 0) {
            int64_t k = std::min(left, blockSize);
            // Each block is all or nothing: wait until it is pending whole.
            try {
                while (FPendingInput->Size() < k) {
                    // A body comes in receives of kBodyReceiveSize, also
                    // near the end of the count: a chunk of a chunked body
                    // is short, and what follows it (the next size line and
                    // chunk) is then pending already, one receive for
                    // several chunks. The buffer drains to empty before the
                    // next receive, so its bytes are not moved inside it.
                    const int64_t most = std::max<int64_t>(RecvBufferSize, kBodyReceiveSize);
                    Receive(true, -1, true,
                            static_cast<int32_t>(std::max(most, k - FPendingInput->Size())));
                    DetectClose(true, true);
                }
            } catch (const EIdConnClosedGracefully &) {
                if (!untilClose)
                    throw;
                // The close ends an until-close read; what came last is its
                // final piece (not counted as work).
                k = FPendingInput->Size();
                if (k > 0)
                    WriteToStream(stream, FPendingInput->DataStart(), k, limit);
                FPendingInput->Clear();
                left -= k;
                continue;
            }
            // Everything pending (up to the end of the count) goes in one
            // write: the buffer is empty afterwards, so no remainder is
            // moved to its front before the next receive.
            k = std::min(FPendingInput->Size(), left);
            WriteToStream(stream, FPendingInput->DataStart(), k, limit);
            FPendingInput->Discard(k);
            left -= k;
        }
    } catch (...) {
        EndAtPosition(stream);
        throw;
    }
    EndAtPosition(stream);
}

std::string TIdTCPConnection::ReadUntilClose() {
    TIdWorkScope work(*this, wmRead, 0);
    std::string result;
    while (IsConnected())
        result += ReadAvailable();
    return result;
}

std::string TIdTCPConnection::ReadAvailable() {
    if (IsConnected())
        ReceiveIntoBuffer(false, -1, true);
    return FPendingInput->TakeText(FPendingInput->Size());
}

int32_t TIdTCPConnection::ReadNetInt32(bool convert) {
    uint32_t value = 0;
    ReadExact(&value, 4);
    if (convert)
        value = StackInstance->NetToHost32(value);
    return static_cast<int32_t>(value);
}

std::string TIdTCPConnection::ReadNonEmptyLine(int32_t tries) {
    for (int32_t i = 0; i < tries; ++i) {
        std::string line = Trim(ReadLine(kLF, -1, -1));
        if (!line.empty())
            return line;
    }
    return {};
}

// --- writing ------------------------------------------------------------------

void TIdTCPConnection::WriteBytes(const void *bytes, int64_t count, bool writeNow) {
    if (count <= 0 || !bytes)
        return;
    DetectClose(true, true);
    if (!IsConnected())
        throw EIdNotConnected(RSNotConnected);
    if (FPendingOutput && !writeNow) {
        FPendingOutput->Append(bytes, count);
        if (FFlushThreshold > 0 && FPendingOutput->Size() >= FFlushThreshold)
            SendWriteBuffer(FFlushThreshold);
        return;
    }

    TTransportUse use(*this);
    // A pump may close the connection between sends; this transport then
    // stays alive (retired) and fails the next send with "Disconnected.".
    TIdIOHandler *io = FIOHandler;
    const char *data = static_cast<const char *>(bytes);
    std::unique_ptr<TIdSimpleBuffer> copy;
    if (FIntercept) {
        // The intercept may rewrite the bytes, so it gets a copy of its own.
        copy = std::make_unique<TIdSimpleBuffer>();
        copy->WriteBuffer(bytes, count);
        copy->SetPosition(0);
        FIntercept->SendHook(*copy);
        data = copy->Memory();
        count = copy->Size();
    }
    int64_t offset = 0;
    while (offset < count) {
        const int32_t piece = static_cast<int32_t>(
            std::min<int64_t>(count - offset, std::numeric_limits<int32_t>::max()));
        const int32_t sent = io->SendSome(data + offset, piece);
        AntiFreezePump(false, false);
        FConnectionClosed = sent == 0;
        DetectClose(true, false);
        if (StackInstance->CheckSocketResult(
                sent, {Id_WSAESHUTDOWN, Id_WSAECONNABORTED, Id_WSAECONNRESET})) {
            // The code the send failed with, not whatever closing the socket
            // may leave behind.
            const int32_t code = StackInstance->LastErrorCode();
            DropSocket();
            StackInstance->ThrowSocketError(code);
        }
        WorkProgress(wmWrite, sent);
        offset += sent;
    }
}

void TIdTCPConnection::WriteText(std::string_view text) {
    if (!text.empty())
        WriteBytes(text.data(), static_cast<int64_t>(text.size()), false);
}

void TIdTCPConnection::WriteLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append(kCRLF);
    WriteText(line);
}

void TIdTCPConnection::WriteNetInt32(int32_t value, bool convert) {
    uint32_t raw = static_cast<uint32_t>(value);
    if (convert)
        raw = StackInstance->HostToNet32(raw);
    WriteBytes(&raw, 4, false);
}

void TIdTCPConnection::WriteFromStream(TStream &stream, bool fromStart, bool withCount,
                                       int64_t size) {
    if (fromStart)
        stream.SetPosition(0);
    const int64_t end = size == 0 ? stream.Size() : stream.Position() + size;
    const int64_t total = end - stream.Position();
    if (withCount)
        WriteNetInt32(static_cast<int32_t>(total), true);
    TIdWorkScope work(*this, wmWrite, total);
    const int32_t blockSize = std::max<int32_t>(SendBufferSize, 1);
    std::vector<char> block(static_cast<size_t>(blockSize));
    for (;;) {
        const int64_t k = std::min<int64_t>(end - stream.Position(), blockSize);
        if (k <= 0)
            break;
        const int64_t got = stream.Read(block.data(), k);
        if (got <= 0)
            throw EIdNoDataToRead(RSNoDataToRead);
        WriteBytes(block.data(), got, false);
    }
}

int32_t TIdTCPConnection::WriteFileBytes(const std::string &path, bool useSystemTransfer) {
    (void)useSystemTransfer; // no system file-sending call here: always the stream path
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        throw EIdFileNotFound(Format(RSFileNotFound, path.c_str()));
    TFileStream file(path, fmOpenRead);
    WriteFromStream(file, true, false, 0);
    return static_cast<int32_t>(file.Size());
}

void TIdTCPConnection::BeginWriteBuffer(int32_t threshold) {
    FPendingOutput = std::make_unique<TIdSimpleBuffer>();
    FFlushThreshold = threshold;
}

void TIdTCPConnection::EndWriteBuffer() {
    try {
        SendWriteBuffer(-1);
    } catch (...) {
        FPendingOutput.reset();
        throw;
    }
    FPendingOutput.reset();
}

void TIdTCPConnection::SendWriteBuffer(int64_t count) {
    if (!FPendingOutput || FPendingOutput->Size() == 0)
        return;
    const int64_t size = FPendingOutput->Size();
    if (count == -1 || count > size) {
        WriteBytes(FPendingOutput->Memory(), size, true);
        if (FPendingOutput)
            FPendingOutput->SetSize(0);
    } else {
        WriteBytes(FPendingOutput->Memory(), count, true);
        if (FPendingOutput)
            FPendingOutput->Discard(count);
    }
}

void TIdTCPConnection::CancelWriteBuffer() {
    if (FPendingOutput)
        FPendingOutput->SetSize(0);
}

// --- lifecycle ----------------------------------------------------------------

void TIdTCPConnection::CloseConnection() {
    ReportStatus(hsDisconnecting);
    DropSocket();
    if (FOwnsIOHandler) {
        FreeOwnedIOHandler();
        FIOHandler = nullptr;
        FSocketHandler = nullptr;
        FOwnsIOHandler = false;
    }
    FireDisconnected();
    ReportStatus(hsDisconnected);
}

void TIdTCPConnection::DropSocket() {
    if (!FIOHandler)
        return;
    FConnectionClosed = true;
    if (FIntercept)
        FIntercept->DisconnectHook();
    FIOHandler->CloseIO();
}

void TIdTCPConnection::FireDisconnected() {
    if (OnDisconnected)
        OnDisconnected(this);
}

// --- numbered replies ---------------------------------------------------------

int16_t TIdTCPConnection::SendCommand(std::string_view text, const std::vector<int16_t> &allowed) {
    WriteLine(text);
    return AwaitReply(allowed);
}

int16_t TIdTCPConnection::AwaitReply(const std::vector<int16_t> &allowed) {
    TStringList lines;
    std::string line = ReadNonEmptyLine(kMaxTries);
    lines.Add(line);
    if (line.size() > 3 && line[3] == '-') {
        // "250-" opens a reply of several lines; "250 " closes it.
        const std::string terminator = line.substr(0, 3) + ' ';
        do {
            line = ReadNonEmptyLine(kMaxTries);
            lines.Add(line);
        } while (line.size() >= 4 && !SameText(std::string_view(line).substr(0, 4), terminator));
    }
    FLastReply->ParseReply(lines);
    return CheckReplyCode(static_cast<int16_t>(FLastReply->NumericCode() & 0xFFFF), allowed);
}

int16_t TIdTCPConnection::CheckReplyCode(int16_t code, const std::vector<int16_t> &allowed) {
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), code) == allowed.end())
        RaiseLastReply();
    return code;
}

std::string TIdTCPConnection::LastReplyMessage() const {
    std::string message;
    for (int i = 0; i < FLastReply->Text().Count(); ++i)
        message.append(FLastReply->Text()[i]).append(kCRLF);
    return message;
}

void TIdTCPConnection::RaiseLastReply() {
    RaiseLastReplyAs<EIdProtocolReplyError>();
}
