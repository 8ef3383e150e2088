/*
 * Keeps one process-wide list of transport adapters behind a mutex, seeded with the TCP and TLS
 * adapters, plus a default adapter that starts as the TCP one. Adapters can be added but never
 * removed, and names must be unique. The default can only be switched to a registered name, and
 * each adapter's supportsProtocol and createTransport decide which schemes it serves and which
 * transport it builds.
 */
#include "platform/stomp/StompAdapter.h"

#include "platform/stomp/StompError.h"
#include "platform/stomp/StompTlsTransport.h"

#include <mutex>
#include <vector>

namespace vimo::stomp {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<const StompAdapter>> adapters{
        std::make_shared<TcpStompAdapter>(), std::make_shared<TlsStompAdapter>()};
    std::shared_ptr<const StompAdapter> defaultAdapter = adapters.front();

    // Linear search by name. It takes no lock itself, so every caller locks mutex first; it
    // returns null when no name matches.
    std::shared_ptr<const StompAdapter> find(const QString &name) const
    {
        for (const auto &a : adapters)
            if (a->name() == name)
                return a;
        return nullptr;
    }
};

Registry &registry()
{
    // A function-local static, so the registry is built on first use, thread-safely under C++11
    // rules, whatever the order of static initialisation.
    static Registry instance;
    return instance;
}

}  // namespace

bool TcpStompAdapter::supportsProtocol(const QString &protocol) const
{
    return protocol == QLatin1String("stomp") || protocol == QLatin1String("tcp");
}

std::unique_ptr<StompTransport> TcpStompAdapter::createTransport() const
{
    return std::make_unique<TcpTransport>();
}

bool TlsStompAdapter::supportsProtocol(const QString &protocol) const
{
    return protocol == QLatin1String("stomp+ssl");
}

std::unique_ptr<StompTransport> TlsStompAdapter::createTransport() const
{
    return std::make_unique<TlsTransport>();
}

void StompAdapterRegistry::registerAdapter(std::shared_ptr<const StompAdapter> adapter)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (r.find(adapter->name()))
        throw StompError(QStringLiteral("Adapter %1 is registered already").arg(adapter->name()));
    r.adapters.push_back(std::move(adapter));
}

bool StompAdapterRegistry::isRegistered(const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.find(name) != nullptr;
}

void StompAdapterRegistry::setDefaultAdapter(const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto adapter = r.find(name);
    if (!adapter)
        throw StompError(QStringLiteral("No adapter named %1 is registered").arg(name));
    r.defaultAdapter = std::move(adapter);
}

QString StompAdapterRegistry::defaultAdapterName()
{
    return defaultAdapter()->name();
}

std::shared_ptr<const StompAdapter> StompAdapterRegistry::defaultAdapter()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Returns a copy of the shared pointer, so the caller keeps the adapter alive even if the
    // default is switched later.
    return r.defaultAdapter;
}

}  // namespace vimo::stomp
