/*
 * Tests SqlServerDiscovery. The static parseResponse turns one answer datagram into instance
 * names, and a discovery run sends a request to a set target, gathers answers until its timeout,
 * and returns them from waitForFinished. A loopback UDP responder on its own thread answers each
 * one-byte 0x02 request with fixed datagrams and counts the requests. That lets the tests check
 * duplicates, a single request per run, empty results and restarts.
 */
#include "platform/odbc/SqlServerDiscovery.h"

#include <QUdpSocket>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace vimo;

namespace {

QByteArray svrResp(const QByteArray &text)
{
    // The layout is a 0x05 byte, the text length as two bytes with the low byte first, then the
    // text. For example, a 300-byte text gives 05 2C 01.
    QByteArray datagram(1, 0x05);
    datagram.append(char(text.size() & 0xff)).append(char(text.size() >> 8));
    return datagram + text;
}

// A SQL Server Browser stand-in on loopback: answers each 0x02 request with its datagrams.
class BrowserResponder {
public:
    // The lambda holds bound by reference, and port.get() keeps the constructor waiting until
    // set_value. So port() is valid once construction ends.
    explicit BrowserResponder(QVector<QByteArray> answers) : FAnswers(std::move(answers))
    {
        std::promise<quint16> bound;
        std::future<quint16> port = bound.get_future();
        FThread = std::thread([this, &bound] { serve(bound); });
        FPort = port.get();
    }
    // The serving loop checks FStop at least every 50 ms, so join returns soon after.
    ~BrowserResponder()
    {
        FStop = true;
        FThread.join();
    }
    quint16 port() const { return FPort; }
    int requests() const { return FRequests; }

private:
    void serve(std::promise<quint16> &bound)
    {
        QUdpSocket socket;  // made on the serving thread, which owns it
        socket.bind(QHostAddress::LocalHost, 0);
        bound.set_value(socket.localPort());
        while (!FStop) {
            // A timeout just loops back to test FStop.
            if (!socket.waitForReadyRead(50))
                continue;
            while (socket.hasPendingDatagrams()) {
                QByteArray request(int(socket.pendingDatagramSize()), Qt::Uninitialized);
                QHostAddress from;
                quint16 fromPort = 0;
                socket.readDatagram(request.data(), request.size(), &from, &fromPort);
                // Only a datagram that is exactly the single byte 0x02 counts as a request.
                // Anything else is read and dropped.
                if (request != QByteArray(1, 0x02))
                    continue;
                ++FRequests;
                // Every answer goes back to the sender's address and port, so one request yields
                // several datagrams.
                for (const QByteArray &answer : FAnswers)
                    socket.writeDatagram(answer, from, fromPort);
            }
        }
    }

    QVector<QByteArray> FAnswers;
    quint16 FPort = 0;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int> FRequests{0};
};

TEST(ServerDiscovery, ParsesInstanceRecordsOfAnAnswer)
{
    struct Case {
        const char *what;
        QByteArray datagram;
        QStringList expected;
    };
    // The last case keeps 3 header bytes and 10 text bytes while the header still gives the full
    // length, and such a datagram must yield nothing.
    const QVector<Case> cases = {
        {"named and default instance",
         svrResp("ServerName;LABSRV;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0.2000.5;tcp;49172;;"
                 "ServerName;LABSRV;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0.1000.6;tcp;1433;;"),
         {QStringLiteral("LABSRV\\SQLEXPRESS"), QStringLiteral("LABSRV")}},
        {"field order does not matter",
         svrResp("InstanceName;DUX;ServerName;WS01;IsClustered;No;;"), {QStringLiteral("WS01\\DUX")}},
        {"not a server response", QByteArray("\x04ServerName;X;InstanceName;Y;;"), {}},
        {"too short", QByteArray("\x05\x01"), {}},
        {"record without a server name", svrResp("InstanceName;ONLY;;"), {}},
        {"length cuts the text", svrResp("ServerName;A;InstanceName;I;;").left(3 + 10) , {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SqlServerDiscovery::parseResponse(c.datagram), c.expected);
    }
}

TEST(ServerDiscovery, CollectsEveryAnswerOnceAndEndsAfterTheTimeout)
{
    // The third answer repeats the first in another case. It must appear once, in the first
    // spelling.
    BrowserResponder responder({svrResp("ServerName;LABSRV;InstanceName;SQLEXPRESS;tcp;1433;;"),
                                svrResp("ServerName;OTHER;InstanceName;MSSQLSERVER;;"),
                                svrResp("ServerName;labsrv;InstanceName;sqlexpress;;")});
    SqlServerDiscovery discovery;
    discovery.setTarget(QHostAddress::LocalHost, responder.port());
    discovery.setTimeoutMs(500);
    discovery.start();
    EXPECT_EQ(discovery.waitForFinished(), (QStringList{QStringLiteral("LABSRV\\SQLEXPRESS"), QStringLiteral("OTHER")}));
    EXPECT_TRUE(discovery.isFinished());
    EXPECT_FALSE(discovery.isRunning());
    EXPECT_TRUE(discovery.errorString().isEmpty());
    // A run sends exactly one request, however many answers arrive.
    EXPECT_EQ(responder.requests(), 1);
}

TEST(ServerDiscovery, NoAnswerEndsWithAnEmptyList)
{
    QUdpSocket deaf;  // bound, never answers
    ASSERT_TRUE(deaf.bind(QHostAddress::LocalHost, 0));
    SqlServerDiscovery discovery;
    discovery.setTarget(QHostAddress::LocalHost, deaf.localPort());
    discovery.setTimeoutMs(300);
    discovery.start();
    EXPECT_TRUE(discovery.waitForFinished().isEmpty());
    EXPECT_TRUE(discovery.isFinished());
}

TEST(ServerDiscovery, ARestartForgetsTheEarlierList)
{
    // The timeout set once is reused by the second start below, which must return an empty list
    // rather than the earlier ONE.
    BrowserResponder responder({svrResp("ServerName;ONE;;")});
    SqlServerDiscovery discovery;
    discovery.setTarget(QHostAddress::LocalHost, responder.port());
    discovery.setTimeoutMs(300);
    discovery.start();
    EXPECT_EQ(discovery.waitForFinished(), QStringList{QStringLiteral("ONE")});
    QUdpSocket deaf;
    ASSERT_TRUE(deaf.bind(QHostAddress::LocalHost, 0));
    discovery.setTarget(QHostAddress::LocalHost, deaf.localPort());
    discovery.start();
    EXPECT_TRUE(discovery.waitForFinished().isEmpty());
}

}  // namespace
