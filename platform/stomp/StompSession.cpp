#include "platform/stomp/StompSession.h"

#include "platform/stomp/StompError.h"

#include <QDateTime>

namespace vimo::stomp {

namespace {
// How often a listening thread lets go of the connection to see whether it should stop.
constexpr int ListenSliceMs = 100;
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
    const QByteArray id = m_connection->subscribe(destination.path, m_ackMode, selector);
    return std::make_unique<StompConsumer>(m_connection, destination, id);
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
                             StompDestination destination, QByteArray subscriptionId)
    : m_connection(std::move(connection)), m_destination(std::move(destination)),
      m_subscriptionId(std::move(subscriptionId))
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
    return StompMessage::fromFrame(*frame, m_connection);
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
                              listener = std::move(listener)] {
        while (!*stop) {
            try {
                std::optional<StompFrame> frame = connection->receive(id, ListenSliceMs);
                if (frame && !*stop)
                    listener(StompMessage::fromFrame(*frame, connection));
            } catch (...) {
                return;  // the connection has gone; nothing more will arrive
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
