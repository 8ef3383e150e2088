/*
 * Maps between STOMP frames and JMS-style messages, and settles received messages. fromFrame()
 * reads the JMS fields from known headers and turns every other header into a property;
 * toSendFrame() writes them back as headers, properties last. isReservedHeader() draws the line
 * between fields and properties on both paths. acknowledge() and negativeAcknowledge() reach the
 * connection the frame arrived on through a weak pointer and mark the message settled once the
 * call returns.
 */
#include "platform/stomp/StompMessage.h"

#include "platform/stomp/StompConnection.h"
#include "platform/stomp/StompError.h"

#include <QDateTime>
#include <QSet>

namespace vimo::stomp {

namespace {

// Pairs a destination kind with the path prefix fromPath() matches.
struct KindPrefix {
    StompDestinationKind kind;
    const char *prefix;
};

// Longest prefixes first where one begins another.
constexpr KindPrefix kindPrefixes[] = {
    {StompDestinationKind::TemporaryQueue, "/remote-temp-queue/"},
    {StompDestinationKind::TemporaryTopic, "/remote-temp-topic/"},
    {StompDestinationKind::TemporaryQueue, "/temp-queue/"},
    {StompDestinationKind::TemporaryTopic, "/temp-topic/"},
    {StompDestinationKind::Queue, "/queue/"},
    {StompDestinationKind::Topic, "/topic/"},
};

}  // namespace

bool StompMessage::isReservedHeader(const QByteArray &name)
{
    // Compared byte for byte and with case, so a header named Destination counts as a property.
    static const QList<QByteArray> reserved = {
        "destination", "message-id", "subscription", "ack", "content-length", "content-type",
        "correlation-id", "reply-to", "priority", "persistent", "expires", "timestamp",
        "redelivered", "receipt", "receipt-id", "type", "transformation", "transaction"};
    return reserved.contains(name);
}

StompDestination StompDestination::make(StompDestinationKind kind, const QString &name)
{
    QByteArray prefix;
    switch (kind) {
    case StompDestinationKind::Queue: prefix = "/queue/"; break;
    case StompDestinationKind::Topic: prefix = "/topic/"; break;
    case StompDestinationKind::TemporaryQueue: prefix = "/temp-queue/"; break;
    case StompDestinationKind::TemporaryTopic: prefix = "/temp-topic/"; break;
    }
    // The name is appended as UTF-8 without escaping: Queue with "orders" gives /queue/orders.
    return {kind, name, prefix + name.toUtf8()};
}

std::optional<StompDestination> StompDestination::fromPath(const QByteArray &path)
{
    // The table is walked in order and the first match wins: /remote-temp-queue/ID:x gives
    // TemporaryQueue, name ID:x, and the full path unchanged.
    for (const KindPrefix &p : kindPrefixes) {
        if (path.startsWith(p.prefix))
            return StompDestination{p.kind, QString::fromUtf8(path.mid(qstrlen(p.prefix))), path};
    }
    return std::nullopt;
}

std::shared_ptr<StompMessage> StompMessage::fromFrame(const StompFrame &frame,
                                                      std::weak_ptr<StompConnection> connection)
{
    // The presence of content-length alone decides the body kind, mirroring how toSendFrame()
    // writes it.
    auto message = std::make_shared<StompMessage>(
        frame.hasHeader("content-length") ? BodyKind::Bytes : BodyKind::Text);
    message->m_body = frame.body();
    message->m_connection = std::move(connection);
    message->m_messageId = QString::fromUtf8(frame.header("message-id"));
    message->m_correlationId = QString::fromUtf8(frame.header("correlation-id"));
    if (frame.hasHeader("reply-to"))
        message->m_replyTo = StompDestination::fromPath(frame.header("reply-to"));
    bool ok = false;
    const int priority = frame.header("priority").toInt(&ok);
    // A missing or non-numeric priority fails toInt and gives 4.
    message->m_priority = ok ? priority : 4;
    // A broker marks only persistent messages ("persistent:true").
    message->m_deliveryMode = frame.header("persistent") == "true" ? StompDeliveryMode::Persistent
                                                                  : StompDeliveryMode::NonPersistent;
    // A missing header converts to 0, which is the "not set" value of both fields.
    message->m_timestamp = frame.header("timestamp").toLongLong();
    message->m_expiration = frame.header("expires").toLongLong();
    message->m_redelivered = frame.header("redelivered") == "true";
    // Without an ack header the message-id is used to name the message in its acknowledgement.
    message->m_ackId = frame.header("ack", frame.header("message-id"));
    message->m_subscription = frame.header("subscription");
    // The first of repeated names wins, as for headers. A set, since a frame may carry as many
    // headers as its size allows and a search through the list for each would be quadratic.
    QSet<QString> seen;
    for (const StompHeader &h : frame.headers()) {
        const QString name = QString::fromUtf8(h.first);
        // Reserved names are tested on the raw bytes, repeats on the decoded name.
        if (!isReservedHeader(h.first) && !seen.contains(name)) {
            seen.insert(name);
            message->m_properties.append({name, QString::fromUtf8(h.second)});
        }
    }
    return message;
}

StompFrame StompMessage::toSendFrame(const StompDestination &destination) const
{
    StompFrame frame("SEND");
    // The frame is empty here, so destination is the first header written.
    frame.setHeader("destination", destination.path);
    // Bytes messages always carry a length; text only when a NUL forces one.
    if (m_kind == BodyKind::Bytes || m_body.contains('\0'))
        frame.setHeader("content-length", QByteArray::number(m_body.size()));
    if (!m_correlationId.isEmpty())
        frame.setHeader("correlation-id", m_correlationId.toUtf8());
    if (m_replyTo)
        frame.setHeader("reply-to", m_replyTo->path);
    // Always written, so the default 4 travels too.
    frame.setHeader("priority", QByteArray::number(m_priority));
    // Unknown writes no persistent header at all.
    if (m_deliveryMode != StompDeliveryMode::Unknown)
        frame.setHeader("persistent",
                        m_deliveryMode == StompDeliveryMode::Persistent ? "true" : "false");
    // 0 means no expiry and writes no header.
    if (m_expiration > 0)
        frame.setHeader("expires", QByteArray::number(m_expiration));
    // Every stored name passed isReservedHeader() in fromFrame() or setStringProperty(), so no
    // property replaces a header set above.
    for (const auto &p : m_properties)
        frame.setHeader(p.first.toUtf8(), p.second.toUtf8());
    frame.setBody(m_body);
    return frame;
}

bool StompMessage::hasProperty(const QString &name) const
{
    for (const auto &p : m_properties)
        if (p.first == name)
            return true;
    return false;
}

QStringList StompMessage::propertyNames() const
{
    QStringList names;
    for (const auto &p : m_properties)
        names << p.first;
    return names;
}

QString StompMessage::stringProperty(const QString &name) const
{
    for (const auto &p : m_properties)
        if (p.first == name)
            return p.second;
    return {};
}

bool StompMessage::boolProperty(const QString &name) const
{
    // Case-insensitive: "TRUE" reads as true, and anything else, a missing property included,
    // reads as false.
    return stringProperty(name).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

int StompMessage::intProperty(const QString &name) const
{
    // Tested first so that a missing property and an empty one raise different errors; an empty
    // value fails toInt below.
    if (!hasProperty(name))
        throw StompError(QStringLiteral("The message has no property %1").arg(name));
    bool ok = false;
    // Trimmed, so " 42 " reads as 42.
    const int value = stringProperty(name).trimmed().toInt(&ok);
    if (!ok)
        throw StompError(QStringLiteral("The property %1 is not an integer").arg(name));
    return value;
}

void StompMessage::setStringProperty(const QString &name, const QString &value)
{
    // Checked on the UTF-8 bytes, the same form fromFrame() tests.
    if (isReservedHeader(name.toUtf8()))
        throw StompError(QStringLiteral("%1 is a header of the protocol, not a property").arg(name));
    for (auto &p : m_properties) {
        if (p.first == name) {
            p.second = value;
            return;
        }
    }
    m_properties.append({name, value});
}

void StompMessage::setIntProperty(const QString &name, int value)
{
    setStringProperty(name, QString::number(value));
}

void StompMessage::setBoolProperty(const QString &name, bool value)
{
    setStringProperty(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

std::shared_ptr<StompConnection> StompMessage::connectionForAck() const
{
    auto connection = m_connection.lock();
    // lock() fails once the connection object is gone; isConnected() covers one that still exists
    // but is closed.
    if (!connection || !connection->isConnected())
        throw StompNetworkError(QStringLiteral("The connection of the message is closed"));
    return connection;
}

void StompMessage::acknowledge()
{
    if (m_settled)
        return;
    connectionForAck()->ack(m_ackId, m_subscription);
    // Set only after the call returns, so a failed acknowledgement leaves the message unsettled
    // and it can be tried again.
    m_settled = true;
}

void StompMessage::negativeAcknowledge()
{
    if (m_settled)
        return;
    connectionForAck()->nack(m_ackId, m_subscription);
    m_settled = true;
}

}  // namespace vimo::stomp
