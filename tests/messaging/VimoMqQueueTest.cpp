/*
 * Tests TVimoMqQueue at three levels: guards that need no broker, faults played by a scripted
 * FakeStompPeer, and behaviour against a real broker through the VimoMqQueueTest fixture.
 * TPeerQueue connects and creates queue "Q" in its constructor, so the peer must be scripted with
 * onFrame and speak before it is built. Broker tests open a queue named after the test and send
 * through it. They then inspect what the broker holds with takeMessages, or take messages back
 * with Receive, SendRequest or a listener handler. THeardTexts passes texts from the listener
 * thread to the test thread under a mutex and condition variable.
 */
#include "messaging/VimoMqCommon.h"
#include "messaging/VimoMqConnection.h"
#include "messaging/VimoMqQueue.h"
#include "tests/support/ActiveMqBroker.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/StompTestPeers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {

// A connection to the scripted peer and the queue "Q" on it, created. Script the peer first:
// connecting sends its CONNECT.
struct TPeerQueue {
    // Members are initialised in declaration order. Connection is declared before Queue, so the
    // queue receives a pointer to an already-built connection; swapping the two fields would break
    // that.
    TPeerQueue(const FakeStompPeer &APeer, TVimoMqQueueAckMode AAckMode)
        : Connection(QStringLiteral("u"), QStringLiteral("p"), APeer.url()), Queue(&Connection, QStringLiteral("Q"), AAckMode)
    {
        Connection.Connect();
        Queue.CreateQueue();
    }

    TVimoMqConnection Connection;
    TVimoMqQueue Queue;
};

}  // namespace

// ---- guards, without any broker --------------------------------------------------------------

TEST(VimoMqQueueGuards, QueueWithoutConnectionOrNameOrMessageIsRefused)
{
    // A queue with no connection and a queue on a connection that never connected fail with the
    // same error.
    TVimoMqQueue none;
    EXPECT_EQ(errorMessageOf([&] { none.CreateQueue(); }), QStringLiteral("Vi är inte anslutna till servern"));
    TVimoMqConnection notConnected;
    TVimoMqQueue queue(&notConnected, QStringLiteral("Q"), TVimoMqQueueAckMode::qamAutoAcknowledge);
    EXPECT_EQ(errorMessageOf([&] { queue.CreateQueue(); }), QStringLiteral("Vi är inte anslutna till servern"));

    FakeStompPeer peer;
    TVimoMqConnection connection(QStringLiteral("u"), QStringLiteral("p"), peer.url());
    connection.Connect();
    // On a live connection, an empty queue name is refused as a bad parameter.
    TVimoMqQueue unnamed(&connection, QString(), TVimoMqQueueAckMode::qamAutoAcknowledge);
    EXPECT_EQ(errorMessageOf([&] { unnamed.CreateQueue(); }), QStringLiteral("Felaktigt angiven parameter"));
    TVimoMqQueue named(&connection, QStringLiteral("Q"), TVimoMqQueueAckMode::qamAutoAcknowledge);
    TVimoMqMessage message;
    // Sending and creating messages both require CreateQueue first.
    EXPECT_EQ(errorMessageOf([&] { named.SendRequest(&message, 100); }), QStringLiteral("Vi har inte skapat någon kö"));
    EXPECT_EQ(errorMessageOf([&] { named.CreateMessage(TVimoMqMessagePayloadType::mptText); }),
              QStringLiteral("Vi har inte skapat någon kö"));
    named.CreateQueue();
    EXPECT_TRUE(named.Created());
    EXPECT_EQ(named.QueuePath(), QStringLiteral("queue://Q"));
    EXPECT_EQ(errorMessageOf([&] { named.CreateQueue(); }), QStringLiteral("Vi har redan skapat en kö"));
    // Neither the name nor the acknowledge mode may change while the queue is created. After
    // DestroyQueue, SetQueueName is accepted again.
    EXPECT_EQ(errorMessageOf([&] { named.SetQueueName(QStringLiteral("Other")); }), QStringLiteral("Vi är redan anslutna till servern"));
    EXPECT_EQ(errorMessageOf([&] { named.SetQueueAckMode(TVimoMqQueueAckMode::qamClientAcknowledge); }),
              QStringLiteral("Vi är redan anslutna till servern"));
    // A null pointer and a message with no inner message are refused with the same error.
    EXPECT_EQ(errorMessageOf([&] { named.Send(nullptr); }), QStringLiteral("Vi har inte något meddelande"));
    EXPECT_EQ(errorMessageOf([&] { named.Send(&message); }), QStringLiteral("Vi har inte något meddelande"));
    // mptUnknown cannot be turned into a message.
    EXPECT_EQ(errorMessageOf([&] { named.CreateMessage(TVimoMqMessagePayloadType::mptUnknown); }),
              QStringLiteral("Kan inte skapa meddelandet"));
    // None of the refusals above put a SEND on the wire.
    EXPECT_FALSE(peer.receivedCommands().contains("SEND")) << "nothing is sent when a guard refuses";
    named.DestroyQueue();
    EXPECT_FALSE(named.Created());
    named.SetQueueName(QStringLiteral("Other"));
    EXPECT_EQ(named.QueueName(), QStringLiteral("Other"));
}

// ---- peer faults -----------------------------------------------------------------------------

TEST(VimoMqQueueFaults, PeerGoneWhileSendingOrWaitingIsTheSocketErrorAndTheToolConnectsAgain)
{
    FakeStompPeer peer;
    // The SEND script makes the peer vanish while the frame is being written. The SUBSCRIBE script
    // answers with a MESSAGE frame that is cut off before its end.
    peer.onFrame("SEND", {QByteArray(), false, true});                                      // gone while sending
    peer.onFrame("SUBSCRIBE", {"MESSAGE\nsubscription:sub-1\n\nhalf a rep", true, true});  // gone mid-reply
    TPeerQueue open(peer, TVimoMqQueueAckMode::qamAutoAcknowledge);
    auto message = open.Queue.CreateMessage(TVimoMqMessagePayloadType::mptText);
    message->SetPayloadText(QStringLiteral("x"));

    // A write failure surfaces with the fixed send-socket prefix followed by the socket's own
    // text.
    const QString sendError = errorMessageOf([&] { open.Queue.Send(message.get()); });
    EXPECT_TRUE(sendError.startsWith(QStringLiteral("Fel vid skrivning till nätverksport: "))) << sendError.toStdString();

    // The connection and the queue are rebuilt after the drop, before the request is tried.
    open.Connection.Disconnect();
    open.Connection.Connect();
    open.Queue.DestroyQueue();
    open.Queue.CreateQueue();
    // The truncated reply must surface as EVimoMqReceiveSocket within the 2000 ms wait, not as a
    // missing reply.
    try {
        open.Queue.SendRequest(message.get(), 2000);
        FAIL() << "a dropped reply went unnoticed";
    } catch (const EVimoMqReceiveSocket &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Fel vid läsning från nätverksport: "))) << e.Message().toStdString();
    }
    open.Connection.Disconnect();
    open.Connection.Connect();
    EXPECT_TRUE(open.Connection.Connected());
}

TEST(VimoMqQueueFaults, PropertyThatWouldBreakTheFrameIsTheSendErrorAndTheQueueGoesOn)
{
    // Each case pairs a protocol version with a property that would corrupt a frame in that
    // version.
    const struct {
        const char *what;
        QByteArray version;
        void (*setProperty)(TVimoMqMessage &);
    } cases[] = {
        // STOMP 1.0 has no escapes: a line break in a value would bring its own headers and body.
        {"line break in a value", "1.0",
         [](TVimoMqMessage &m) { m.SetAddrFrom(QStringLiteral("line1\ndestination:/queue/evil\n\nBODY")); }},
        // A header line without a name is not STOMP in any version.
        {"property without a name", "1.2",
         [](TVimoMqMessage &m) { m.SetPropertyString(QString(), QStringLiteral("evil")); }},
    };
    for (const auto &c : cases) {
        FakeStompPeer peer;
        // speak sets the protocol version the peer agrees to in the handshake.
        peer.speak(c.version);
        TPeerQueue open(peer, TVimoMqQueueAckMode::qamAutoAcknowledge);
        auto evil = open.Queue.CreateMessage(TVimoMqMessagePayloadType::mptText);
        evil->SetPayloadText(QStringLiteral("evil"));
        c.setProperty(*evil);
        // ADD_FAILURE is used instead of FAIL so the loop still runs the remaining checks for this
        // case.
        try {
            open.Queue.Send(evil.get());
            ADD_FAILURE() << c.what << ": the property went out";
        } catch (const EVimoMqSendSocket &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Fel vid skrivning till nätverksport: ")))
                << c.what << ": " << e.Message().toStdString();
        }
        // The refusal happens before anything is written. The connection stays up, only the good
        // message's SEND reaches the peer, and the word evil never appears in the bytes received.
        EXPECT_TRUE(open.Connection.Connected()) << c.what;
        auto good = open.Queue.CreateMessage(TVimoMqMessagePayloadType::mptText);
        good->SetPayloadText(QStringLiteral("good"));
        open.Queue.Send(good.get());
        EXPECT_EQ(peer.receivedCommands().count("SEND"), 1) << c.what;
        EXPECT_FALSE(peer.received().contains("evil")) << c.what << ": " << peer.received().constData();
        EXPECT_TRUE(peer.received().contains("\n\ngood")) << c.what << ": " << peer.received().constData();
    }
}

TEST(VimoMqAcknowledge, RejectingUnderStomp10AcknowledgesInstead)
{
    FakeStompPeer peer;
    peer.speak("1.0");
    // The frame is a MESSAGE for subscription sub-1 with message-id m-1, ended by the NUL byte
    // that ends every STOMP frame.
    peer.onFrame("SUBSCRIBE", {QByteArray("MESSAGE\nsubscription:sub-1\nmessage-id:m-1\n\nbody") + QByteArray(1, '\0'),
                               true, false});
    TPeerQueue open(peer, TVimoMqQueueAckMode::qamClientAcknowledge);
    auto message = open.Queue.Receive(5000);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->PayloadText(), QStringLiteral("body"));
    // STOMP 1.0 has no NACK, so NegativeAcknowledge sends an ACK naming the message by its
    // message-id.
    message->NegativeAcknowledge();
    open.Connection.Disconnect();
    const QList<QByteArray> commands = peer.receivedCommands();
    EXPECT_TRUE(commands.contains("ACK"));
    EXPECT_FALSE(commands.contains("NACK"));
    EXPECT_TRUE(peer.received().contains("ACK\nmessage-id:m-1\n")) << "STOMP 1.0 names the message by its id";
    // Client acknowledge mode subscribes with ack:client under the id sub-1, which matches the
    // subscription header in the scripted MESSAGE.
    EXPECT_TRUE(peer.received().contains("SUBSCRIBE\nid:sub-1\ndestination:/queue/Q\nack:client\n"));
}

TEST(VimoMqAcknowledge, AutoAcknowledgeAcknowledgesEachMessageWhenItIsReturned)
{
    const struct {
        QByteArray Version, AckHeader, Subscribe, Ack;
    } cases[] = {
        {"1.2", "ack:a-1\n", "ack:client-individual\n", "ACK\nid:a-1\n"},
        {"1.1", "", "ack:client-individual\n", "ACK\nmessage-id:m-1\n"},
        {"1.0", "", "ack:client\n", "ACK\nmessage-id:m-1\n"},  // no per-message mode: cumulative, in turn
    };
    // Under 1.2 the ACK carries the id from the message's ack header, a-1. Under 1.1 and 1.0 it
    // carries the message-id. Version 1.0 falls back to ack:client because it has no per-message
    // mode.
    for (const auto &c : cases) {
        FakeStompPeer peer;
        peer.speak(c.Version);
        peer.onFrame("SUBSCRIBE", {"MESSAGE\nsubscription:sub-1\nmessage-id:m-1\n" + c.AckHeader + "\nbody" + QByteArray(1, '\0'),
                                   true, false});
        TPeerQueue open(peer, TVimoMqQueueAckMode::qamAutoAcknowledge);
        // In auto acknowledge mode, Receive acknowledges the message before returning it. The
        // later Acknowledge and NegativeAcknowledge send nothing, so exactly one ACK and no NACK
        // reach the peer.
        auto message = open.Queue.Receive(5000);
        ASSERT_TRUE(message) << c.Version.constData();
        message->Acknowledge();          // settled already: nothing more goes out
        message->NegativeAcknowledge();  // nor a rejection
        open.Connection.Disconnect();
        EXPECT_TRUE(peer.received().contains("destination:/queue/Q\n" + c.Subscribe)) << c.Version.constData();
        EXPECT_TRUE(peer.received().contains(c.Ack)) << c.Version.constData();
        EXPECT_EQ(peer.receivedCommands().count("ACK"), 1) << c.Version.constData();
        EXPECT_FALSE(peer.receivedCommands().contains("NACK")) << c.Version.constData();
    }
}

// ---- a real broker -------------------------------------------------------------------------

class VimoMqQueueTest : public ActiveMqBrokerTest {
protected:
    void SetUp() override
    {
        ActiveMqBrokerTest::SetUp();
        // When the base fixture has skipped the test, no connection is made.
        if (IsSkipped())
            return;
        // Fixture tests connect over the broker's TLS address.
        connection = std::make_unique<TVimoMqConnection>(ActiveMqBroker::user(), ActiveMqBroker::password(),
                                                         broker->sslUrl());
        connection->Connect();
    }

    // A queue of the test's own, so tests never see each other's messages.
    std::unique_ptr<TVimoMqQueue> OpenQueue()
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The queue name is Test. followed by the test's name, for example
        // Test.PrioritiesTravelOnTheJmsScale.
        auto queue = std::make_unique<TVimoMqQueue>(connection.get(), QStringLiteral("Test.%1").arg(QString::fromUtf8(info->name())),
                                                    TVimoMqQueueAckMode::qamAutoAcknowledge);
        queue->CreateQueue();
        return queue;
    }

    std::unique_ptr<TVimoMqMessage> TextMessage(TVimoMqQueue &AQueue, const QString &AText)
    {
        auto message = AQueue.CreateMessage(TVimoMqMessagePayloadType::mptText);
        message->SetPayloadText(AText);
        return message;
    }

    std::unique_ptr<TVimoMqConnection> connection;
};

TEST_F(VimoMqQueueTest, OneWaySendStoresATextMessageWithModePriorityAndTimeToLive)
{
    auto queue = OpenQueue();
    auto message = TextMessage(*queue, QStringLiteral("{\"PkgName\":\"KWD103\",\"Text\":\"åäö\"}"));
    message->SetName(QStringLiteral("KWD103"));
    message->SetAddrFrom(QStringLiteral("0"));
    message->SetSystemFrom(9);
    message->SetAddrTo(QStringLiteral("4711"));
    message->SetSystemTo(0);
    message->SetMimeType(TVimoMqMessageMimeType::mmtJson);
    message->SetCorrelationId(QStringLiteral("{0F0E-CORR}"));
    // Send takes the delivery mode, priority and a time-to-live in milliseconds; 13000 here.
    queue->Send(message.get(), TVimoMqMessageDeliveryMode::mdmNonPersistent, TVimoMqMessagePriority::mprLow, 13000);
    auto plain = TextMessage(*queue, QStringLiteral("second"));
    queue->Send(plain.get());

    // takeMessages removes and returns what the broker holds on the queue.
    QList<BrokerMessage> held = broker->takeMessages(queue->QueueName());
    ASSERT_EQ(held.size(), 2);
    // The broker hands the higher priority out first.
    if (held[0].body == "second")
        held.swapItemsAt(0, 1);
    const BrokerMessage &report = held[0];
    EXPECT_TRUE(report.isText());
    EXPECT_EQ(QString::fromUtf8(report.body), message->PayloadText());
    // mprLow arrives as broker priority 2. The 13000 ms time-to-live both sets an expiration and
    // travels as the VimoTimeToLive property.
    EXPECT_EQ(report.priority, 2);
    EXPECT_FALSE(report.persistent);
    EXPECT_GT(report.expiration, 0);
    EXPECT_EQ(report.correlationId, QStringLiteral("{0F0E-CORR}"));
    EXPECT_EQ(report.properties.value(QStringLiteral("VimoTimeToLive")), QStringLiteral("13000"));
    EXPECT_EQ(report.properties.value(QStringLiteral("VimoMessageName")), QStringLiteral("KWD103"));
    EXPECT_EQ(report.properties.value(QStringLiteral("VimoAddrFrom")), QStringLiteral("0"));
    EXPECT_EQ(report.properties.value(QStringLiteral("VimoSystemFrom")), QStringLiteral("9"));
    EXPECT_EQ(report.properties.value(QStringLiteral("VimoAddrTo")), QStringLiteral("4711"));
    EXPECT_EQ(report.properties.value(QStringLiteral("VimoSystemTo")), QStringLiteral("0"));
    EXPECT_EQ(report.properties.value(QStringLiteral("VimoMessageMimeType")), QStringLiteral("JSON"));
    // The queue's defaults: persistent, normal priority, no expiry.
    EXPECT_TRUE(held[1].persistent);
    EXPECT_EQ(held[1].priority, 4);
    EXPECT_EQ(held[1].expiration, 0);
    EXPECT_FALSE(held[1].properties.contains(QStringLiteral("VimoTimeToLive")));
}

TEST_F(VimoMqQueueTest, PrioritiesTravelOnTheJmsScale)
{
    auto queue = OpenQueue();
    // mprUnknown is sent too, to show which broker priority it falls back to.
    const TVimoMqMessagePriority sent[] = {TVimoMqMessagePriority::mprLow, TVimoMqMessagePriority::mprNormal,
                                           TVimoMqMessagePriority::mprHigh, TVimoMqMessagePriority::mprUnknown};
    for (const TVimoMqMessagePriority p : sent) {
        // The body is the enum's integer value, so each priority can be matched to its message
        // after the broker reorders them.
        auto message = TextMessage(*queue, QString::number(int(p)));
        queue->Send(message.get(), TVimoMqMessageDeliveryMode::mdmPersistent, p, 0);
    }
    QMap<QString, int> byBody;
    for (const BrokerMessage &m : broker->takeMessages(queue->QueueName()))
        byBody.insert(QString::fromUtf8(m.body), m.priority);
    // The mapping is low 2, normal 4 and high 6, and mprUnknown falls back to 4.
    EXPECT_EQ(byBody.value(QString::number(int(TVimoMqMessagePriority::mprLow))), 2);
    EXPECT_EQ(byBody.value(QString::number(int(TVimoMqMessagePriority::mprNormal))), 4);
    EXPECT_EQ(byBody.value(QString::number(int(TVimoMqMessagePriority::mprHigh))), 6);
    EXPECT_EQ(byBody.value(QString::number(int(TVimoMqMessagePriority::mprUnknown))), 4);
}

TEST_F(VimoMqQueueTest, BytesMessageKeepsEveryByteAndNegativeTimeToLiveSendsNothing)
{
    auto queue = OpenQueue();
    auto bytes = queue->CreateMessage(TVimoMqMessagePayloadType::mptBinary);
    bytes->SetPayloadBytes({0, 10, 13, 0, 255});
    // A negative time-to-live throws before anything is sent; the single message held afterwards
    // comes from the second Send.
    EXPECT_THROW(queue->Send(bytes.get(), TVimoMqMessageDeliveryMode::mdmPersistent, TVimoMqMessagePriority::mprNormal, -1),
                 vimo::ERangeError);
    queue->Send(bytes.get());
    const QList<BrokerMessage> held = broker->takeMessages(queue->QueueName());
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].kind, QStringLiteral("bytes"));
    // NUL, LF, CR and 0xFF bytes all arrive unchanged. The length 5 is given explicitly because
    // the literal contains NULs.
    EXPECT_EQ(held[0].body, QByteArray("\0\n\r\0\xff", 5));
}

TEST_F(VimoMqQueueTest, RequestGetsTheReplyWithItsCorrelationIdOverOneReplyQueue)
{
    auto queue = OpenQueue();
    // The responder answers each request on this queue with a reply whose body is reply: followed
    // by the request text and whose name is REPLY.
    const auto responder = broker->startResponder(queue->QueueName());
    auto first = TextMessage(*queue, QStringLiteral("fråga 1"));
    // The last two arguments are the request's time-to-live and the wait for the reply, both in
    // milliseconds.
    auto reply = queue->SendRequest(first.get(), TVimoMqMessageDeliveryMode::mdmNonPersistent,
                                    TVimoMqMessagePriority::mprLow, 13000, 10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->PayloadText(), QStringLiteral("reply:fråga 1"));
    EXPECT_EQ(reply->Name(), QStringLiteral("REPLY"));
    EXPECT_EQ(reply->CorrelationId(), first->CorrelationId());
    // A request without a correlation id gets a new GetUniqueId value, hence 38 characters.
    // SendRequest also points ReplyTo at a temporary queue and stores the time-to-live on the
    // request.
    EXPECT_EQ(first->CorrelationId().size(), 38) << "a new unique id when the request had none";
    EXPECT_TRUE(first->ReplyTo().startsWith(QStringLiteral("temp-queue://"))) << first->ReplyTo().toStdString();
    EXPECT_EQ(first->GetPropertyInt(QStringLiteral("VimoTimeToLive")), 13000);

    auto second = TextMessage(*queue, QStringLiteral("fråga 2"));
    second->SetCorrelationId(QStringLiteral("{MY-OWN:ID}"));
    // This shorter overload takes only the wait. A correlation id set by the caller is kept and
    // echoed in the reply.
    reply = queue->SendRequest(second.get(), 10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->CorrelationId(), QStringLiteral("{MY-OWN:ID}"));
    EXPECT_EQ(reply->PayloadText(), QStringLiteral("reply:fråga 2"));
    EXPECT_EQ(second->ReplyTo(), first->ReplyTo()) << "every request of a queue shares its reply queue";
}

TEST_F(VimoMqQueueTest, RequestWithoutResponderIsNothingAndTheQueueStaysUsable)
{
    auto queue = OpenQueue();
    auto request = TextMessage(*queue, QStringLiteral("anyone?"));
    // With no responder, the 300 ms wait ends in a null reply instead of an exception. The request
    // remains on the queue beside the next message, hence two held.
    EXPECT_FALSE(queue->SendRequest(request.get(), 300));
    auto next = TextMessage(*queue, QStringLiteral("after"));
    queue->Send(next.get());
    EXPECT_EQ(broker->takeMessages(queue->QueueName()).size(), 2);
}

TEST_F(VimoMqQueueTest, ReceiveTakesMessagesInOrderAndNothingWhenEmpty)
{
    auto queue = OpenQueue();
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("b")}) {
        auto m = TextMessage(*queue, text);
        m->SetSystemFrom(7);
        queue->Send(m.get());
    }
    // Messages of equal priority come back in the order sent.
    auto a = queue->Receive(5000);
    auto b = queue->Receive(5000);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->PayloadText(), QStringLiteral("a"));
    EXPECT_EQ(b->PayloadText(), QStringLiteral("b"));
    EXPECT_EQ(a->SystemFrom(), 7);
    EXPECT_EQ(a->DeliveryMode(), TVimoMqMessageDeliveryMode::mdmPersistent);
    EXPECT_FALSE(a->Id().isEmpty());
    EXPECT_TRUE(a->Timestamp().isValid());
    // Receive without a wait returns null on an empty queue.
    EXPECT_FALSE(queue->Receive());
}

TEST_F(VimoMqQueueTest, TemporaryQueueIsNewAfterRecreate)
{
    TVimoMqQueue queue(connection.get(), QString(), TVimoMqQueueAckMode::qamAutoAcknowledge);
    // A temporary queue needs no name; the broker assigns its path.
    queue.CreateTemporaryQueue();
    const QString path = queue.QueuePath();
    EXPECT_TRUE(path.startsWith(QStringLiteral("temp-queue://"))) << path.toStdString();
    auto m = TextMessage(queue, QStringLiteral("to myself"));
    queue.Send(m.get());
    auto back = queue.Receive(5000);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->PayloadText(), QStringLiteral("to myself"));
    // RecreateQueue on a temporary queue yields a fresh temporary queue with a different path.
    queue.RecreateQueue();
    EXPECT_TRUE(queue.QueuePath().startsWith(QStringLiteral("temp-queue://")));
    EXPECT_NE(queue.QueuePath(), path);
}

// The texts a handler was handed on the listener's thread, for the test's thread to wait on.
class THeardTexts {
public:
    // Returns how many were heard, this one included.
    qsizetype Add(const TVimoMqMessage &AMessage)
    {
        std::lock_guard lock(FMutex);
        FTexts << AMessage.PayloadText();
        FArrived.notify_all();
        // The count is taken under the lock, so each handler call sees a distinct value; the error
        // test uses that value to fail only on the first message.
        return FTexts.size();
    }

    QStringList WaitFor(qsizetype ACount)
    {
        std::unique_lock lock(FMutex);
        // The predicate guards against spurious wake-ups. After 10 s the list is returned as it
        // stands, so a shortfall fails the comparison instead of hanging.
        FArrived.wait_for(lock, std::chrono::seconds(10), [&] { return FTexts.size() >= ACount; });
        return FTexts;
    }

private:
    std::mutex FMutex;
    std::condition_variable FArrived;
    QStringList FTexts;
};

TEST_F(VimoMqQueueTest, ListenerHandsEachMessageToTheHandlerAndOnlyOneHandlerAtATime)
{
    auto queue = OpenQueue();
    THeardTexts heard;
    // The handler runs on the listener's thread. A second registration is refused while one is
    // set, and passing an empty function removes it.
    queue->SetOnMessageReceive([&](std::unique_ptr<TVimoMqMessage> AMessage) { heard.Add(*AMessage); });
    EXPECT_EQ(errorMessageOf([&] { queue->SetOnMessageReceive([](std::unique_ptr<TVimoMqMessage>) {}); }),
              QStringLiteral("Det finns redan en registrerad lyssnare av meddelande"));
    auto m = TextMessage(*queue, QStringLiteral("heard"));
    queue->Send(m.get());
    EXPECT_EQ(heard.WaitFor(1), QStringList{QStringLiteral("heard")});
    queue->SetOnMessageReceive({});
    EXPECT_FALSE(queue->OnMessageReceive());
    queue->DestroyQueue();
}

TEST_F(VimoMqQueueTest, HandlerMayCloseItsOwnQueue)
{
    auto queue = OpenQueue();
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
    // The handler destroys its own queue from the listener's thread. The 10 s wait ending shows
    // the listener finished the call without blocking, and the connection survives.
    queue->SetOnMessageReceive([&](std::unique_ptr<TVimoMqMessage>) {
        queue->DestroyQueue();
        std::lock_guard lock(mutex);
        closed = true;
        done.notify_all();
    });
    auto m = TextMessage(*queue, QStringLiteral("close"));
    queue->Send(m.get());
    // closed is read only under the mutex it is written under.
    std::unique_lock lock(mutex);
    EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return closed; }));
    EXPECT_FALSE(queue->Created());
    EXPECT_TRUE(connection->Connected());
}

TEST_F(VimoMqQueueTest, ListenerGoesOnAfterAHandlersErrorAndTakesOnlyWhatItHandsOver)
{
    auto queue = OpenQueue();
    THeardTexts heard;
    // The first call throws. The second message must still be delivered, so an exception from the
    // handler does not stop the listener.
    queue->SetOnMessageReceive([&](std::unique_ptr<TVimoMqMessage> AMessage) {
        if (heard.Add(*AMessage) == 1)
            throw std::runtime_error("the handler fails on its first message");
    });
    for (const QString &text : {QStringLiteral("first"), QStringLiteral("second")}) {
        auto m = TextMessage(*queue, text);
        queue->Send(m.get());
    }
    EXPECT_EQ(heard.WaitFor(2), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // Without a handler the subscription stays open, yet what nobody was handed stays queued.
    queue->SetOnMessageReceive({});
    auto third = TextMessage(*queue, QStringLiteral("third"));
    queue->Send(third.get());
    queue->DestroyQueue();
    const QList<BrokerMessage> left = broker->takeMessages(queue->QueueName(), 2000);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(QString::fromUtf8(left[0].body), QStringLiteral("third"));
}

TEST_F(VimoMqQueueTest, ReceiveLeavesWhatItNeverReturnedOnTheBroker)
{
    auto queue = OpenQueue();
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        auto m = TextMessage(*queue, text);
        queue->Send(m.get());
    }
    auto a = queue->Receive(5000);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->PayloadText(), QStringLiteral("a"));
    // Receive in auto acknowledge mode has already settled the message.
    a->Acknowledge();  // already acknowledged on delivery: harmless
    queue->DestroyQueue();
    // b and c were never returned by Receive, so they must still be on the broker after
    // DestroyQueue.
    QStringList left;
    for (const BrokerMessage &m : broker->takeMessages(queue->QueueName(), 2000))
        left << QString::fromUtf8(m.body);
    EXPECT_EQ(left, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(connection->Connected());
}

TEST_F(VimoMqQueueTest, PropertyNamedLikeAFrameHeaderIsRefusedAndTheMessageGoesWhereItShould)
{
    auto queue = OpenQueue();
    const QString elsewhere = queue->QueueName() + QStringLiteral(".Elsewhere");
    const struct {
        const char *Name;
        QString Value;
    } cases[] = {
        {"destination", QStringLiteral("/queue/") + elsewhere},
        {"content-length", QStringLiteral("1")},
        {"content-type", QStringLiteral("application/octet-stream")},
        {"receipt", QStringLiteral("stolen")},
        {"message-id", QStringLiteral("ID:forged")},
        {"transaction", QStringLiteral("tx-none")},
        {"priority", QStringLiteral("9")},
        {"persistent", QStringLiteral("false")},
        {"expires", QStringLiteral("1")},
        {"reply-to", QStringLiteral("/queue/") + elsewhere},
        {"correlation-id", QStringLiteral("forged")},
        {"type", QStringLiteral("forged")},
    };
    // Each listed name is one a STOMP frame uses itself. Both the string and the integer setters
    // refuse it, append the name to the error text, and leave no property behind.
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        auto m = TextMessage(*queue, name);
        EXPECT_EQ(errorMessageOf([&] { m->SetPropertyString(name, c.Value); }),
                  QStringLiteral("Felaktigt angiven parameter: ") + name);
        EXPECT_EQ(errorMessageOf([&] { m->SetPropertyInt(name, 1); }), QStringLiteral("Felaktigt angiven parameter: ") + name);
        EXPECT_FALSE(m->CheckProperty(name));
        // Header names are case-sensitive: the same word capitalised is a property like any other.
        m->SetPropertyString(name.left(1).toUpper() + name.mid(1), c.Value);
        queue->Send(m.get());
    }
    EXPECT_TRUE(connection->Connected());
    const QList<BrokerMessage> held = broker->takeMessages(queue->QueueName(), 5000);
    // Every message arrives on this queue with default priority, persistence and expiry, no
    // correlation id, its own name as body, and only the capitalised property.
    ASSERT_EQ(held.size(), int(std::size(cases)));
    for (int i = 0; i < held.size(); ++i) {
        const QString name = QString::fromLatin1(cases[i].Name);
        EXPECT_TRUE(held[i].isText()) << cases[i].Name;
        EXPECT_EQ(QString::fromUtf8(held[i].body), name);
        EXPECT_EQ(held[i].priority, 4) << cases[i].Name;
        EXPECT_TRUE(held[i].persistent) << cases[i].Name;
        EXPECT_EQ(held[i].expiration, 0) << cases[i].Name;
        EXPECT_TRUE(held[i].correlationId.isEmpty()) << cases[i].Name;
        EXPECT_EQ(held[i].properties, (QMap<QString, QString>{{name.left(1).toUpper() + name.mid(1), cases[i].Value}}))
            << cases[i].Name;
    }
    // Nothing reached the Elsewhere queue, which the destination and reply-to values had named.
    EXPECT_TRUE(broker->takeMessages(elsewhere, 500).isEmpty());
}
