#include "platform/stomp/StompSession.h"

#include "platform/stomp/StompError.h"

#include <QDateTime>

namespace vimo::stomp {

namespace {
// How often a listening thread lets go of the connection to see whether it should stop.
constexpr int ListenSliceMs = 100;

// The message of a frame taken from the subscription, acknowledged first when the subscription
// leaves that to the consumer. When the acknowledgement fails, the frame goes back to the front
// of the subscription: a later (cumulative) acknowledgement must not cover a message that nobody
// was handed.
std::shared_ptr<StompMessage> takeMessage(StompFrame frame,
                                          const std::shared_ptr<StompConnection> &connection,
                                          const QByteArray &subscriptionId, bool acknowledge)
{
    std::shared_ptr<StompMessage> message = StompMessage::fromFrame(frame, connection);
    if (!acknowledge)
        return message;
    try {
        message->acknowledge();
    } catch (...) {
        connection->putBack(subscriptionId, std::move(frame));
        throw;
    }
    return message;
}

}  // namespace

StompSession::StompSession(std::shared_ptr<StompConnection> connection, StompAckMode ackMode)
    : m_connection(std::move(connection)), m_ackMode(ackMode)
{
    if (!m_connection || !m_connection->isConnected())
        throw StompNetworkError(QStringLiteral("The connection is closed"));
}

StompDestination StompSession::createQueue(const QString &name) const
{
    if (name.isEmpty())
        throw StompError(QStringLiteral("A queue needs a name"));
    return StompDestination::make(StompDestinationKind::Queue, name);
}

StompDestination StompSession::createTemporaryQueue() const
{
    return StompDestination::make(StompDestinationKind::TemporaryQueue,
                                  m_connection->uniqueName(QStringLiteral("tmp-")));
}

std::unique_ptr<StompProducer> StompSession::createProducer(const StompDestination &destination) const
{
    return std::make_unique<StompProducer>(m_connection, destination);
}

std::unique_ptr<StompConsumer> StompSession::createConsumer(const StompDestination &destination,
                                                            const QString &selector) const
{
    if (m_ackMode != StompAckMode::Auto) {
        const QByteArray id = m_connection->subscribe(destination.path, m_ackMode, selector);
        return std::make_unique<StompConsumer>(m_connection, destination, id);
    }
    // STOMP 1.0 knows no per-message acknowledgement; a cumulative one for each message in turn
    // comes to the same, since every earlier message has been handed out already.
    const StompAckMode perMessage = m_connection->protocolVersion() == QLatin1String("1.0")
                                        ? StompAckMode::Client
                                        : StompAckMode::ClientIndividual;
    const QByteArray id = m_connection->subscribe(destination.path, perMessage, selector);
    return std::make_unique<StompConsumer>(m_connection, destination, id, true);
}

StompProducer::StompProducer(std::shared_ptr<StompConnection> connection,
                             StompDestination destination)
    : m_connection(std::move(connection)), m_destination(std::move(destination))
{
}

void StompProducer::setTimeToLive(qint64 ms)
{
    if (ms < 0)
        throw StompError(QStringLiteral("A time to live cannot be negative"));
    m_timeToLive = ms;
}

void StompProducer::send(StompMessage &message)
{
    message.setDeliveryMode(m_deliveryMode);
    message.setPriority(m_priority);
    message.setExpiration(m_timeToLive > 0 ? QDateTime::currentMSecsSinceEpoch() + m_timeToLive : 0);
    m_connection->send(message.toSendFrame(m_destination));
}

StompConsumer::StompConsumer(std::shared_ptr<StompConnection> connection,
                             StompDestination destination, QByteArray subscriptionId,
                             bool acknowledgeOnDelivery)
    : m_connection(std::move(connection)), m_destination(std::move(destination)),
      m_subscriptionId(std::move(subscriptionId)), m_acknowledgeOnDelivery(acknowledgeOnDelivery)
{
}

StompConsumer::~StompConsumer()
{
    try {
        close();
    } catch (...) {
        // The subscription ends with the connection anyway.
    }
}

std::shared_ptr<StompMessage> StompConsumer::receive(int timeoutMs)
{
    if (m_closed)
        throw StompError(QStringLiteral("The consumer is closed"));
    std::optional<StompFrame> frame = m_connection->receive(m_subscriptionId, timeoutMs);
    if (!frame)
        return nullptr;
    return takeMessage(std::move(*frame), m_connection, m_subscriptionId, m_acknowledgeOnDelivery);
}

void StompConsumer::setMessageListener(Listener listener)
{
    stopListener();
    if (!listener)
        return;
    if (m_closed)
        throw StompError(QStringLiteral("The consumer is closed"));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stopListening = stop;
    // The thread holds only what it shares: the connection, the subscription and the flag.
    m_listener = std::thread([stop, connection = m_connection, id = m_subscriptionId,
                              acknowledge = m_acknowledgeOnDelivery, listener = std::move(listener)] {
        while (!*stop) {
            std::shared_ptr<StompMessage> message;
            try {
                std::optional<StompFrame> frame = connection->receive(id, ListenSliceMs);
                if (!frame)
                    continue;
                if (*stop) {
                    // Taken as the listener stops: it is the next message of whoever receives
                    // after it, unacknowledged.
                    connection->putBack(id, std::move(*frame));
                    return;
                }
                message = takeMessage(std::move(*frame), connection, id, acknowledge);
            } catch (...) {
                // The connection has gone, or the message first in line cannot be acknowledged
                // (it stays first): either way nothing more can be handed out.
                return;
            }
            try {
                listener(std::move(message));
            } catch (...) {
                // The listener's failure is about that one message, which it was handed; the
                // messages after it still go to the listener.
            }
        }
    });
}

void StompConsumer::stopListener()
{
    if (m_stopListening)
        *m_stopListening = true;
    m_stopListening.reset();
    if (!m_listener.joinable())
        return;
    if (m_listener.get_id() == std::this_thread::get_id())
        m_listener.detach();  // a listener that closes its own consumer
    else
        m_listener.join();
}

void StompConsumer::close()
{
    stopListener();
    if (m_closed)
        return;
    m_closed = true;
    if (m_connection->isConnected())
        m_connection->unsubscribe(m_subscriptionId);
}

}  // namespace vimo::stomp
