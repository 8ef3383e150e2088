#include "messaging/VimoKomConnection.h"
#include "messaging/WebDownloadKom.h"

#include "foundation/VimoBaseExceptions.h"
#include "tests/messaging/TestFileList.h"
#include "messaging/VimoMqCommon.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// A loopback port that nothing listens on: bound, never listened to, closed at the end.
class TClosedPort {
public:
    TClosedPort()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&addr), &len);
        FPort = ntohs(addr.sin_port);
    }
    ~TClosedPort() { ::close(FSocket); }
    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

// A STOMP peer that accepts the login and then drops the connection.
class TDroppingBroker {
public:
    TDroppingBroker()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(FListen, 1);
        socklen_t len = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TDroppingBroker()
    {
        FDrop = true;
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    // Drops the connection that logged in.
    void Drop() { FDrop = true; }

private:
    void Serve()
    {
        const int peer = ::accept(FListen, nullptr, nullptr);
        if (peer < 0)
            return;
        char c = 1;
        while (::recv(peer, &c, 1, 0) == 1 && c != '\0') {
        }
        static const char connected[] = "CONNECTED\nversion:1.2\nheart-beat:0,0\n\n";
        ::send(peer, connected, sizeof connected, MSG_NOSIGNAL);  // with its NUL
        while (!FDrop)
            std::this_thread::yield();
        ::shutdown(peer, SHUT_RDWR);
        ::close(peer);
    }

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FDrop = false;
    std::thread FThread;
};


struct TInfoTexts {
    QString Title, Instr, Message, Expl;
};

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
    TClosedPort closed;
    TWebDownloadKomSettings settings;
    settings.TestServerStr = "OKRYPTERAT;VIMOKOM.%s";  // without address
    settings.ProductionServerStr = Plain(closed.Port());
    const struct {
        bool UseTest;
        QString Instr, Message;
    } cases[] = {
        {true, "Fel i anslutning", "Serverinformation saknas"},
        {false, "Fel i server-anslutning", "Kunde inte ansluta till VimoKom-servern"},
    };
    for (const auto &c : cases) {
        settings.UseTestServer = c.UseTest;
        const TInfoTexts info = InfoOf([&] { TWebDownloadKom kom(4711, settings); });
        EXPECT_EQ(info.Instr, c.Instr);
        EXPECT_EQ(info.Message, c.Message);
    }
}

TEST(VimoKomConnectionTest, AFailedConnectIsAnInformationErrorAndLeavesNothingBehind)
{
    TClosedPort closed;
    TVimoKomConnection connection(std::make_shared<TVimoKomConnStrStore>(Plain(closed.Port())));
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
    EXPECT_EQ(connection.Connection(), nullptr);
    EXPECT_EQ(connection.Queue(), nullptr);
    EXPECT_EQ(check(), QString::fromUtf8("Vi är inte anslutna till servern"));
}

TEST(WebDownloadKomTest, AReportToABrokerThatDroppedTheConnectionIsDroppedQuietly)
{
    TDroppingBroker broker;
    TWebDownloadKomSettings settings;
    settings.ProductionServerStr = Plain(broker.Port());
    std::unique_ptr<TWebDownloadKom> kom;
    ASSERT_EQ(InfoOf([&] { kom = std::make_unique<TWebDownloadKom>(4711, settings); }).Title, "no error");
    broker.Drop();
    EXPECT_NO_THROW(kom->SendWebDownloadInfo(std::make_shared<TTestFileList>(TDownloadResult::SelectedSuccess)));
    EXPECT_NO_THROW(kom->SendWebDownloadInfo(nullptr));
}

}  // namespace
