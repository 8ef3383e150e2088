/*
 * Drives one broker session and one destination on a TVimoMqConnection's library connection.
 * CreateQueue or CreateTemporaryQueue must run first, because every send, receive and listener
 * call checks for the session and destination. DestroyQueue tears them down in a fixed order. Each
 * send uses its own producer and closes it afterwards. A request also points the message at a
 * temporary reply queue, created once, and waits on a consumer filtered by correlation id. Receive
 * and the listener share one consumer made on first use.
 */
#include "messaging/VimoMqQueue.h"

#include "messaging/VimoMqCommon.h"
#include "messaging/VimoMqConnection.h"
#include "platform/core/Format.h"
#include "platform/stomp/StompConnection.h"
#include "platform/stomp/StompError.h"
#include "platform/stomp/StompSession.h"

using vimo::stomp::StompDestination;
using vimo::stomp::StompDestinationKind;
using vimo::stomp::StompNetworkError;

namespace {

// Written onto the message, in addition to being set on the producer, and only for a positive time
// to live.
const QString PropTimeToLive = QStringLiteral("VimoTimeToLive");

[[noreturn]] void RaiseMq(const QString &AMsg)
{
    throw EVimoMqException(0, AMsg);
}

[[noreturn]] void RaiseReceiveSocket(const StompNetworkError &AError)
{
    throw EVimoMqReceiveSocket(
        0, vimo::Format(QStringLiteral("Fel vid läsning från nätverksport: %s"), AError.Message()));
}

// qamUnknown falls to Auto, the same as qamAutoAcknowledge; mdmUnknown below is sent as
// Persistent.
vimo::stomp::StompAckMode MapAckMode(TVimoMqQueueAckMode AMode)
{
    return AMode == TVimoMqQueueAckMode::qamClientAcknowledge ? vimo::stomp::StompAckMode::Client
                                                              : vimo::stomp::StompAckMode::Auto;
}

vimo::stomp::StompDeliveryMode MapDeliveryMode(TVimoMqMessageDeliveryMode AMode)
{
    return AMode == TVimoMqMessageDeliveryMode::mdmNonPersistent
               ? vimo::stomp::StompDeliveryMode::NonPersistent
               : vimo::stomp::StompDeliveryMode::Persistent;
}

// The values 2, 4 and 6 land in the ranges that TVimoMqMessage::Priority reads back, so a message
// sent as mprLow is read as mprLow. mprUnknown is sent as 4.
int MapPriority(TVimoMqMessagePriority APriority)
{
    switch (APriority) {
    case TVimoMqMessagePriority::mprLow: return 2;
    case TVimoMqMessagePriority::mprHigh: return 6;
    default: return 4;
    }
}

QString KindPrefix(StompDestinationKind AKind)
{
    switch (AKind) {
    case StompDestinationKind::Queue: return QStringLiteral("queue://");
    case StompDestinationKind::Topic: return QStringLiteral("topic://");
    case StompDestinationKind::TemporaryQueue: return QStringLiteral("temp-queue://");
    case StompDestinationKind::TemporaryTopic: return QStringLiteral("temp-topic://");
    }
    return {};
}

}  // namespace

TVimoMqQueueListener::TVimoMqQueueListener(TVimoMqMessageReceiveEvent ACallback)
    : FOnMessageReceive(std::move(ACallback))
{
}

void TVimoMqQueueListener::SetQueueListener(TVimoMqMessageReceiveEvent ACallback)
{
    FOnMessageReceive = std::move(ACallback);
}

void TVimoMqQueueListener::OnMessage(std::shared_ptr<vimo::stomp::StompMessage> AMessage)
{
    // A null library message is dropped without calling the handler.
    if (!AMessage)
        return;
    auto wrapper = std::make_unique<TVimoMqMessage>(std::move(AMessage));
    if (FOnMessageReceive)
        FOnMessageReceive(std::move(wrapper));
}

TVimoMqQueue::TVimoMqQueue() = default;

TVimoMqQueue::TVimoMqQueue(TVimoMqConnection *AConnection, const QString &AQueueName,
                           TVimoMqQueueAckMode AQueueAckMode)
    : FConnection(AConnection), FQueueAckMode(AQueueAckMode), FQueueName(AQueueName)
{
}

TVimoMqQueue::~TVimoMqQueue()
{
    DestroyQueue();
}

void TVimoMqQueue::GuardConnected() const
{
    // Both the connection object and its library connection must exist; OpenSession dereferences
    // FConnection on the strength of this check.
    if (!FConnection || !FConnection->BtConnection())
        RaiseMq(QStringLiteral("Vi är inte anslutna till servern"));
}

void TVimoMqQueue::GuardCreated() const
{
    if (!FBtSession || !FBtQueue)
        RaiseMq(QStringLiteral("Vi har inte skapat någon kö"));
}

void TVimoMqQueue::GuardNotCreated() const
{
    if (FBtSession || FBtQueue)
        RaiseMq(QStringLiteral("Vi har redan skapat en kö"));
}

void TVimoMqQueue::GuardSettingsUnlocked() const
{
    // Same test as GuardNotCreated, with a message about settings. Connection, ack mode and name
    // are fixed once either a session or a destination exists.
    if (FBtSession || FBtQueue)
        RaiseMq(QStringLiteral("Vi är redan anslutna till servern"));
}

void TVimoMqQueue::GuardMessage(const TVimoMqMessage *AMessage)
{
    if (!AMessage || !AMessage->BtMessage())
        RaiseMq(QStringLiteral("Vi har inte något meddelande"));
}

void TVimoMqQueue::SetConnection(TVimoMqConnection *AValue)
{
    GuardSettingsUnlocked();
    FConnection = AValue;
}

void TVimoMqQueue::SetQueueAckMode(TVimoMqQueueAckMode AValue)
{
    GuardSettingsUnlocked();
    FQueueAckMode = AValue;
}

void TVimoMqQueue::SetQueueName(const QString &AValue)
{
    GuardSettingsUnlocked();
    FQueueName = AValue;
}

bool TVimoMqQueue::Created() const
{
    // A session without a destination counts as not created.
    return FBtSession && FBtQueue;
}

void TVimoMqQueue::OpenSession()
{
    try {
        // The ack mode is fixed into the session here, which is why SetQueueAckMode is refused
        // afterwards.
        FBtSession = std::make_shared<vimo::stomp::StompSession>(FConnection->BtConnection(),
                                                                 MapAckMode(FQueueAckMode));
    } catch (const vimo::Exception &e) {
        FBtSession.reset();
        RaiseMq(QStringLiteral("Kan inte skapa sessionen") + QStringLiteral(": ") + e.Message());
    }
}

void TVimoMqQueue::CreateQueue()
{
    GuardConnected();
    GuardNotCreated();
    // An empty name is refused before any session is opened.
    if (FQueueName.isEmpty())
        RaiseMq(QStringLiteral("Felaktigt angiven parameter"));
    OpenSession();
    try {
        FBtQueue = std::make_unique<StompDestination>(FBtSession->createQueue(FQueueName));
    } catch (const vimo::Exception &e) {
        // Both the destination and the session are dropped, so a later CreateQueue passes
        // GuardNotCreated again.
        FBtQueue.reset();
        FBtSession.reset();
        RaiseMq(QStringLiteral("Kan inte skapa kön") + QStringLiteral(": ") + e.Message());
    }
}

void TVimoMqQueue::CreateTemporaryQueue()
{
    GuardConnected();
    GuardNotCreated();
    OpenSession();
    // FQueueName plays no part here; the destination's name comes from the session.
    FBtQueue = std::make_unique<StompDestination>(FBtSession->createTemporaryQueue());
}

void TVimoMqQueue::DestroyQueue()
{
    // The listener is detached first, so no callback runs while the consumer is closed and the
    // rest is freed.
    if (FBtConsumer)
        FBtConsumer->setMessageListener({});
    // Closing needs a live connection; while the connection is down only the local objects are
    // released.
    if (FBtConsumer && FBtSession && FBtSession->connection()->isConnected()) {
        try {
            FBtConsumer->close();
        } catch (...) {
            // The subscription ends with the connection anyway.
        }
    }
    // FOnMessageReceive is deliberately kept; RecreateQueue relies on it to register the same
    // handler again.
    FBtConsumer.reset();
    FQueueListener.reset();
    FBtQueueReplyTo.reset();
    FBtQueue.reset();
    FBtSession.reset();
}

void TVimoMqQueue::RecreateQueue()
{
    GuardConnected();
    GuardCreated();
    // Read before DestroyQueue clears FBtQueue.
    const StompDestinationKind kind = FBtQueue->kind;
    DestroyQueue();
    // Only the two queue kinds can be rebuilt. Any other kind raises "Okänd kötyp" after the old
    // queue is already gone.
    if (kind == StompDestinationKind::Queue)
        CreateQueue();
    else if (kind == StompDestinationKind::TemporaryQueue)
        CreateTemporaryQueue();
    else
        RaiseMq(QStringLiteral("Okänd kötyp"));
    if (FOnMessageReceive) {
        // Moved out and cleared first, because SetOnMessageReceive refuses while a handler is
        // stored; the new consumer then gets the same handler.
        TVimoMqMessageReceiveEvent handler = std::move(FOnMessageReceive);
        FOnMessageReceive = nullptr;
        SetOnMessageReceive(std::move(handler));
    }
}

std::unique_ptr<TVimoMqMessage> TVimoMqQueue::CreateMessage(TVimoMqMessagePayloadType APayloadType)
{
    GuardConnected();
    GuardCreated();
    using Kind = vimo::stomp::StompMessage::BodyKind;
    // The message is not tied to this queue. mptUnknown raises "Kan inte skapa meddelandet".
    switch (APayloadType) {
    case TVimoMqMessagePayloadType::mptBinary:
        return std::make_unique<TVimoMqMessage>(std::make_shared<vimo::stomp::StompMessage>(Kind::Bytes));
    case TVimoMqMessagePayloadType::mptText:
        return std::make_unique<TVimoMqMessage>(std::make_shared<vimo::stomp::StompMessage>(Kind::Text));
    default:
        RaiseMq(QStringLiteral("Kan inte skapa meddelandet"));
    }
}

void TVimoMqQueue::Send(TVimoMqMessage *AMessage)
{
    // Uses the queue's defaults, which are persistent delivery, normal priority and a time to live
    // of 0 unless the setters changed them.
    Send(AMessage, FMessageDeliveryMode, FMessagePriority, FMessageTimeToLive);
}

void TVimoMqQueue::Send(TVimoMqMessage *AMessage, TVimoMqMessageDeliveryMode ADeliveryMode,
                        TVimoMqMessagePriority APriority, int ATimeToLive)
{
    GuardConnected();
    GuardCreated();
    GuardMessage(AMessage);
    SendWithProducer(AMessage, ADeliveryMode, APriority, ATimeToLive);
}

void TVimoMqQueue::SendWithProducer(TVimoMqMessage *AMessage, TVimoMqMessageDeliveryMode ADeliveryMode,
                                    TVimoMqMessagePriority APriority, int ATimeToLive)
{
    // A fresh producer for every send on the current destination, closed both on success and on
    // network failure.
    std::unique_ptr<vimo::stomp::StompProducer> producer = FBtSession->createProducer(*FBtQueue);
    producer->setDeliveryMode(MapDeliveryMode(ADeliveryMode));
    producer->setPriority(MapPriority(APriority));
    // For example, 5000 sets the producer to 5000 and writes VimoTimeToLive = 5000, while 0 sets
    // the producer to 0 and writes no property.
    if (ATimeToLive < 0)
        throw vimo::ERangeError();
    producer->setTimeToLive(ATimeToLive);
    try {
        if (ATimeToLive > 0)
            AMessage->SetPropertyInt(PropTimeToLive, ATimeToLive);
        producer->send(*AMessage->BtMessage());
    } catch (const StompNetworkError &e) {
        producer->close();
        throw EVimoMqSendSocket::ForCause(e.Message());
    }
    producer->close();
}

std::unique_ptr<TVimoMqMessage> TVimoMqQueue::SendRequest(TVimoMqMessage *AMessage, int ATimeOut)
{
    return SendRequest(AMessage, FMessageDeliveryMode, FMessagePriority, FMessageTimeToLive, ATimeOut);
}

std::unique_ptr<TVimoMqMessage> TVimoMqQueue::SendRequest(TVimoMqMessage *AMessage,
                                                          TVimoMqMessageDeliveryMode ADeliveryMode,
                                                          TVimoMqMessagePriority APriority,
                                                          int ATimeToLive, int ATimeOut)
{
    GuardConnected();
    GuardCreated();
    GuardMessage(AMessage);
    // A correlation id the caller set is kept; otherwise a unique one is generated and written
    // back onto the request.
    QString correlationId = AMessage->CorrelationId();
    if (correlationId.isEmpty())
        correlationId = TVimoMqCommon::GetUniqueId();
    // For an id abc the selector reads JMSCorrelationID = 'abc', so only the matching reply is
    // taken from the reply queue.
    const QString selector = vimo::Format(QStringLiteral("JMSCorrelationID = '%s'"), correlationId);
    // Created on the first request and reused by later ones until DestroyQueue drops it.
    if (!FBtQueueReplyTo)
        FBtQueueReplyTo = std::make_unique<StompDestination>(FBtSession->createTemporaryQueue());
    AMessage->BtMessage()->setReplyTo(*FBtQueueReplyTo);
    AMessage->SetCorrelationId(correlationId);
    // The TTL property is set inside the send, with the same check of a negative value.
    SendWithProducer(AMessage, ADeliveryMode, APriority, ATimeToLive);
    // Waits up to ATimeOut milliseconds on a consumer created for this one request.
    return ReceiveReply(selector, ATimeOut);
}

std::unique_ptr<TVimoMqMessage> TVimoMqQueue::ReceiveReply(const QString &ASelector, int ATimeOut)
{
    std::unique_ptr<vimo::stomp::StompConsumer> consumer;
    std::shared_ptr<vimo::stomp::StompMessage> reply;
    try {
        consumer = FBtSession->createConsumer(*FBtQueueReplyTo, ASelector);
        reply = consumer->receive(ATimeOut);
    } catch (const StompNetworkError &e) {
        consumer.reset();  // closes quietly; the connection has gone
        RaiseReceiveSocket(e);
    }
    try {
        consumer->close();
    } catch (...) {
        // The reply is in hand; a subscription the broker could not end dies with the connection.
    }
    // A time-out yields null rather than an error.
    return reply ? std::make_unique<TVimoMqMessage>(std::move(reply)) : nullptr;
}

void TVimoMqQueue::EnsureConsumer()
{
    // One consumer per queue, made when first needed and shared by Receive and the listener;
    // DestroyQueue releases it.
    if (FBtConsumer)
        return;
    try {
        FBtConsumer = FBtSession->createConsumer(*FBtQueue);
    } catch (const StompNetworkError &e) {
        RaiseReceiveSocket(e);
    }
}

std::unique_ptr<TVimoMqMessage> TVimoMqQueue::Receive()
{
    return Receive(100);
}

std::unique_ptr<TVimoMqMessage> TVimoMqQueue::Receive(int ATimeOut)
{
    GuardConnected();
    GuardCreated();
    EnsureConsumer();
    std::shared_ptr<vimo::stomp::StompMessage> message;
    try {
        message = FBtConsumer->receive(ATimeOut);
    } catch (const StompNetworkError &e) {
        RaiseReceiveSocket(e);
    }
    // Null when nothing arrived within ATimeOut.
    return message ? std::make_unique<TVimoMqMessage>(std::move(message)) : nullptr;
}

QString TVimoMqQueue::QueuePath() const
{
    GuardConnected();
    GuardCreated();
    return KindPrefix(FBtQueue->kind) + FBtQueue->name;
}

void TVimoMqQueue::SetOnMessageReceive(TVimoMqMessageReceiveEvent AValue)
{
    GuardConnected();
    GuardCreated();
    EnsureConsumer();
    // A null handler detaches the listener and clears both stored handlers, while the consumer is
    // kept.
    if (!AValue) {
        FBtConsumer->setMessageListener({});
        FOnMessageReceive = nullptr;
        FQueueListener.reset();
        return;
    }
    // A second handler is refused; pass null first to replace it.
    if (FOnMessageReceive)
        RaiseMq(QStringLiteral("Det finns redan en registrerad lyssnare av meddelande"));
    auto listener = std::make_shared<TVimoMqQueueListener>(AValue);
    // The lambda holds its own shared_ptr to the listener, so the listener lives as long as the
    // library keeps the callback.
    FBtConsumer->setMessageListener(
        [listener](std::shared_ptr<vimo::stomp::StompMessage> AMessage) { listener->OnMessage(std::move(AMessage)); });
    FQueueListener = listener;
    FOnMessageReceive = std::move(AValue);
}
