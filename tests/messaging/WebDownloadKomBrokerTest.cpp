/*
 * Checks the download report and the VimoKom connection against a real ActiveMQ broker, reading
 * each message back through the broker's own client instead of the tool's. SetUp skips every case
 * when the shared broker is unavailable and otherwise gives each case a queue template with a
 * fresh UUID in it, so cases never see each other's messages. TakeOne drains that queue and
 * expects exactly one message. TPythonResponder runs an independent STOMP responder in a Python
 * process for the cases that need answers. It lives for the scope of its object and answers the
 * requests in order with the bodies it was given.
 */
#include "messaging/AddressPair.h"
#include "messaging/VimoKomConnection.h"
#include "messaging/VimoKomProxyBase.h"
#include "messaging/VimoMqConnection.h"
#include "messaging/VimoMqQueue.h"
#include "messaging/VimoPkgConvert.h"
#include "messaging/VimoPkgMgr.h"
#include "messaging/WebDownloadKom.h"

#include "foundation/VimoBaseExceptions.h"
#include "tests/messaging/TestFileList.h"
#include "foundation/VimoCsLogging.h"
#include "tests/support/ActiveMqBroker.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

// The download report against a real ActiveMQ, read back by the broker's own JMS client.

namespace {

// The one message the broker holds on the queue, as ActiveMQ's own JMS client sees it.
BrokerMessage TakeOne(const QString &AQueue)
{
    // takeMessages drains the queue. The size check only records a failure, so an empty queue
    // yields a default BrokerMessage and the later expectations fail instead of the case crashing
    // on first().
    const QList<BrokerMessage> held = ActiveMqBroker::shared().takeMessages(AQueue);
    EXPECT_EQ(held.size(), 1) << AQueue.toStdString();
    return held.isEmpty() ? BrokerMessage{} : held.first();
}

// A responder independent of the tool's own client (Debian's STOMP client for Python): answers
// each request on the queue, in turn, with the next of the given bodies, sent to the request's
// reply-to destination with its correlation id.
class TPythonResponder {
public:
    // With python3 -c, sys.argv[0] is "-c". So the port, user, password and queue land in
    // argv[1..4] and the bodies begin at argv[5], which matches the script's sys.argv[5:].
    TPythonResponder(const QString &AQueue, const QStringList &ABodies)
    {
        static const char *const script = R"(
import sys, threading, stomp
bodies = sys.argv[5:]
done = threading.Event()
class Responder(stomp.ConnectionListener):
    def on_message(self, frame):
        conn.send(destination=frame.headers['reply-to'], body=bodies.pop(0),
                  headers={'correlation-id': frame.headers['correlation-id']})
        if not bodies:
            done.set()
# Without content-length the broker keeps a text message, as the tool expects of an answer.
conn = stomp.Connection12([('127.0.0.1', int(sys.argv[1]))], auto_content_length=False)
conn.set_listener('', Responder())
conn.connect(sys.argv[2], sys.argv[3], wait=True)
conn.subscribe(destination='/queue/' + sys.argv[4], id='1', ack='auto', headers={'receipt': 'ready'})
print('ready', flush=True)
done.wait(30)
conn.disconnect()
)";
        QStringList args = {QStringLiteral("-c"), QString::fromUtf8(script),
                            QString::number(ActiveMqBroker::shared().stompPort()), ActiveMqBroker::user(),
                            ActiveMqBroker::password(), AQueue};
        FProcess.start(QStringLiteral("/usr/bin/python3"), args + ABodies);
        // Returns once the script prints its ready line, which it does only after the subscribe
        // frame is sent, or after 30 s. A request sent after construction therefore does not race
        // the subscription.
        FProcess.waitForReadyRead(30000);
    }
    ~TPythonResponder()
    {
        // After its last body the script disconnects and exits on its own. If fewer requests came,
        // done.wait(30) would hold it for up to 30 s, so it gets 5 s and is then killed.
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
    }

private:
    QProcess FProcess;
};

class WebDownloadKomBrokerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ActiveMqBroker::missingReason().isEmpty())
            GTEST_SKIP() << ActiveMqBroker::missingReason().toStdString();
        // A queue of this test's own, so no test reads another's report.
        FQueueTemplate = QStringLiteral("VIMOKOM.%1.%s").arg(QUuid::createUuid().toString(QUuid::Id128));
    }

    TWebDownloadKomSettings Settings() const
    {
        TWebDownloadKomSettings settings;
        settings.TestServerStr = QStringLiteral("OKRYPTERAT;nothing");
        // The production string is the prefix followed directly by url;queue
        // template;user;password. The test server string carries no address, so any case that
        // reaches the broker proves that the production string was used.
        settings.ProductionServerStr = QStringLiteral("OKRYPTERAT") + ActiveMqBroker::shared().stompUrl() + QLatin1Char(';')
                                       + FQueueTemplate + QLatin1Char(';') + ActiveMqBroker::user() + QLatin1Char(';')
                                       + ActiveMqBroker::password();
        return settings;
    }
    // Works on a copy because replace() changes the string in place and this method is const.
    QString QueueOfCustomerZero() const { return QString(FQueueTemplate).replace("%s", "0"); }

    QString FQueueTemplate;
};


TEST_F(WebDownloadKomBrokerTest, AReportIsOneLowPriorityTextMessageOnTheQueueOfCustomerZero)
{
    {
        // kom lives in its own block, so it is destroyed before the queue is read.
        TWebDownloadKom kom(4711, Settings());
        kom.SendWebDownloadInfo(std::make_shared<TTestFileList>(TDownloadResult::SelectedSuccess));
    }
    const BrokerMessage seen = TakeOne(QueueOfCustomerZero());
    EXPECT_TRUE(seen.isText()) << seen.kind.toStdString();
    // A report is sent at priority 2, non-persistent and without expiry, so it carries no TTL
    // property and no status properties.
    EXPECT_EQ(seen.priority, 2);
    EXPECT_FALSE(seen.persistent);
    EXPECT_EQ(seen.expiration, 0);
    EXPECT_EQ(seen.properties.value("VimoMessageName"), "KWD103");
    EXPECT_EQ(seen.properties.value("VimoMessageMimeType"), "JSON");
    // The addressing runs from customer 0 to the customer number given to the constructor (4711),
    // and from system 9 to system 0.
    EXPECT_EQ(seen.properties.value("VimoAddrFrom"), "0");
    EXPECT_EQ(seen.properties.value("VimoAddrTo"), "4711");
    EXPECT_EQ(seen.properties.value("VimoSystemFrom"), "9");
    EXPECT_EQ(seen.properties.value("VimoSystemTo"), "0");
    EXPECT_FALSE(seen.properties.contains("VimoStatusCode"));
    EXPECT_FALSE(seen.properties.contains("VimoStatusMsg"));
    EXPECT_FALSE(seen.properties.contains("VimoTimeToLive"));

    const QJsonObject body = QJsonDocument::fromJson(seen.body).object();
    EXPECT_EQ(body.keys(), (QStringList{"AccessCode", "AddrFrom", "AddrTo", "CorrelationId", "PkgData", "PkgName",
                                        "SystemFrom", "SystemTo"}));
    EXPECT_EQ(body["CorrelationId"].toString(), seen.correlationId);
    // 38 is the length of a braced UUID text: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(seen.correlationId.size(), 38);
    EXPECT_EQ(body["AddrTo"].toString(), "4711");
    EXPECT_EQ(body["SystemFrom"].toInt(), 9);
    const QJsonObject komp = body["PkgData"].toObject()["WebDlKomp"].toArray().at(0).toObject();
    EXPECT_EQ(komp["Beskrivning"].toString(), QString::fromUtf8("Dux huvudprogram åäö"));
    EXPECT_EQ(komp["Version"].toString(), "8.2.0.1");
    EXPECT_EQ(komp["FileNumber"].toInt(), 17);
    EXPECT_EQ(komp["Storlek"].toInt(), 0);
    EXPECT_EQ(komp["Start"].toString(), "1899-12-30 00:00:00.000");
    EXPECT_TRUE(komp["Lyckades"].toBool());
}

TEST_F(WebDownloadKomBrokerTest, OnlyAnAttemptedDownloadIsReportedWithItsOutcome)
{
    TWebDownloadKom kom(12, Settings());
    kom.SendWebDownloadInfo(std::make_shared<TTestFileList>(TDownloadResult::NotSelected));
    // Waits 300 ms: a download that was not attempted must leave the queue empty.
    EXPECT_TRUE(ActiveMqBroker::shared().takeMessages(QueueOfCustomerZero(), 300).isEmpty());
    kom.SendWebDownloadInfo(std::make_shared<TTestFileList>(TDownloadResult::SelectedButFailed));
    const QJsonObject body = QJsonDocument::fromJson(TakeOne(QueueOfCustomerZero()).body).object();
    // The default true makes a missing "Lyckades" key fail the check just as a true value would.
    EXPECT_FALSE(body["PkgData"].toObject()["WebDlKomp"].toArray().at(0).toObject()["Lyckades"].toBool(true));
}

TEST_F(WebDownloadKomBrokerTest, ASecondConnectIsRefusedAndTheFirstStaysUsable)
{
    // The lowercase prefix and the surrounding spaces show that the stored string is accepted with
    // either letter case and with padding.
    const QString stored = QStringLiteral("okrypterat  ") + ActiveMqBroker::shared().stompUrl() + QLatin1Char(';')
                           + FQueueTemplate + QLatin1Char(';') + ActiveMqBroker::user() + QLatin1Char(';')
                           + ActiveMqBroker::password() + QStringLiteral("  ");
    TVimoKomConnection connection(std::make_shared<TVimoKomConnStrStore>(stored));
    connection.Connect(0);
    ASSERT_NE(connection.Queue(), nullptr);
    EXPECT_EQ(connection.Queue()->QueuePath(), QStringLiteral("queue://") + QueueOfCustomerZero());
    try {
        // Connect on a connection that is already connected must throw EVimoInfo; falling through
        // to ADD_FAILURE marks that it was accepted.
        connection.Connect(0);
        ADD_FAILURE() << "second connect accepted";
    } catch (const EVimoInfo &e) {
        EXPECT_EQ(e.Instr(), "Fel i server-anslutning");
        EXPECT_EQ(e.Message(), "Kunde inte ansluta till VimoKom-servern");
        EXPECT_EQ(e.Expl(), QString::fromUtf8("Vi är redan anslutna till servern"));
    }
    // The refused second attempt must leave the first connection connected, which the send below
    // then uses.
    EXPECT_NO_THROW(connection.CheckConnected());
    TVimoPkgDataAdm101 data;
    // mprHigh arrives as broker priority 6. The 60000 time-to-live is both written as the
    // VimoTimeToLive property and turned into a non-zero expiration.
    TVimoPkgMgrSend::MessageSend<TVimoPkgDataAdm101>(connection.Queue(), &data, {}, TVimoMqMessagePriority::mprHigh,
                                                     TVimoMqMessageDeliveryMode::mdmPersistent, 60000);
    const BrokerMessage seen = TakeOne(QueueOfCustomerZero());
    EXPECT_EQ(seen.properties.value("VimoMessageName"), "ADM101");
    EXPECT_EQ(seen.priority, 6);
    EXPECT_TRUE(seen.persistent);
    EXPECT_EQ(seen.properties.value("VimoTimeToLive"), "60000");
    EXPECT_NE(seen.expiration, 0);
}

TEST_F(WebDownloadKomBrokerTest, ARequestWithoutAnswerEndsInTheResponseTimeOut)
{
    TVimoKomConnection connection(std::make_shared<TVimoKomConnStrStore>(Settings().ProductionServerStr));
    connection.Connect(0);
    TVimoPkgDataAdm101 request;
    std::vector<TVimoCsLogEntry> trace;
    // The viewer captures the local trace by reference. It is removed at the end of the case so
    // that no later log entry writes into a vector that is gone.
    TVimoCsLogging::InstallViewer([&](const TVimoCsLogEntry &AEntry) { trace.push_back(AEntry); });
    TVimoCsLogging::EnableLogging(true);
    int code = 0;
    QString message;
    try {
        TVimoPkgMgrSend::MessageSendReceive<TVimoPkgDataAdm101, TVimoPkgDataAdm201>(
            connection.Queue(), &request, {}, TVimoMqMessagePriority::mprNormal,
            TVimoMqMessageDeliveryMode::mdmNonPersistent, 0, 300);
    } catch (const EVimoMqResponseTimeout &e) {
        code = e.Code();
        message = e.Message();
    }
    TVimoCsLogging::EnableLogging(false);
    TVimoCsLogging::InstallViewer({});
    EXPECT_EQ(code, -2);
    EXPECT_EQ(message, QString::fromUtf8("Inget svar mottaget från motparten"));
    int enters = 0, exits = 0, sentLines = 0;
    for (const auto &entry : trace) {
        enters += entry.Kind == TVimoCsEntryKind::EnterMethod;
        exits += entry.Kind == TVimoCsEntryKind::ExitMethod;
        sentLines += entry.Msg == QString::fromUtf8("Meddelande till kö");
    }
    // One enter and one exit per traced method on the way to the timeout. No "Meddelande till kö"
    // line is logged for the request.
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(sentLines, 0);
}

TEST_F(WebDownloadKomBrokerTest, APingGetsTheServersTimeOrTheResponsesOwnStatus)
{
    auto connection = std::make_shared<TVimoKomConnection>(std::make_shared<TVimoKomConnStrStore>(Settings().ProductionServerStr));
    connection->Connect(0);
    TVimoKomProxyBase proxy(connection, TAddressPair::CreateFromZero2No(4711));
    // Answers the first request with status 0 and ADM201 data, and the second with status -4 and a
    // null PkgData.
    TPythonResponder responder(QueueOfCustomerZero(),
                               {R"({"StatusCode":0,"StatusMsg":"OK","PkgName":"ADM201","PkgData":{"PingDb":true,"PingTime":"2021-05-06 07:08:09"}})",
                                R"({"StatusCode":-4,"StatusMsg":"Egen text","PkgData":null})"});
    // Converting the returned time back to text must give the PingTime of the first body.
    EXPECT_EQ(TVimoPkgConvert::DateTimeConverter(proxy.Ping(true)), "2021-05-06 07:08:09");
    try {
        // The second answer's status -4 must surface as an EVimoMqException carrying that code and
        // the body's StatusMsg.
        proxy.Ping(false);
        ADD_FAILURE() << "a failing status passed";
    } catch (const EVimoMqException &e) {
        EXPECT_EQ(e.Code(), -4);
        EXPECT_EQ(e.Message(), "Egen text");
    }
}

}  // namespace
