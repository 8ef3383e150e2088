#pragma once

#include "messaging/VimoMqMessage.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vimo::stomp {
class StompConsumer;
class StompSession;
struct StompDestination;
}  // namespace vimo::stomp

class TVimoMqConnection;

enum class TVimoMqQueueAckMode { qamUnknown, qamClientAcknowledge, qamAutoAcknowledge };

// A handler of incoming messages; it owns the message it is given.
using TVimoMqMessageReceiveEvent = std::function<void(std::unique_ptr<TVimoMqMessage>)>;

// Hands each message the library reports to the registered handler.
class TVimoMqQueueListener {
public:
    TVimoMqQueueListener() = default;
    explicit TVimoMqQueueListener(TVimoMqMessageReceiveEvent ACallback);

    void SetQueueListener(TVimoMqMessageReceiveEvent ACallback);
    // Wraps the message and passes it on; without a handler the wrapper is freed.
    void OnMessage(std::shared_ptr<vimo::stomp::StompMessage> AMessage);

private:
    TVimoMqMessageReceiveEvent FOnMessageReceive;
};

// One broker session with one queue on a connection: one-way sends with delivery mode,
// priority and time to live; request and reply over a temporary queue; receive; a listener.
// The connection is not owned and must outlive the queue. Used from one thread at a time.
class TVimoMqQueue {
public:
    TVimoMqQueue();
    TVimoMqQueue(TVimoMqConnection *AConnection, const QString &AQueueName,
                 TVimoMqQueueAckMode AQueueAckMode);
    ~TVimoMqQueue();
    TVimoMqQueue(const TVimoMqQueue &) = delete;
    TVimoMqQueue &operator=(const TVimoMqQueue &) = delete;

    void CreateQueue();
    void CreateTemporaryQueue();
    // Never fails.
    void DestroyQueue();
    void RecreateQueue();

    std::unique_ptr<TVimoMqMessage> CreateMessage(TVimoMqMessagePayloadType APayloadType);
    void Send(TVimoMqMessage *AMessage);
    void Send(TVimoMqMessage *AMessage, TVimoMqMessageDeliveryMode ADeliveryMode,
              TVimoMqMessagePriority APriority, int ATimeToLive);
    // The reply with the request's correlation id, or null after ATimeOut milliseconds.
    std::unique_ptr<TVimoMqMessage> SendRequest(TVimoMqMessage *AMessage, int ATimeOut);
    std::unique_ptr<TVimoMqMessage> SendRequest(TVimoMqMessage *AMessage,
                                                TVimoMqMessageDeliveryMode ADeliveryMode,
                                                TVimoMqMessagePriority APriority, int ATimeToLive,
                                                int ATimeOut);
    std::unique_ptr<TVimoMqMessage> Receive();
    std::unique_ptr<TVimoMqMessage> Receive(int ATimeOut);

    TVimoMqConnection *Connection() const { return FConnection; }
    void SetConnection(TVimoMqConnection *AValue);
    TVimoMqQueueAckMode QueueAckMode() const { return FQueueAckMode; }
    void SetQueueAckMode(TVimoMqQueueAckMode AValue);
    QString QueueName() const { return FQueueName; }
    void SetQueueName(const QString &AValue);
    TVimoMqMessageDeliveryMode MessageDeliveryMode() const { return FMessageDeliveryMode; }
    void SetMessageDeliveryMode(TVimoMqMessageDeliveryMode AValue) { FMessageDeliveryMode = AValue; }
    TVimoMqMessagePriority MessagePriority() const { return FMessagePriority; }
    void SetMessagePriority(TVimoMqMessagePriority AValue) { FMessagePriority = AValue; }
    int MessageTimeToLive() const { return FMessageTimeToLive; }
    void SetMessageTimeToLive(int AValue) { FMessageTimeToLive = AValue; }
    bool Created() const;
    QString QueuePath() const;
    const TVimoMqMessageReceiveEvent &OnMessageReceive() const { return FOnMessageReceive; }
    void SetOnMessageReceive(TVimoMqMessageReceiveEvent AValue);

private:
    void GuardConnected() const;
    void GuardCreated() const;
    void GuardNotCreated() const;
    void GuardSettingsUnlocked() const;
    static void GuardMessage(const TVimoMqMessage *AMessage);
    void OpenSession();
    void SendWithProducer(TVimoMqMessage *AMessage, TVimoMqMessageDeliveryMode ADeliveryMode,
                          TVimoMqMessagePriority APriority, int ATimeToLive);
    std::unique_ptr<TVimoMqMessage> ReceiveReply(const QString &ASelector, int ATimeOut);
    void EnsureConsumer();

    std::unique_ptr<vimo::stomp::StompConsumer> FBtConsumer;
    std::unique_ptr<vimo::stomp::StompDestination> FBtQueue;
    std::unique_ptr<vimo::stomp::StompDestination> FBtQueueReplyTo;
    std::shared_ptr<vimo::stomp::StompSession> FBtSession;
    TVimoMqConnection *FConnection = nullptr;
    TVimoMqMessageDeliveryMode FMessageDeliveryMode = TVimoMqMessageDeliveryMode::mdmPersistent;
    TVimoMqMessagePriority FMessagePriority = TVimoMqMessagePriority::mprNormal;
    int FMessageTimeToLive = 0;
    TVimoMqMessageReceiveEvent FOnMessageReceive;
    TVimoMqQueueAckMode FQueueAckMode = TVimoMqQueueAckMode::qamUnknown;
    std::shared_ptr<TVimoMqQueueListener> FQueueListener;
    QString FQueueName;
};
