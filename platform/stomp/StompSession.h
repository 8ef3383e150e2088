#pragma once

#include "platform/stomp/StompConnection.h"
#include "platform/stomp/StompMessage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vimo::stomp {

class StompConsumer;
class StompProducer;

// A JMS-style session on a connection: an acknowledge mode, destinations, and the producers and
// consumers made from them. Never transacted.
//
// Auto acknowledge means what it means to a JMS client: a message is acknowledged when it is
// handed to the caller (returned by receive(), passed to the listener). A STOMP "auto"
// subscription would let the broker forget every message it pushes ahead to this side, so one
// that is never taken would be lost; the session subscribes per message instead and
// acknowledges each as it hands it out, and the broker gives back whatever was still unhanded
// when the subscription or the connection ends.
class StompSession {
public:
    StompSession(std::shared_ptr<StompConnection> connection, StompAckMode ackMode);

    const std::shared_ptr<StompConnection> &connection() const { return m_connection; }
    StompAckMode ackMode() const { return m_ackMode; }

    StompDestination createQueue(const QString &name) const;
    // A queue of this connection only; the broker removes it when the connection ends.
    StompDestination createTemporaryQueue() const;
    std::unique_ptr<StompProducer> createProducer(const StompDestination &destination) const;
    // Subscribes at once; raises what the broker says about a bad selector.
    std::unique_ptr<StompConsumer> createConsumer(const StompDestination &destination,
                                                  const QString &selector = {}) const;

private:
    std::shared_ptr<StompConnection> m_connection;
    StompAckMode m_ackMode;
};

// Sends to one destination with a delivery mode, a priority and a time to live.
class StompProducer {
public:
    StompProducer(std::shared_ptr<StompConnection> connection, StompDestination destination);

    void setDeliveryMode(StompDeliveryMode mode) { m_deliveryMode = mode; }
    StompDeliveryMode deliveryMode() const { return m_deliveryMode; }
    void setPriority(int priority) { m_priority = priority; }
    int priority() const { return m_priority; }
    // Milliseconds; 0 means the message never expires. Raises StompError when negative.
    void setTimeToLive(qint64 ms);
    qint64 timeToLive() const { return m_timeToLive; }

    // Stamps the producer's delivery mode, priority and expiry on the message and sends it.
    void send(StompMessage &message);
    void close() {}

private:
    std::shared_ptr<StompConnection> m_connection;
    StompDestination m_destination;
    StompDeliveryMode m_deliveryMode = StompDeliveryMode::Persistent;
    int m_priority = 4;
    qint64 m_timeToLive = 0;
};

// One subscription. Messages are taken with receive(), or handed to a listener that runs on a
// thread of the consumer's own.
class StompConsumer {
public:
    using Listener = std::function<void(std::shared_ptr<StompMessage>)>;

    // acknowledgeOnDelivery: acknowledge each message as it is handed out (auto acknowledge).
    StompConsumer(std::shared_ptr<StompConnection> connection, StompDestination destination,
                  QByteArray subscriptionId, bool acknowledgeOnDelivery = false);
    ~StompConsumer();
    StompConsumer(const StompConsumer &) = delete;
    StompConsumer &operator=(const StompConsumer &) = delete;

    const StompDestination &destination() const { return m_destination; }
    QByteArray subscriptionId() const { return m_subscriptionId; }

    // The next message, or nullptr after timeoutMs. A message whose acknowledgement on delivery
    // fails stays the next one.
    std::shared_ptr<StompMessage> receive(int timeoutMs);
    // An empty listener stops the listening thread; another one takes over from it. A message
    // the stopping thread had taken but not yet handed on is the next one received. An error
    // the listener raises is its own: the thread goes on with the next message.
    void setMessageListener(Listener listener);
    // Unsubscribes (when the connection is still open) and stops the listener. Raises network
    // errors of the UNSUBSCRIBE.
    void close();

private:
    void stopListener();

    std::shared_ptr<StompConnection> m_connection;
    StompDestination m_destination;
    QByteArray m_subscriptionId;
    bool m_acknowledgeOnDelivery = false;
    bool m_closed = false;
    // Shared with the listening thread, which may outlive the consumer when its own listener
    // closes the consumer.
    std::shared_ptr<std::atomic<bool>> m_stopListening;
    std::thread m_listener;
};

}  // namespace vimo::stomp
