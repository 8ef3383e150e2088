#pragma once

#include "messaging/VimoKomConnStrStore.h"

#include <QString>

#include <memory>

class TVimoMqConnection;
class TVimoMqQueue;

// The connection to the maker's message server with the one queue that packages go on.
class IVimoKomConnection {
public:
    virtual ~IVimoKomConnection() = default;

    // Raises EVimoMqException unless connected with a queue.
    virtual void CheckConnected() const = 0;
    virtual TVimoMqConnection *Connection() const = 0;
    virtual TVimoMqQueue *Queue() const = 0;
    // Connects with the stored strings; the customer id fills the queue-name template.
    virtual void Connect(int ACustomerId) = 0;
};

using IVimoKomConnectionPtr = std::shared_ptr<IVimoKomConnection>;

// Either without connection and queue, or with both: a connect that fails cleans up.
class TVimoKomConnection : public IVimoKomConnection {
public:
    // Keeps the store; connects nothing.
    explicit TVimoKomConnection(IVimoKomConnStrStorePtr AStore);
    // Customer id 0, connected at once with the given strings; keeps them, so that a later
    // Connect uses them again.
    static std::shared_ptr<TVimoKomConnection> CreateForStrings(const QString &AUserName, const QString &AUserPwd,
                                                                const QString &AServerAddr, const QString &AQueue);
    ~TVimoKomConnection() override;

    TVimoKomConnection(const TVimoKomConnection &) = delete;
    TVimoKomConnection &operator=(const TVimoKomConnection &) = delete;

    void CheckConnected() const override;
    TVimoMqConnection *Connection() const override { return FConnection.get(); }
    TVimoMqQueue *Queue() const override { return FQueue.get(); }
    void Connect(int ACustomerId) override;

    // Every failure is raised as the information error "Fel i server-anslutning" /
    // "Kunde inte ansluta till VimoKom-servern" with the cause as its explanation.
    void ServerConnect(const QString &AUserName, const QString &AUserPwd, const QString &AServerAddr,
                       const QString &AQueue);
    // Never fails.
    void ServerDisconnect();

private:
    void OpenConnectionAndQueue(const QString &AUserName, const QString &AUserPwd, const QString &AServerAddr,
                                const QString &AQueue);

    int FCustomerId = 0;
    std::unique_ptr<TVimoMqConnection> FConnection;
    std::unique_ptr<TVimoMqQueue> FQueue;
    IVimoKomConnStrStorePtr FStore;
};
