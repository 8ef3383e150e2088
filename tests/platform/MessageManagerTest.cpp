/*
 * Checks the message manager. A subscriber gets a message only when its class is exactly the
 * subscribed one, and subscribers run in subscription order. The message carries its sender and is
 * destroyed after delivery, even when no one listens. Unsubscribing during a delivery stops a
 * later subscriber at once. Subscribers may publish in turn and run on the publishing thread, and
 * one default manager serves the whole process.
 */
#include "platform/messages/MessageManager.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <thread>

using vimo::IntegerMessage;
using vimo::MessageManager;
using vimo::TextMessage;

namespace {

// Sets the caller's flag from its destructor, so a test can see when the manager frees the message
// it built from the publish arguments.
class TFileErrorMessage : public vimo::Message {
public:
    explicit TFileErrorMessage(QString AInstr, bool *ADestroyed)
        : Instr(std::move(AInstr)), FDestroyed(ADestroyed) {}
    ~TFileErrorMessage() override { *FDestroyed = true; }
    QString Instr;

private:
    bool *FDestroyed;
};

// Adds nothing to IntegerMessage and serves only to show that delivery matches the exact class.
class TDerivedIntegerMessage : public IntegerMessage {
public:
    using IntegerMessage::IntegerMessage;
};

}  // namespace

TEST(MessageManager, DeliversByExactClassInSubscriptionOrder)
{
    MessageManager m;
    QStringList log;
    m.subscribe<IntegerMessage>([&](QObject *, const IntegerMessage &msg) {
        log << QStringLiteral("a%1").arg(msg.Value());
    });
    m.subscribe<TextMessage>([&](QObject *, const TextMessage &msg) { log << msg.Value(); });
    m.subscribe<IntegerMessage>([&](QObject *, const IntegerMessage &msg) {
        log << QStringLiteral("b%1").arg(msg.Value());
    });
    m.publish<IntegerMessage>(nullptr, 1);
    m.publish<TextMessage>(nullptr, QStringLiteral("server gone"));
    // A subclass is its own message class: the integer subscribers do not see it.
    m.publish<TDerivedIntegerMessage>(nullptr, 9);
    EXPECT_EQ(log, (QStringList{"a1", "b1", "server gone"}));
}

TEST(MessageManager, SenderTravelsAndMessageIsFreedAfterDelivery)
{
    MessageManager m;
    QObject sender;
    bool destroyed = false;
    // Starts true, so it stays true if the subscriber never runs. The subscriber copies destroyed
    // into it, which must still be false while the subscriber runs.
    bool destroyedDuringDelivery = true;
    QObject *seen = nullptr;
    const auto id = m.subscribe<TFileErrorMessage>([&](QObject *s, const TFileErrorMessage &msg) {
        seen = s;
        destroyedDuringDelivery = destroyed;
        EXPECT_EQ(msg.Instr, QStringLiteral("Problem"));
    });
    // publish builds the message from the trailing arguments, here the text and the flag pointer.
    m.publish<TFileErrorMessage>(&sender, QStringLiteral("Problem"), &destroyed);
    EXPECT_EQ(seen, &sender);
    EXPECT_FALSE(destroyedDuringDelivery);
    EXPECT_TRUE(destroyed);

    // Freed also when no one listens.
    m.unsubscribe(id);
    bool unheard = false;
    m.publish<TFileErrorMessage>(nullptr, QStringLiteral("x"), &unheard);
    EXPECT_TRUE(unheard);
}

TEST(MessageManager, UnsubscribeStopsDeliveryEvenDuringADelivery)
{
    MessageManager m;
    int first = 0, second = 0;
    // Assigned after both subscriptions. The first subscriber reads it through the reference only
    // when publish runs, and by then it holds the second id.
    MessageManager::SubscriptionId secondId = 0;
    const auto firstId = m.subscribe<IntegerMessage>([&](QObject *, const IntegerMessage &) {
        ++first;
        m.unsubscribe(secondId);  // the later subscriber must not run in this same delivery
    });
    secondId = m.subscribe<IntegerMessage>([&](QObject *, const IntegerMessage &) { ++second; });
    m.publish<IntegerMessage>(nullptr, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    m.unsubscribe(firstId);
    m.unsubscribe(firstId);  // twice is harmless
    m.publish<IntegerMessage>(nullptr, 1);
    EXPECT_EQ(first, 1);
    // After both unsubscribes, including the repeated one, no IntegerMessage subscriber remains.
    EXPECT_EQ(m.subscriberCount(typeid(IntegerMessage)), 0);
}

TEST(MessageManager, SubscriberMayPublishAndRunsOnTheSendersThread)
{
    MessageManager m;
    QStringList log;
    m.subscribe<IntegerMessage>([&](QObject *, const IntegerMessage &msg) {
        log << QString::number(msg.Value());
        if (msg.Value() == 2)
            m.publish<TextMessage>(nullptr, QStringLiteral("nested"));
    });
    m.subscribe<TextMessage>([&](QObject *, const TextMessage &msg) { log << msg.Value(); });
    // The nested TextMessage is delivered before the publish of 2 returns, so it follows "2" in
    // the log.
    m.publish<IntegerMessage>(nullptr, 2);
    EXPECT_EQ(log, (QStringList{"2", "nested"}));

    std::thread::id deliveredOn;
    m.subscribe<TFileErrorMessage>(
        [&](QObject *, const TFileErrorMessage &) { deliveredOn = std::this_thread::get_id(); });
    bool destroyed = false;
    std::thread::id senderThread;
    std::thread t([&] {
        senderThread = std::this_thread::get_id();
        m.publish<TFileErrorMessage>(nullptr, QStringLiteral("x"), &destroyed);
    });
    // Joining first ensures both thread ids are written. Equal ids show that publish delivers on
    // the caller's own thread.
    t.join();
    EXPECT_EQ(deliveredOn, senderThread);
}

TEST(MessageManager, DefaultManagerIsOneForTheProcess)
{
    EXPECT_EQ(&MessageManager::defaultManager(), &MessageManager::defaultManager());
}
