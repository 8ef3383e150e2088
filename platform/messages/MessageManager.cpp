/*
 * Keeps a list of shared subscriptions guarded by one mutex. publish copies the matching
 * subscriptions under the lock and then calls each one outside it, so a listener may subscribe,
 * unsubscribe or publish without deadlock. unsubscribe clears a subscription's active flag before
 * erasing it, and publish rereads that flag under the lock just before each call.
 */
#include "platform/messages/MessageManager.h"

#include <algorithm>

namespace vimo {

MessageManager &MessageManager::defaultManager()
{
    static MessageManager manager;
    return manager;
}

MessageManager::SubscriptionId MessageManager::subscribeType(std::type_index type, Listener listener)
{
    std::lock_guard lock(FMutex);
    // Ids start at 1 and only grow, so an id is not reused within this manager.
    auto subscription = std::make_shared<Subscription>(
        Subscription{FNextId++, type, std::move(listener)});
    FSubscriptions.push_back(subscription);
    return subscription->id;
}

void MessageManager::unsubscribe(SubscriptionId id)
{
    std::lock_guard lock(FMutex);
    auto it = std::find_if(FSubscriptions.begin(), FSubscriptions.end(),
                           [id](const auto &s) { return s->id == id; });
    if (it == FSubscriptions.end())
        return;
    // A delivery in progress holds its own copy of the list; the flag keeps it from calling a
    // subscriber that has just gone (and whose captured objects may be gone with it).
    (*it)->active = false;
    FSubscriptions.erase(it);
}

void MessageManager::publish(QObject *sender, std::unique_ptr<Message> message)
{
    if (!message)
        return;
    // typeid of the dereferenced message gives its dynamic class, so only subscribers of that
    // exact class match.
    const std::type_index type = typeid(*message);
    // These shared_ptr copies keep each Subscription alive during delivery, even if it is erased
    // from the list meanwhile.
    std::vector<std::shared_ptr<Subscription>> receivers;
    {
        std::lock_guard lock(FMutex);
        for (const auto &s : FSubscriptions)
            if (s->type == type)
                receivers.push_back(s);
    }
    for (const auto &s : receivers) {
        bool active;
        {
            std::lock_guard lock(FMutex);
            active = s->active;
        }
        if (active)
            s->listener(sender, *message);
    }
}

int MessageManager::subscriberCount(std::type_index type) const
{
    std::lock_guard lock(FMutex);
    return int(std::count_if(FSubscriptions.begin(), FSubscriptions.end(),
                             [&type](const auto &s) { return s->type == type; }));
}

}  // namespace vimo
