/*
 * Tests the connect and report paths without a real broker. A closed loopback port makes a connect
 * fail, and FakeStompPeer plays a scripted broker that can accept a connection or drop it on a
 * given frame. InfoOf runs an action and returns the texts of the EVimoInfo it throws, which lets
 * each case compare the user-facing error texts directly.
 */
#include "messaging/VimoKomConnection.h"
#include "messaging/WebDownloadKom.h"

#include "foundation/VimoBaseExceptions.h"
#include "tests/messaging/TestFileList.h"
#include "tests/support/StompTestPeers.h"
#include "messaging/VimoMqCommon.h"
#include "messaging/VimoMqConnection.h"
#include "messaging/VimoMqQueue.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TInfoTexts {
    QString Title, Instr, Message, Expl;
};

// Returns the four texts of an EVimoInfo, or the title "no error" when the action throws nothing.
// Other exception types pass through to the caller.
TInfoTexts InfoOf(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const EVimoInfo &e) {
        return {e.Title(), e.Instr(), e.Message(), e.Expl()};
    }
    return {"no error", {}, {}, {}};
}

QString Plain(int APort, const QString &AQueue = QStringLiteral("VIMOKOM.%s"))
{
    return QStringLiteral("OKRYPTERATstomp://127.0.0.1:%1;%2;u;p").arg(APort).arg(AQueue);
}

TEST(WebDownloadKomTest, TheTestSwitchChoosesTheTestServersString)
{
    TWebDownloadKomSettings settings;
    settings.TestServerStr = "OKRYPTERAT;VIMOKOM.%s";  // without address
    settings.ProductionServerStr = Plain(closedLoopbackPort());
    const struct {
        bool UseTest;
        QString Instr, Message;
    } cases[] = {
        {true, "Fel i anslutning", "Serverinformation saknas"},
        {false, "Fel i server-anslutning", "Kunde inte ansluta till VimoKom-servern"},
    };
    for (const auto &c : cases) {
        settings.UseTestServer = c.UseTest;
        // The constructor itself connects, so it throws here and kom never outlives the lambda.
        const TInfoTexts info = InfoOf([&] { TWebDownloadKom kom(4711, settings); });
        EXPECT_EQ(info.Instr, c.Instr);
        EXPECT_EQ(info.Message, c.Message);
    }
}

TEST(VimoKomConnectionTest, AFailedConnectIsAnInformationErrorAndLeavesNothingBehind)
{
    TVimoKomConnection connection(std::make_shared<TVimoKomConnStrStore>(Plain(closedLoopbackPort())));
    const auto check = [&] {
        try {
            connection.CheckConnected();
        } catch (const EVimoMqException &e) {
            return e.Message();
        }
        return QStringLiteral("connected");
    };
    EXPECT_EQ(check(), QString::fromUtf8("Vi är inte anslutna till servern"));
    connection.ServerDisconnect();  // never connected: nothing happens

    const TInfoTexts info = InfoOf([&] { connection.Connect(0); });
    EXPECT_EQ(info.Title, "Fel");
    EXPECT_EQ(info.Instr, "Fel i server-anslutning");
    EXPECT_EQ(info.Message, "Kunde inte ansluta till VimoKom-servern");
    EXPECT_TRUE(info.Expl.startsWith(QString::fromUtf8("Fel vid anslutning till nätverksport: "))) << info.Expl.toStdString();
    // A failed connect leaves no connection or queue behind, and CheckConnected keeps reporting
    // "not connected".
    EXPECT_EQ(connection.Connection(), nullptr);
    EXPECT_EQ(connection.Queue(), nullptr);
    EXPECT_EQ(check(), QString::fromUtf8("Vi är inte anslutna till servern"));
}

TEST(VimoKomConnectionTest, AConnectionMadeForStringsConnectsAgainWithThem)
{
    FakeStompPeer broker;
    // The connection connects at once as customer 0, filling %s to give "q.0". After a disconnect,
    // Connect(7) reuses the same strings to open "q.7".
    const std::shared_ptr<TVimoKomConnection> connection = TVimoKomConnection::CreateForStrings(
        QStringLiteral("u"), QStringLiteral("p"), broker.url(), QStringLiteral("q.%s"));
    ASSERT_NE(connection->Queue(), nullptr);
    EXPECT_EQ(connection->Queue()->QueueName(), QStringLiteral("q.0"));
    connection->ServerDisconnect();
    connection->Connect(7);
    ASSERT_NE(connection->Queue(), nullptr);
    EXPECT_EQ(connection->Queue()->QueueName(), QStringLiteral("q.7"));
    EXPECT_TRUE(connection->Connection()->Connected());
}

TEST(WebDownloadKomTest, AReportToABrokerThatDroppedTheConnectionIsDroppedQuietly)
{
    FakeStompPeer broker;
    broker.onFrame("SEND", {QByteArray(), false, true});  // the connection goes as the report comes
    TWebDownloadKomSettings settings;
    settings.ProductionServerStr = Plain(broker.port());
    std::unique_ptr<TWebDownloadKom> kom;
    ASSERT_EQ(InfoOf([&] { kom = std::make_unique<TWebDownloadKom>(4711, settings); }).Title, "no error");
    // The peer closes the connection on the report's SEND, yet sending must not throw. The
    // following null list must not throw either.
    EXPECT_NO_THROW(kom->SendWebDownloadInfo(std::make_shared<TTestFileList>(TDownloadResult::SelectedSuccess)));
    EXPECT_TRUE(broker.receivedCommands().contains("SEND"));  // the report was tried
    EXPECT_NO_THROW(kom->SendWebDownloadInfo(nullptr));
}

}  // namespace
