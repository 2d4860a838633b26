#pragma once
// A buffered, blocking byte-stream connection over a transport. Every byte
// from the socket enters one buffer of pending input through
// ReceiveIntoBuffer; every read takes its bytes from the front of that
// buffer and receives more only when the buffer does not yet hold what it
// needs. Whatever a read leaves stays pending for the next one. Writes go
// out at once, or are gathered between BeginWriteBuffer and EndWriteBuffer
// and leave in one send loop.

#include "core/stream.h"
#include "sockets/connect_timing.h"
#include "sockets/id_component.h"
#include "sockets/io_handler_socket.h"
#include "tcp/buffers.h"
#include "tcp/connection_intercept.h"
#include "tcp/rfc_reply.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum TIdMaxLineAction { maException, maSplit };

extern const char *const RSNotConnected;
extern const char *const RSReadTimeout;
extern const char *const RSMaxLineLengthExceeded;
extern const char *const RSNoDataToRead;
extern const char *const RSFileNotFound;

class TIdTCPConnection : public TIdComponent {
public:
    static constexpr int32_t kDefaultBufferSize = 32768;    // RecvBufferSize, SendBufferSize
    static constexpr int32_t kDefaultMaxLineLength = 16384; // MaxLineLength
    static constexpr int32_t kMaxTries = 2147483647;        // AwaitReply's line tries
    static constexpr int32_t kProbeTimeout = 1;             // ms ProbeClose waits
    // Bytes one receive may ask for while ReadToStream fills a body or a
    // line read waits for its line end. Chosen by measurement (bench/e2e.sh,
    // client and server on one core, 1 GiB sized and chunked): 256 KiB came
    // out ahead of 128 and 64 KiB in every side-by-side run on this machine.
    static constexpr int32_t kBodyReceiveSize = 262144;

    explicit TIdTCPConnection(TComponent *owner = nullptr);
    // Closes the socket without reporting or raising anything.
    ~TIdTCPConnection() override;

    // --- settings -----------------------------------------------------------
    bool ASCIIFilter = false; // clears the top bit of every received byte
    TIdMaxLineAction MaxLineAction = maException;
    int32_t MaxLineLength = kDefaultMaxLineLength; // bytes before the terminator; 0 = no limit
    int32_t ReadTimeout = 0;                       // ms per wait for data; 0 = no limit
    // Bytes one receive asks for. Body reads ask for at least
    // kBodyReceiveSize; line reads too, unless this is set below the
    // default: then they are held to it (to read heads in small pieces).
    int32_t RecvBufferSize = kDefaultBufferSize;
    int32_t SendBufferSize = kDefaultBufferSize; // block size of WriteFromStream
    TNotifyEvent OnDisconnected;

    // --- state --------------------------------------------------------------
    // Set when a receive meets the end of the stream, a send returns 0, or
    // the socket is dropped; cleared by ResetReadState and any non-zero
    // receive or send.
    bool ConnectionClosed() const { return FConnectionClosed; }
    // The last ReadLine returned a piece cut at the length limit.
    bool LastLineSplit() const { return FLastLineSplit; }
    // The last ReadLine ended because a wait for data brought no bytes.
    bool LastLineNoData() const { return FLastLineNoData; }
    // Received bytes not yet consumed.
    TIdManagedBuffer &PendingInput() { return *FPendingInput; }
    // Bytes the transport has handed over in this object's life, on every
    // connection it opened; a caller compares two readings to learn whether
    // anything arrived in between.
    int64_t BytesReceived() const { return FBytesReceived; }
    // Marks the next receive that brings bytes: its time (steady clock) is
    // FirstByteTime from then on, unset until it comes. Bytes already
    // pending do not count. For timing the first byte of an answer.
    void WatchFirstByte() {
        FFirstByteTime.reset();
        FWatchingFirstByte = true;
    }
    const std::optional<TIdTimePoint> &FirstByteTime() const { return FFirstByteTime; }
    // Gathered output while a write buffer is open, else null.
    TIdSimpleBuffer *PendingOutput() const { return FPendingOutput.get(); }
    int32_t FlushThreshold() const { return FFlushThreshold; }
    TIdRFCReply &GreetingReply() { return *FGreetingReply; }
    TIdRFCReply &LastReply() { return *FLastReply; }

    // The transport. One set from outside is referred to (its owner frees
    // it); one created by OpenConnection is owned and freed by CloseConnection.
    TIdIOHandler *IOHandler() const { return FIOHandler; }
    void SetIOHandler(TIdIOHandler *value);
    bool OwnsIOHandler() const { return FOwnsIOHandler; }
    // The transport when it is a socket transport, else null.
    TIdIOHandlerSocket *SocketHandler() const { return FSocketHandler; }
    TIdConnectionIntercept *Intercept() const { return FIntercept; }
    // Not owned; cleared when the intercept is freed.
    void SetIntercept(TIdConnectionIntercept *value);

    // --- read path ----------------------------------------------------------
    // One receive into PendingInput: bytes added (> 0), 0 when the connection
    // ended without adding any, -1 when a wait ran out of time without
    // raising. A time-out of -1 means ReadTimeout.
    virtual int32_t ReceiveIntoBuffer(bool raiseIfClosed, int32_t timeout = -1,
                                      bool raiseOnTimeout = true);
    // Notices a close (reporting "Disconnected." and OnDisconnected once) and,
    // with raiseIfClosed, raises EIdConnClosedGracefully when nothing is
    // pending or ignorePending is set.
    virtual void DetectClose(bool raiseIfClosed, bool ignorePending);
    virtual bool IsConnected();
    // Waits at most 1 ms for bytes or a close by the peer.
    virtual void ProbeClose(bool raiseIfClosed);
    virtual void ResetReadState();
    // A line without its terminator (empty terminator = LF; before LF a CR
    // is dropped too). maxLength -1 = MaxLineLength. A wait for data longer
    // than the time-out (-1 = ReadTimeout) raises EIdReadTimeout.
    virtual std::string ReadLine(std::string_view terminator = "\n", int32_t timeout = -1,
                                 int32_t maxLength = -1);
    // ReadLine into line, which keeps its memory for the next line.
    void ReadLineInto(std::string &line, std::string_view terminator = "\n", int32_t timeout = -1,
                      int32_t maxLength = -1);
    void ReadExact(void *buffer, int32_t count);
    // count bytes (-1: a 4-byte count in network order comes first), or with
    // untilClose every byte until the peer closes. The stream ends at what
    // was written.
    void ReadToStream(TStream &stream, int64_t count = -1, bool untilClose = false);
    virtual std::string ReadUntilClose();
    std::string ReadAvailable();
    int32_t ReadNetInt32(bool convert = true);
    std::string ReadNonEmptyLine(int32_t tries);

    // --- write path ---------------------------------------------------------
    // Every write ends here: sent now, or gathered while a write buffer is open.
    void WriteBytes(const void *bytes, int64_t count, bool writeNow = false);
    virtual void WriteText(std::string_view text);
    // The text and CR LF, as one write.
    virtual void WriteLine(std::string_view text = {});
    void WriteNetInt32(int32_t value, bool convert = true);
    // From the stream's position (or its start) to its end, or `size` bytes.
    virtual void WriteFromStream(TStream &stream, bool fromStart = true, bool withCount = false,
                                 int64_t size = 0);
    virtual int32_t WriteFileBytes(const std::string &path, bool useSystemTransfer = true);
    // Gathers writes until EndWriteBuffer; a threshold above 0 sends that
    // many bytes early whenever as many are waiting.
    void BeginWriteBuffer(int32_t threshold = -1);
    // Sends what was gathered and stops gathering (also when the send fails).
    void EndWriteBuffer();
    void SendWriteBuffer(int64_t count = -1);
    void CancelWriteBuffer();

    // --- lifecycle ----------------------------------------------------------
    // "Disconnecting.", close the socket, free an owned transport,
    // OnDisconnected, "Disconnected." -- also when nothing was open. Safe to
    // call from an anti-freeze pump while this connection waits.
    virtual void CloseConnection();
    // Closes the socket and keeps the transport; reports nothing.
    virtual void DropSocket();
    virtual void FireDisconnected();

    // --- numbered replies ---------------------------------------------------
    virtual int16_t SendCommand(std::string_view text, const std::vector<int16_t> &allowed = {});
    virtual int16_t AwaitReply(const std::vector<int16_t> &allowed = {});
    virtual int16_t CheckReplyCode(int16_t code, const std::vector<int16_t> &allowed);
    // Raises EIdProtocolReplyError with LastReply's code and text lines.
    [[noreturn]] virtual void RaiseLastReply();
    template <class E> [[noreturn]] void RaiseLastReplyAs() {
        throw E(LastReply().NumericCode(), LastReplyMessage());
    }

protected:
    void Notification(TComponent *component, TOperation operation) override;
    // Installs a transport this connection made itself; it owns it from now on.
    void InstallOwnedIOHandler(std::unique_ptr<TIdIOHandler> handler);

    // Held while the code may call into the transport and an anti-freeze
    // pump may run: a transport that CloseConnection frees meanwhile stays
    // alive until the outermost use ends, so no frame above the pump ever
    // runs on freed memory.
    class TTransportUse {
    public:
        explicit TTransportUse(TIdTCPConnection &connection);
        ~TTransportUse();
        TTransportUse(const TTransportUse &) = delete;
        TTransportUse &operator=(const TTransportUse &) = delete;

    private:
        TIdTCPConnection &FConnection;
    };

private:
    // ReceiveIntoBuffer asking the socket for at most `want` (>= 1) bytes.
    int32_t Receive(bool raiseIfClosed, int32_t timeout, bool raiseOnTimeout, int32_t want);
    std::string LastReplyMessage() const;
    void FreeOwnedIOHandler();
    // Writes count bytes to the stream, growing a memory stream by doubling
    // but never past `limit` (the announced end) -- an announced size that
    // never arrives costs nothing.
    static void WriteToStream(TStream &stream, const char *bytes, int64_t count, int64_t limit);

    bool FConnectionClosed = false;
    bool FLastLineSplit = false;
    bool FLastLineNoData = false;
    bool FOwnsIOHandler = false;
    int32_t FFlushThreshold = 0;
    int64_t FBytesReceived = 0;
    bool FWatchingFirstByte = false;
    std::optional<TIdTimePoint> FFirstByteTime;
    std::unique_ptr<TIdRFCReply> FGreetingReply;
    std::unique_ptr<TIdRFCReply> FLastReply;
    std::unique_ptr<TIdManagedBuffer> FPendingInput;
    std::unique_ptr<TIdSimpleBuffer> FReceiveChunk; // one receive, when an intercept must see it
    std::unique_ptr<TIdSimpleBuffer> FPendingOutput;
    TIdIOHandler *FIOHandler = nullptr;           // FOwnedIOHandler, or one its owner frees
    TIdIOHandlerSocket *FSocketHandler = nullptr; // FIOHandler as a socket transport
    std::unique_ptr<TIdIOHandler> FOwnedIOHandler;
    TIdConnectionIntercept *FIntercept = nullptr; // not owned
    int FTransportUses = 0;
    // Owned transports closed while in use; freed when the last use ends.
    std::vector<std::unique_ptr<TIdIOHandler>> FRetiredIOHandlers;
};
