#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/types.h>

// A message as ActiveMQ's own JMS client sees it on the broker: whether the broker stores it
// as a text or a bytes message, its JMS header fields and its properties.
struct BrokerMessage {
    QString kind;  // "text", "bytes" or "other"
    int priority = -1;
    bool persistent = false;
    QString correlationId;
    QString replyTo;
    qint64 expiration = 0;  // ms since 1970, 0 = never
    QMap<QString, QString> properties;
    QByteArray body;        // a text message's text as UTF-8

    bool isText() const { return kind == QLatin1String("text"); }
};

// A private ActiveMQ broker for the tests of one process, in a temporary folder of its own:
// plain STOMP, STOMP over TLS (a self-signed certificate that has already expired, made by
// keytool) and OpenWire for ActiveMQ's own client, each on a free port of 127.0.0.1, with a
// user/password check. Started at the first call of shared(), stopped by its PID when the
// process ends (and killed with the process should that one crash).
//
//   ActiveMqBroker &broker = ActiveMqBroker::shared();
//   connect to broker.stompUrl() or broker.sslUrl() as broker.user() / broker.password()
//   QList<BrokerMessage> held = broker.takeMessages("Some.Queue");
//   auto responder = broker.startResponder("Some.Queue");  // answers requests while it lives
class ActiveMqBroker {
public:
    // Why no broker can be had here: empty when ActiveMQ and a JDK are installed.
    static QString missingReason();
    // Raises std::runtime_error with the broker's log when it cannot be started (once failed,
    // every later call raises the same).
    static ActiveMqBroker &shared();

    ~ActiveMqBroker();
    ActiveMqBroker(const ActiveMqBroker &) = delete;
    ActiveMqBroker &operator=(const ActiveMqBroker &) = delete;

    QString stompUrl() const;  // "stomp://127.0.0.1:<port>"
    QString sslUrl() const;    // "stomp+ssl://127.0.0.1:<port>"
    quint16 stompPort() const { return FStompPort; }
    quint16 sslPort() const { return FSslPort; }
    static QString user() { return QStringLiteral("vimotest"); }
    static QString password() { return QStringLiteral("vimo-test-pw"); }

    // Takes every message off the queue with ActiveMQ's JMS client, waiting up to waitMs for
    // the first one. Raises std::runtime_error when the client fails.
    QList<BrokerMessage> takeMessages(const QString &queue, int waitMs = 10000) const;

    // Answers every request on the queue with a text message "reply:" + the request's text,
    // carrying its correlation id and the property VimoMessageName "REPLY", sent to its reply
    // destination. Listens once this returns; stops when the object goes.
    class Responder {
    public:
        explicit Responder(std::unique_ptr<QProcess> process) : FProcess(std::move(process)) {}
        ~Responder();

    private:
        std::unique_ptr<QProcess> FProcess;
    };
    std::unique_ptr<Responder> startResponder(const QString &queue) const;

    QString log() const;

private:
    ActiveMqBroker() = default;
    void start();
    void writeConfiguration() const;
    void makeKeyStore() const;
    std::unique_ptr<QProcess> startClientCompiler() const;
    bool readPorts();
    bool waitReady(int timeoutMs);
    QStringList clientArguments(const QString &mode, const QString &queue) const;

    QTemporaryDir FRoot;
    pid_t FPid = -1;
    quint16 FStompPort = 0;
    quint16 FSslPort = 0;
    quint16 FOpenWirePort = 0;
};

// A test fixture on the shared broker: skipped with the reason when no broker can be had here.
class ActiveMqBrokerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = ActiveMqBroker::missingReason();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        broker = &ActiveMqBroker::shared();
    }

    ActiveMqBroker *broker = nullptr;
};
