#pragma once

#include "platform/stomp/StompTransport.h"

#include <QString>

#include <memory>

namespace vimo::stomp {

// A transport adapter: a named way of reaching the broker (plain TCP, TLS, ...). Connections use
// the registry's default adapter, chosen by name before connecting.
class StompAdapter {
public:
    virtual ~StompAdapter() = default;
    virtual QString name() const = 0;
    // The address schemes ("stomp", "stomp+ssl") this adapter can serve.
    virtual bool supportsProtocol(const QString &protocol) const = 0;
    virtual std::unique_ptr<StompTransport> createTransport() const = 0;
};

// Plain TCP; serves "stomp" and "tcp".
class TcpStompAdapter : public StompAdapter {
public:
    static QString adapterName() { return QStringLiteral("TBTCommAdapterIndy"); }
    QString name() const override { return adapterName(); }
    bool supportsProtocol(const QString &protocol) const override;
    std::unique_ptr<StompTransport> createTransport() const override;
};

// TLS 1.2 or newer without certificate checks; serves "stomp+ssl".
class TlsStompAdapter : public StompAdapter {
public:
    static QString adapterName() { return QStringLiteral("TBTCommAdapterIndySSL"); }
    QString name() const override { return adapterName(); }
    bool supportsProtocol(const QString &protocol) const override;
    std::unique_ptr<StompTransport> createTransport() const override;
};

// The process-wide adapter registry. The two adapters above are registered from the start;
// the default adapter is the plain TCP one until setDefaultAdapter names another. Thread-safe.
class StompAdapterRegistry {
public:
    StompAdapterRegistry() = delete;

    // Raises StompError when an adapter of that name is registered already.
    static void registerAdapter(std::shared_ptr<const StompAdapter> adapter);
    static bool isRegistered(const QString &name);
    // Raises StompError for a name no registered adapter has.
    static void setDefaultAdapter(const QString &name);
    static QString defaultAdapterName();
    static std::shared_ptr<const StompAdapter> defaultAdapter();
};

}  // namespace vimo::stomp
