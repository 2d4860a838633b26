#pragma once
// The network code's failures: one tree rooted in EIdException. Message
// texts live next to the code that raises them.

#include "core/exception.h"

#include <cstdint>
#include <string>

class EIdException : public Exception {
public:
    using Exception::Exception;
};

#define ID_DECLARE_EXCEPTION(Name, Parent)                                                         \
    class Name : public Parent {                                                                   \
    public:                                                                                        \
        using Parent::Parent;                                                                      \
    }

// Failures that a caller expects and handles quietly.
ID_DECLARE_EXCEPTION(EIdSilentException, EIdException);
// The peer closed the connection.
ID_DECLARE_EXCEPTION(EIdConnClosedGracefully, EIdSilentException);
ID_DECLARE_EXCEPTION(EIdAlreadyConnected, EIdException);
ID_DECLARE_EXCEPTION(EIdClosedSocket, EIdException);
ID_DECLARE_EXCEPTION(EIdReadTimeout, EIdException);
ID_DECLARE_EXCEPTION(EIdReadLnMaxLineLengthExceeded, EIdException);
ID_DECLARE_EXCEPTION(EIdInvalidServiceName, EIdException);
ID_DECLARE_EXCEPTION(EIdConnectTimeout, EIdException);
ID_DECLARE_EXCEPTION(EIdConnectException, EIdException);
ID_DECLARE_EXCEPTION(EIdInvalidSocket, EIdException);
ID_DECLARE_EXCEPTION(EIdStackError, EIdException);
ID_DECLARE_EXCEPTION(EIdStackInitializationFailed, EIdStackError);
ID_DECLARE_EXCEPTION(EIdStackSetSizeExceeded, EIdStackError);
ID_DECLARE_EXCEPTION(EIdURIException, EIdException);
ID_DECLARE_EXCEPTION(EIdFailedToRetreiveTimeZoneInfo, EIdException);
ID_DECLARE_EXCEPTION(EIdSocketHandleError, EIdException);
ID_DECLARE_EXCEPTION(EIdCouldNotBindSocket, EIdSocketHandleError);
ID_DECLARE_EXCEPTION(EIdCanNotBindPortInRange, EIdSocketHandleError);
ID_DECLARE_EXCEPTION(EIdInvalidPortRange, EIdSocketHandleError);
ID_DECLARE_EXCEPTION(EIdTCPConnectionError, EIdException);
ID_DECLARE_EXCEPTION(EIdNotEnoughDataInBuffer, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdIOHandlerPropInvalid, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdNoDataToRead, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdNotConnected, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdFileNotFound, EIdTCPConnectionError);
// A peer's header block grew past what a reader keeps.
ID_DECLARE_EXCEPTION(EIdHeaderBlockTooLarge, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdAlreadyRegisteredAuthenticationMethod, EIdException);
ID_DECLARE_EXCEPTION(EIdUnknownProtocol, EIdException);

#undef ID_DECLARE_EXCEPTION

// Raised by the socket layer, the connection and the body reader alike.
extern const char *const RSConnClosedGracefully;

// A socket call failed with a code its caller does not handle.
class EIdSocketError : public EIdException {
public:
    // The message is set first, then the code.
    EIdSocketError(int32_t code, std::string message)
        : EIdException(std::move(message)), FSocketErrorCode(code) {}
    int32_t SocketErrorCode() const { return FSocketErrorCode; }

private:
    int32_t FSocketErrorCode;
};

// The socket library could not be used. Kept for the tree's shape; the
// POSIX socket layer has no library to load and never raises it.
class EIdWS2StubError : public EIdException {
public:
    using EIdException::EIdException;
};

// A server's reply that the protocol does not accept.
class EIdProtocolReplyError : public EIdException {
public:
    EIdProtocolReplyError(int32_t replyCode, std::string message)
        : EIdException(std::move(message)), FReplyCode(replyCode) {}
    int32_t ReplyCode() const { return FReplyCode; }

private:
    int32_t FReplyCode;
};

// The secure transport failed: a rejected certificate, a failed handshake or
// a broken TLS stream. ReplyCode is the certificate check's code, or 0.
class EIdSSLProtocolReplyError : public EIdProtocolReplyError {
public:
    using EIdProtocolReplyError::EIdProtocolReplyError;
};
