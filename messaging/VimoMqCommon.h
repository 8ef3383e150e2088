#pragma once

#include "platform/core/Exception.h"

#include <QString>

// Errors of the message-queue layer: each carries a code beside its message (0 when no
// particular code applies). The subclasses let callers tell failures apart by class.
class EVimoMqException : public vimo::Exception {
public:
    explicit EVimoMqException(const QString &AMsg);
    EVimoMqException(int ACode, const QString &AMsg);
    int Code() const { return FCode; }

private:
    int FCode = 0;
};

// Base of the connection errors; never raised itself.
class EVimoMqConnect : public EVimoMqException {
public:
    using EVimoMqException::EVimoMqException;
};

// A response body that is empty or that the JSON reader cannot read.
class EVimoMqDeserializeFailed : public EVimoMqException {
public:
    using EVimoMqException::EVimoMqException;
};

// The JSON of a response yields no package.
class EVimoMqIllegalPackage : public EVimoMqException {
public:
    using EVimoMqException::EVimoMqException;
};

// A request got no response within its time-out (code -2).
class EVimoMqResponseTimeout : public EVimoMqException {
public:
    using EVimoMqException::EVimoMqException;
};

// A package cannot be written as JSON.
class EVimoMqSerializeFailed : public EVimoMqException {
public:
    using EVimoMqException::EVimoMqException;
};

// Base of the network errors; never raised itself.
class EVimoMqTransmitSocket : public EVimoMqException {
public:
    using EVimoMqException::EVimoMqException;
};

// The server address does not suit the transport asked for.
class EVimoMqConnectAddrIllegal : public EVimoMqConnect {
public:
    using EVimoMqConnect::EVimoMqConnect;
};

// Connect while a connection exists.
class EVimoMqConnectExistAlready : public EVimoMqConnect {
public:
    using EVimoMqConnect::EVimoMqConnect;
};

// Heart-beat set-up without a connection.
class EVimoMqConnectExistNone : public EVimoMqConnect {
public:
    using EVimoMqConnect::EVimoMqConnect;
};

// The transport failed to connect (refused, unreachable, no answer in time).
class EVimoMqConnectSocket : public EVimoMqTransmitSocket {
public:
    using EVimoMqTransmitSocket::EVimoMqTransmitSocket;
};

// A network error while waiting for or reading a message.
class EVimoMqReceiveSocket : public EVimoMqTransmitSocket {
public:
    using EVimoMqTransmitSocket::EVimoMqTransmitSocket;
};

// A network error while sending, acknowledging or sending a heart-beat.
class EVimoMqSendSocket : public EVimoMqTransmitSocket {
public:
    using EVimoMqTransmitSocket::EVimoMqTransmitSocket;
    // The error of a failed send or acknowledgement, naming the transport's own message.
    static EVimoMqSendSocket ForCause(const QString &ACause);
};

class TVimoMqCommon {
public:
    TVimoMqCommon() = delete;

    // A new GUID as registry text: 38 characters, braces, upper-case hexadecimal digits.
    static QString GetUniqueId();
};
