#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

namespace vimo {

// Base of every message that travels through the message manager.
class Message {
public:
    virtual ~Message() = default;
};

// A message carrying one value (an integer, a text, ...).
template <typename T>
class ValueMessage : public Message {
public:
    explicit ValueMessage(T value) : FValue(std::move(value)) {}
    const T &Value() const { return FValue; }

private:
    T FValue;
};

using IntegerMessage = ValueMessage<int>;
using TextMessage = ValueMessage<QString>;

// Process-wide publish and subscribe by message class. A message reaches the subscribers of its
// exact class (not of its base classes), synchronously, on the thread that publishes it, in the
// order they subscribed. The manager owns a published message until every subscriber has seen
// it. Subscribing, unsubscribing and publishing may happen on any thread and from inside a
// subscriber; a subscriber removed during a delivery is not called afterwards.
class MessageManager {
public:
    using SubscriptionId = qint64;
    using Listener = std::function<void(QObject *sender, const Message &message)>;

    MessageManager() = default;
    MessageManager(const MessageManager &) = delete;
    MessageManager &operator=(const MessageManager &) = delete;

    static MessageManager &defaultManager();

    template <typename M>
    SubscriptionId subscribe(std::function<void(QObject *sender, const M &message)> listener)
    {
        return subscribeType(typeid(M), [listener](QObject *sender, const Message &message) {
            listener(sender, static_cast<const M &>(message));
        });
    }

    SubscriptionId subscribeType(std::type_index type, Listener listener);
    void unsubscribe(SubscriptionId id);

    void publish(QObject *sender, std::unique_ptr<Message> message);

    template <typename M, typename... Args>
    void publish(QObject *sender, Args &&...args)
    {
        publish(sender, std::make_unique<M>(std::forward<Args>(args)...));
    }

    int subscriberCount(std::type_index type) const;

private:
    struct Subscription {
        SubscriptionId id;
        std::type_index type;
        Listener listener;
        bool active = true;
    };

    mutable std::mutex FMutex;
    std::vector<std::shared_ptr<Subscription>> FSubscriptions;
    SubscriptionId FNextId = 1;
};

}  // namespace vimo
