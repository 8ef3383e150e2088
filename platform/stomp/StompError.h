#pragma once

#include "platform/core/Exception.h"
#include "platform/stomp/StompFrame.h"

namespace vimo::stomp {

// Every failure of the STOMP client derives from StompError, so callers can tell the kinds apart.
class StompError : public Exception {
public:
    using Exception::Exception;
};

// The connection could not be made: refused, unreachable, no answer in time, TLS handshake
// failed, or the peer did not answer CONNECT with CONNECTED.
class StompConnectError : public StompError {
public:
    using StompError::StompError;
};

// Reading from or writing to an open connection failed, or the peer closed it. Also a frame that
// cannot be written as it stands (a header the protocol version cannot carry): that one is
// refused before any byte of it is sent, and the connection stays open.
class StompNetworkError : public StompError {
public:
    using StompError::StompError;
};

// The peer sent something that is not a STOMP frame (no NUL end, too large, bad escape). The
// stream cannot be trusted after that, so the connection is closed like after a network error.
class StompProtocolError : public StompNetworkError {
public:
    using StompNetworkError::StompNetworkError;
};

// The broker answered with an ERROR frame; the message is its "message" header (or its body).
class StompBrokerError : public StompError {
public:
    explicit StompBrokerError(const StompFrame &frame);
    const StompFrame &frame() const { return m_frame; }

private:
    static QString messageOf(const StompFrame &frame);
    StompFrame m_frame;
};

// The negotiated protocol version lacks the operation (NACK under STOMP 1.0).
class StompNotSupportedError : public StompError {
public:
    using StompError::StompError;
};

}  // namespace vimo::stomp
