/*
 * Keeps one message-server connection with its single queue and the strings to reach them.
 * ServerConnect opens the connection and then the queue on it, and ServerDisconnect closes them in
 * the reverse order. Any failure while opening undoes both and is raised again as one information
 * error. Connect and CreateForStrings both end in ServerConnect; Connect takes the strings from
 * the store.
 */
#include "messaging/VimoKomConnection.h"

#include "foundation/VimoBaseExceptions.h"
#include "messaging/VimoMqCommon.h"
#include "messaging/VimoMqConnection.h"
#include "messaging/VimoMqQueue.h"
#include "platform/core/Format.h"

namespace {

// The four strings a connection was made for, kept so that a later Connect finds them as it
// finds those of a stored connection string.
class TGivenConnStrs : public IVimoKomConnStrStore {
public:
    // The arguments arrive as user, password, address, queue but are stored in enum order, so
    // GetServerDataString can index directly.
    TGivenConnStrs(const QString &AUserName, const QString &AUserPwd, const QString &AServerAddr, const QString &AQueue)
        : FStrs{AServerAddr, AQueue, AUserName, AUserPwd}
    {
    }

    QString GetServerDataString(TVimoKomConnectionStrings AIndex) const override { return FStrs[size_t(AIndex)]; }

private:
    std::array<QString, 4> FStrs;  // in the order of TVimoKomConnectionStrings
};

}  // namespace

TVimoKomConnection::TVimoKomConnection(IVimoKomConnStrStorePtr AStore) : FStore(std::move(AStore)) {}

std::shared_ptr<TVimoKomConnection> TVimoKomConnection::CreateForStrings(const QString &AUserName,
                                                                         const QString &AUserPwd,
                                                                         const QString &AServerAddr,
                                                                         const QString &AQueue)
{
    auto connection =
        std::make_shared<TVimoKomConnection>(std::make_shared<TGivenConnStrs>(AUserName, AUserPwd, AServerAddr, AQueue));
    // FCustomerId is still 0 here, so the queue template's %s becomes "0".
    connection->ServerConnect(AUserName, AUserPwd, AServerAddr, AQueue);
    return connection;
}

// ServerDisconnect returns without action when nothing is open, so destroying an unconnected
// object is harmless.
TVimoKomConnection::~TVimoKomConnection() { ServerDisconnect(); }

void TVimoKomConnection::CheckConnected() const
{
    // The connection is tested first, so with neither open the message concerns the connection.
    if (!FConnection)
        throw EVimoMqException(0, QString::fromUtf8("Vi är inte anslutna till servern"));
    if (!FQueue)
        throw EVimoMqException(0, QString::fromUtf8("Vi har inte skapat någon kö"));
}

void TVimoKomConnection::Connect(int ACustomerId)
{
    // Set before connecting because OpenConnectionAndQueue reads it for the queue name; it stays
    // set even if the connect fails.
    FCustomerId = ACustomerId;
    using K = TVimoKomConnectionStrings;
    ServerConnect(FStore->GetServerDataString(K::acsServerUserName), FStore->GetServerDataString(K::acsServerUserPwd),
                  FStore->GetServerDataString(K::acsServerAddr), FStore->GetServerDataString(K::acsServerQueue));
}

void TVimoKomConnection::ServerConnect(const QString &AUserName, const QString &AUserPwd,
                                       const QString &AServerAddr, const QString &AQueue)
{
    QString cause;
    try {
        // These checks sit in the outer try, so connecting twice surfaces as the same connection
        // error. The inner cleanup is not reached, so the open connection and queue stay as they
        // were.
        if (FConnection)
            throw EVimoMqException(0, QString::fromUtf8("Vi är redan anslutna till servern"));
        if (FQueue)
            throw EVimoMqException(0, QString::fromUtf8("Vi har redan skapat en kö"));
        try {
            OpenConnectionAndQueue(AUserName, AUserPwd, AServerAddr, AQueue);
            return;
        } catch (...) {
            // Undoes whatever OpenConnectionAndQueue managed to open, so the object again has
            // neither connection nor queue.
            ServerDisconnect();
            throw;
        }
    } catch (const vimo::Exception &e) {
        cause = e.Message();
    } catch (const std::exception &e) {
        cause = QString::fromUtf8(e.what());
    } catch (...) {
        // An exception of unknown type leaves the cause empty.
        cause.clear();
    }
    RaiseErrorInfo(QString::fromUtf8("Fel i server-anslutning"),
                   QString::fromUtf8("Kunde inte ansluta till VimoKom-servern"), cause);
}

void TVimoKomConnection::OpenConnectionAndQueue(const QString &AUserName, const QString &AUserPwd,
                                                const QString &AServerAddr, const QString &AQueue)
{
    // Assigned before Connect, so a failing connect leaves an object that ServerDisconnect can
    // close.
    FConnection = std::make_unique<TVimoMqConnection>(AUserName, AUserPwd, AServerAddr);
    FConnection->Connect(TVimoMqAdapter::amaDefault);
    // The customer id as decimal text fills the template: "orders.%s" with id 42 gives
    // "orders.42".
    const QString queueName = vimo::Format(AQueue, QString::number(FCustomerId));
    // The queue is created on the raw connection pointer; ServerDisconnect therefore drops the
    // queue before the connection.
    FQueue = std::make_unique<TVimoMqQueue>(FConnection.get(), queueName, TVimoMqQueueAckMode::qamAutoAcknowledge);
    FQueue->CreateQueue();
}

void TVimoKomConnection::ServerDisconnect()
{
    // The queue lives on the connection, so it goes first. Neither raises: both only close.
    FQueue.reset();
    if (FConnection)
        FConnection->Disconnect();
    FConnection.reset();
}
