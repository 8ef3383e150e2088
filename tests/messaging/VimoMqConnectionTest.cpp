/*
 * Exercises TVimoMqConnection against three kinds of peer: a scripted FakeStompPeer, loopback
 * ports that are closed or silent, and a real broker supplied by the ActiveMqBrokerTest fixture.
 * The peer-only tests check that guards and failures throw the expected exception type or message
 * text before any STOMP frame is sent. They also check that a failed attempt leaves the object
 * free to connect again. The broker tests check four things: which adapter the address scheme and
 * the preference select, that a second Connect is refused, that a refused login surfaces as
 * StompBrokerError, and that heartbeats not agreed in the handshake make the heartbeat calls do
 * nothing.
 */
#include "messaging/VimoMqCommon.h"
#include "messaging/VimoMqConnection.h"
#include "platform/stomp/StompAdapter.h"
#include "platform/stomp/StompConnection.h"
#include "platform/stomp/StompError.h"
#include "tests/support/ActiveMqBroker.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/StompTestPeers.h"

#include <gtest/gtest.h>

using vimo::stomp::StompAdapterRegistry;

TEST(VimoMqConnection, AddressThatDoesNotSuitTheTransportIsRefusedBeforeConnecting)
{
    FakeStompPeer peer;
    TVimoMqConnection plain(QStringLiteral("u"), QStringLiteral("p"), peer.url());
    EXPECT_THROW(plain.ConnectSsl(TVimoMqAdapter::amaDefault), EVimoMqConnectAddrIllegal);
    TVimoMqConnection tls(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("Stomp+SSL://127.0.0.1:%1").arg(peer.port()));
    EXPECT_EQ(errorMessageOf([&] { tls.ConnectTcp(TVimoMqAdapter::amaDefault); }), QStringLiteral("Felaktig serveradress angiven"));
    EXPECT_TRUE(peer.receivedCommands().isEmpty());
}

TEST(VimoMqConnection, NeverConnectedObjectDisconnectsQuietlyAndHasNoClientId)
{
    TVimoMqConnection connection;
    // Disconnect on an object that never connected must not throw. SetClientId is dropped while
    // unconnected, so ClientId stays empty afterwards.
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connection.ClientId(), QString());
    connection.SetClientId(QStringLiteral("ignored"));
    EXPECT_EQ(connection.ClientId(), QString());
    // The same guard is checked twice, once for its message text through errorMessageOf and once
    // for its exception type.
    EXPECT_EQ(errorMessageOf([&] { connection.HeartbeatEnable(true, true); }), QStringLiteral("Anslutning till servern saknas"));
    EXPECT_THROW(connection.HeartbeatEnable(true, true), EVimoMqConnectExistNone);
}

TEST(VimoMqConnection, ClosedPortIsAConnectSocketErrorAndTheObjectCanTryAgain)
{
    TVimoMqConnection connection(QStringLiteral("u"), QStringLiteral("p"),
                                 QStringLiteral("stomp://127.0.0.1:%1").arg(closedLoopbackPort()));
    // closedLoopbackPort gives a loopback port with no listener. Only the fixed prefix is
    // compared, because the socket's own error text follows it.
    const QString message = errorMessageOf([&] { connection.Connect(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Fel vid anslutning till nätverksport: "))) << message.toStdString();
    // A second EVimoMqConnectSocket, rather than EVimoMqConnectExistAlready, shows the failed
    // attempt kept no half-made connection.
    EXPECT_THROW(connection.Connect(), EVimoMqConnectSocket) << "a failed connect leaves no connection behind";
    FakeStompPeer peer;
    // The same object, pointed at a live peer, then connects, so the object is reusable after a
    // failure.
    connection.SetServerAddr(peer.url());
    connection.Connect();
    EXPECT_TRUE(connection.Connected());
}

// The one test of the fixed ten-second time-out: a broker that accepts and never answers.
TEST(VimoMqConnection, SilentBrokerEndsInTheConnectTimeOut)
{
    // SilentTcpPort accepts the TCP connection but never answers the CONNECT, so only the connect
    // time-out can end the call. The test therefore takes about ten seconds.
    SilentTcpPort silent;
    TVimoMqConnection connection(QStringLiteral("u"), QStringLiteral("p"),
                                 QStringLiteral("stomp://127.0.0.1:%1").arg(silent.port()));
    EXPECT_THROW(connection.Connect(), EVimoMqConnectSocket);
    EXPECT_FALSE(connection.Connected());
}

TEST(VimoMqConnection, ReachabilityCheckOfHostAndPort)
{
    FakeStompPeer peer;
    TVimoMqConnection connection(QString(), QString(), peer.url());
    // Without arguments, Check tests the object's own server address; with a host and port it
    // tests those instead. A non-numeric port gives false, but 70000, above the 16-bit port range,
    // throws ERangeError instead of returning false.
    EXPECT_TRUE(connection.Check());
    EXPECT_TRUE(connection.Check(QStringLiteral("127.0.0.1"), QString::number(peer.port())));
    EXPECT_FALSE(connection.Check(QStringLiteral("127.0.0.1"), QString::number(closedLoopbackPort())));
    EXPECT_FALSE(connection.Check(QStringLiteral("127.0.0.1"), QStringLiteral("not a port")));
    EXPECT_THROW(connection.Check(QStringLiteral("127.0.0.1"), QStringLiteral("70000")), vimo::ERangeError);
    EXPECT_TRUE(peer.receivedCommands().isEmpty()) << "a check speaks no STOMP";
}

using VimoMqBrokerConnectionTest = ActiveMqBrokerTest;

TEST_F(VimoMqBrokerConnectionTest, AdapterFollowsTheAddressAndThePreference)
{
    const QString tls = broker->sslUrl();
    // The scheme is upper-cased to show that TLS is recognised whatever the case of the scheme.
    const QString tlsUpper = broker->sslUrl().replace(QStringLiteral("stomp+ssl"), QStringLiteral("STOMP+SSL"));
    const struct {
        QString address;
        TVimoMqAdapter preference;
        QString adapter;
    } cases[] = {
        {tls, TVimoMqAdapter::amaDefault, QStringLiteral("TBTCommAdapterBlackBoxSSL")},
        {tlsUpper, TVimoMqAdapter::amaSecureBlackbox, QStringLiteral("TBTCommAdapterBlackBoxSSL")},
        {tls, TVimoMqAdapter::amaIndy, QStringLiteral("TBTCommAdapterIndySSL")},
        {broker->stompUrl(), TVimoMqAdapter::amaDefault, QStringLiteral("TBTCommAdapterIndy")},
        {broker->stompUrl(), TVimoMqAdapter::amaSecureBlackbox, QStringLiteral("TBTCommAdapterIndy")},
    };
    // The expected adapter follows the scheme first. Preference only chooses between the two TLS
    // adapters, and a plain stomp address gets TBTCommAdapterIndy even when amaSecureBlackbox is
    // asked for. Connect also sets the library-wide default adapter, checked through
    // StompAdapterRegistry, and Reconnect then uses that same default.
    for (const auto &c : cases) {
        TVimoMqConnection connection(ActiveMqBroker::user(), ActiveMqBroker::password(), c.address);
        connection.Connect(c.preference);
        EXPECT_TRUE(connection.Connected()) << c.address.toStdString();
        EXPECT_EQ(StompAdapterRegistry::defaultAdapterName(), c.adapter) << c.address.toStdString();
        EXPECT_EQ(connection.BtConnection()->adapterName(), c.adapter);
        connection.Reconnect();
        EXPECT_EQ(connection.BtConnection()->adapterName(), c.adapter) << "reconnect keeps the library's default";
        connection.Disconnect();
        EXPECT_FALSE(connection.Connected());
    }
}

TEST_F(VimoMqBrokerConnectionTest, SecondConnectIsRefusedAndTheFirstKeepsWorking)
{
    TVimoMqConnection connection(ActiveMqBroker::user(), ActiveMqBroker::password(), broker->stompUrl());
    connection.Connect();
    // The underlying connection is kept so it can be compared after the refused calls.
    const auto first = connection.BtConnection();
    EXPECT_EQ(errorMessageOf([&] { connection.Connect(); }), QStringLiteral("Anslutning till servern finns redan"));
    EXPECT_THROW(connection.ConnectTcp(TVimoMqAdapter::amaDefault), EVimoMqConnectExistAlready);
    // Neither refused call replaced the underlying connection object.
    EXPECT_EQ(connection.BtConnection(), first);
    EXPECT_TRUE(connection.Connected());
}

TEST_F(VimoMqBrokerConnectionTest, RefusedLoginPassesAsTheBrokersErrorAndLeavesNoConnection)
{
    TVimoMqConnection connection(ActiveMqBroker::user(), QStringLiteral("wrong"), broker->sslUrl());
    // Catch order matters here. EVimoMqException is tried first, so a login refusal wrapped as a
    // socket error fails the test. Only an unwrapped StompBrokerError with a non-empty message
    // passes.
    try {
        connection.Connect();
        FAIL() << "connected with a wrong password";
    } catch (const EVimoMqException &) {
        FAIL() << "a refused login is not a socket error";
    } catch (const vimo::stomp::StompBrokerError &e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(connection.Connected());
    // After the refusal, the same object connects once the password is corrected.
    connection.SetUserPwd(ActiveMqBroker::password());
    connection.Connect();
    EXPECT_TRUE(connection.Connected());
}

TEST_F(VimoMqBrokerConnectionTest, HeartbeatsNotAgreedMeanNothingToSendOrCheck)
{
    TVimoMqConnection connection(ActiveMqBroker::user(), ActiveMqBroker::password(), broker->stompUrl());
    connection.Connect();
    // The broker agrees no heartbeats, so both intervals stay 0 even after enabling them. Sending
    // then does nothing, and receiving and checking report success rather than a missed beat.
    connection.HeartbeatEnable(true, true);
    EXPECT_EQ(connection.HeartbeatIntervalClient(), 0);
    EXPECT_EQ(connection.HeartbeatIntervalServer(), 0);
    EXPECT_FALSE(connection.HeartbeatIsClientSent());
    EXPECT_FALSE(connection.HeartbeatIsServerSent());
    connection.HeartbeatSend();
    EXPECT_TRUE(connection.HeartbeatReceive(10));
    EXPECT_TRUE(connection.HeartbeatCheck());
}
