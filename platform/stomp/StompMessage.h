#pragma once

#include "platform/stomp/StompFrame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vimo::stomp {

class StompConnection;

enum class StompDestinationKind { Queue, Topic, TemporaryQueue, TemporaryTopic };

// Where a message goes: the kind, the name, and the STOMP path that reaches it. A reply
// destination a broker hands over ("/remote-temp-queue/ID:...") keeps its path as given.
struct StompDestination {
    StompDestinationKind kind = StompDestinationKind::Queue;
    QString name;
    QByteArray path;

    static StompDestination make(StompDestinationKind kind, const QString &name);
    // Nothing for a path of no known kind.
    static std::optional<StompDestination> fromPath(const QByteArray &path);
};

enum class StompDeliveryMode { Unknown, NonPersistent, Persistent };

// A JMS-style message carried by STOMP frames: a text or bytes body, the JMS header fields
// and named properties (the frame's other headers). A broker such as ActiveMQ stores a frame
// without content-length as a text message and one with it as a bytes message, so text is sent
// without one (unless it holds a NUL, which only content-length can carry).
class StompMessage {
public:
    enum class BodyKind { Text, Bytes };

    explicit StompMessage(BodyKind kind = BodyKind::Text) : m_kind(kind) {}
    // A message received on a subscription; acknowledge() goes back over that connection.
    static std::shared_ptr<StompMessage> fromFrame(const StompFrame &frame,
                                                   std::weak_ptr<StompConnection> connection);
    // The SEND frame for this message (body, JMS headers, properties).
    StompFrame toSendFrame(const StompDestination &destination) const;

    BodyKind bodyKind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(m_body); }
    void setText(const QString &text) { m_body = text.toUtf8(); }
    const QByteArray &bytes() const { return m_body; }
    void setBytes(const QByteArray &bytes) { m_body = bytes; }

    // The JMS header fields and STOMP's own headers; every other header is a property. A
    // property cannot have such a name: it would travel as that header and redirect or break
    // the frame, so setting one raises StompError.
    static bool isReservedHeader(const QByteArray &name);

    // Properties, in the order they were set or received.
    bool hasProperty(const QString &name) const;
    QStringList propertyNames() const;
    // A missing property reads as empty text and as false.
    QString stringProperty(const QString &name) const;
    bool boolProperty(const QString &name) const;
    // Raises StompError when the property is missing or is not an integer.
    int intProperty(const QString &name) const;
    void setStringProperty(const QString &name, const QString &value);
    void setIntProperty(const QString &name, int value);
    void setBoolProperty(const QString &name, bool value);

    QString messageId() const { return m_messageId; }
    QString correlationId() const { return m_correlationId; }
    void setCorrelationId(const QString &id) { m_correlationId = id; }
    const std::optional<StompDestination> &replyTo() const { return m_replyTo; }
    void setReplyTo(std::optional<StompDestination> destination) { m_replyTo = std::move(destination); }
    // JMS priority 0 to 9; 4 when none was given.
    int priority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }
    StompDeliveryMode deliveryMode() const { return m_deliveryMode; }
    void setDeliveryMode(StompDeliveryMode mode) { m_deliveryMode = mode; }
    // Milliseconds since 1970 (UTC); 0 when not set.
    qint64 timestamp() const { return m_timestamp; }
    qint64 expiration() const { return m_expiration; }
    void setExpiration(qint64 msSinceEpoch) { m_expiration = msSinceEpoch; }
    bool redelivered() const { return m_redelivered; }
    QByteArray ackId() const { return m_ackId; }

    // Acknowledge or reject on the connection the message came from. Raise StompNetworkError
    // when that connection is gone; nack() raises StompNotSupportedError under STOMP 1.0.
    // A message is settled once: both do nothing for one that was acknowledged or rejected
    // already (as by an auto-acknowledge consumer), since a broker answers a second
    // acknowledgement with an error that ends the connection.
    void acknowledge();
    void negativeAcknowledge();

private:
    std::shared_ptr<StompConnection> connectionForAck() const;

    BodyKind m_kind;
    QByteArray m_body;
    QList<QPair<QString, QString>> m_properties;
    QString m_messageId;
    QString m_correlationId;
    std::optional<StompDestination> m_replyTo;
    QByteArray m_subscription;  // names the message in a STOMP 1.1 acknowledgement
    int m_priority = 4;
    StompDeliveryMode m_deliveryMode = StompDeliveryMode::Unknown;
    qint64 m_timestamp = 0;
    qint64 m_expiration = 0;
    bool m_redelivered = false;
    QByteArray m_ackId;
    bool m_settled = false;
    std::weak_ptr<StompConnection> m_connection;
};

}  // namespace vimo::stomp
