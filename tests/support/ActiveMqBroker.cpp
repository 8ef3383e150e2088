/*
 * Runs a private ActiveMQ broker for the test program. shared() starts it on first use in a
 * temporary root, with a generated PKCS12 key store, an XML configuration that has one user and
 * three loopback connectors on ports the broker chooses, and a log4j file that logs those ports.
 * start compiles the Java JMS client while it makes the key store and spawns the broker, then
 * waits until the log names all three ports and each accepts a TCP connection. takeMessages and
 * startResponder run the compiled client against the OpenWire port, and the reader's line output
 * is parsed back into BrokerMessage values.
 */
#include "tests/support/ActiveMqBroker.h"

#include "tests/support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <stdexcept>

namespace {

// Fixed installation paths; missingReason checks all of them except the lib folder.
const QString ActiveMqJar = QStringLiteral("/usr/share/activemq/bin/activemq.jar");
const QString ActiveMqLib = QStringLiteral("/usr/share/activemq/lib");
const QString Java = QStringLiteral("/usr/bin/java");
const QString Javac = QStringLiteral("/usr/bin/javac");
const QString Keytool = QStringLiteral("/usr/bin/keytool");
const QString KeyStorePassword = QStringLiteral("broker-keys");
constexpr int StartTimeoutMs = 60000;  // a cold JVM under a parallel test run is slow
constexpr int StopTimeoutMs = 10000;
// ClientTimeoutMs bounds javac, keytool, the reader and the start of the responder.
constexpr int ClientTimeoutMs = 60000;

QString clientSource()
{
    // The client source is found through the source folder that the build defines as
    // VIMO_SOURCE_DIR.
    return QStringLiteral(VIMO_SOURCE_DIR "/tests/support/ActiveMqClient.java");
}

void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // Creates or truncates the file, and raises std::runtime_error naming the path when it cannot
    // be opened or the write returns an error.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Runs a program to its end; raises with its output when it fails.
void runToEnd(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // A timeout, a crash or a nonzero exit all raise. Both output channels are merged, so the
    // message shows whatever the program printed.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAll().toStdString());
    }
}

QString unescapeLine(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar e = text.at(++i);
            out += e == QLatin1Char('n') ? QChar(u'\n') : e == QLatin1Char('r') ? QChar(u'\r') : e;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// The reader's output: "message", "key=value" lines, "end" for each message.
QList<BrokerMessage> parseMessages(const QByteArray &output)
{
    QList<BrokerMessage> messages;
    BrokerMessage current;
    // Lines between message and end fill one BrokerMessage, and lines without = or with unknown
    // keys are ignored. A message whose end line never comes is not added.
    for (const QByteArray &rawLine : output.split('\n')) {
        const QString line = QString::fromUtf8(rawLine);
        if (line == QLatin1String("message")) {
            current = BrokerMessage();
            continue;
        }
        if (line == QLatin1String("end")) {
            messages << current;
            continue;
        }
        // Only the first = splits the line, so values may contain =; for example,
        // property:type=a=b stores property type with value a=b.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = unescapeLine(line.mid(eq + 1));
        if (key == QLatin1String("kind"))
            current.kind = value;
        else if (key == QLatin1String("priority"))
            current.priority = value.toInt();
        else if (key == QLatin1String("persistent"))
            current.persistent = value == QLatin1String("true");
        else if (key == QLatin1String("correlationId"))
            current.correlationId = value;
        else if (key == QLatin1String("replyTo"))
            current.replyTo = value;
        else if (key == QLatin1String("expiration"))
            current.expiration = value.toLongLong();
        else if (key.startsWith(QLatin1String("property:")))
            current.properties.insert(key.mid(9), value);
        else if (key == QLatin1String("body"))
            current.body = QByteArray::fromBase64(value.toLatin1());
    }
    return messages;
}

}  // namespace

QString ActiveMqBroker::missingReason()
{
    // The first missing tool is the one reported.
    for (const QString &path : {ActiveMqJar, Java, Javac, Keytool}) {
        if (!QFileInfo(path).exists())
            return QStringLiteral("%1 is missing; scripts/install-deps.sh installs ActiveMQ and a JDK").arg(path);
    }
    return {};
}

ActiveMqBroker &ActiveMqBroker::shared()
{
    // The factory builds and starts the broker, so a failing start throws out of it.
    return startedOnce<ActiveMqBroker>([] {
        std::unique_ptr<ActiveMqBroker> broker(new ActiveMqBroker);
        broker->start();
        return broker;
    });
}

ActiveMqBroker::~ActiveMqBroker()
{
    // Sends SIGTERM to the broker process and waits up to StopTimeoutMs.
    stopServer(FPid, SIGTERM, StopTimeoutMs);
}

QString ActiveMqBroker::stompUrl() const
{
    return QStringLiteral("stomp://127.0.0.1:%1").arg(FStompPort);
}

QString ActiveMqBroker::sslUrl() const
{
    return QStringLiteral("stomp+ssl://127.0.0.1:%1").arg(FSslPort);
}

QString ActiveMqBroker::log() const
{
    QFile file(FRoot.filePath(QStringLiteral("broker.log")));
    // Gives empty text when the log cannot be opened, which readPorts sees as no ports yet.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void ActiveMqBroker::start()
{
    if (!FRoot.isValid())
        throw std::runtime_error("no temporary folder for the broker");
    const QString reason = missingReason();
    if (!reason.isEmpty())
        throw std::runtime_error(reason.toStdString());
    // conf must exist before the key store and the configuration files are written into it.
    QDir(FRoot.path()).mkpath(QStringLiteral("conf"));
    // The JMS client compiles while the key store is made and the broker starts.
    const std::unique_ptr<QProcess> compiler = startClientCompiler();
    makeKeyStore();
    writeConfiguration();
    const QString conf = FRoot.filePath(QStringLiteral("conf"));
    // The broker's base, conf and data folders all live under the temporary root, and its output
    // goes to broker.log, which readPorts scans.
    FPid = spawnServer({Java, QStringLiteral("-Xmx256m"),
                        QStringLiteral("-Dactivemq.home=/usr/share/activemq"),
                        QStringLiteral("-Dactivemq.base=") + FRoot.path(),
                        QStringLiteral("-Dactivemq.conf=") + conf,
                        QStringLiteral("-Dactivemq.data=") + FRoot.filePath(QStringLiteral("data")),
                        QStringLiteral("-Dlog4j.configuration=file:") + conf + QStringLiteral("/log4j.properties"),
                        QStringLiteral("-jar"), ActiveMqJar, QStringLiteral("start"),
                        QStringLiteral("xbean:file:") + conf + QStringLiteral("/activemq.xml")},
                       FRoot.path(), FRoot.filePath(QStringLiteral("broker.log")), RunAs{}, SIGTERM);
    // The compiler is waited for only after the broker has been spawned, so both run at the same
    // time.
    if (!compiler->waitForFinished(ClientTimeoutMs) || compiler->exitCode() != 0)
        throw std::runtime_error("javac failed: " + compiler->readAll().toStdString());
    if (!waitReady(StartTimeoutMs))
        throw std::runtime_error("ActiveMQ did not start:\n" + log().toStdString());
}

std::unique_ptr<QProcess> ActiveMqBroker::startClientCompiler() const
{
    // Compiles into classes/ under the root against every jar in the ActiveMQ lib folder, and
    // returns the running process for the caller to wait on.
    auto compiler = std::make_unique<QProcess>();
    compiler->setProcessChannelMode(QProcess::MergedChannels);
    compiler->start(Javac, {QStringLiteral("-d"), FRoot.filePath(QStringLiteral("classes")),
                            QStringLiteral("-cp"), ActiveMqLib + QStringLiteral("/*"), clientSource()});
    return compiler;
}

void ActiveMqBroker::makeKeyStore() const
{
    // Self-signed and expired nine days ago: a client that checked certificates would refuse it.
    runToEnd(Keytool,
             {QStringLiteral("-genkeypair"), QStringLiteral("-alias"), QStringLiteral("broker"),
              QStringLiteral("-keyalg"), QStringLiteral("EC"), QStringLiteral("-groupname"),
              QStringLiteral("secp256r1"), QStringLiteral("-dname"), QStringLiteral("CN=localhost"),
              QStringLiteral("-startdate"), QStringLiteral("-10d"), QStringLiteral("-validity"),
              QStringLiteral("1"), QStringLiteral("-storetype"), QStringLiteral("PKCS12"),
              QStringLiteral("-keystore"), FRoot.filePath(QStringLiteral("conf/broker.p12")),
              QStringLiteral("-storepass"), KeyStorePassword, QStringLiteral("-keypass"),
              KeyStorePassword},
             ClientTimeoutMs);
}

void ActiveMqBroker::writeConfiguration() const
{
    const QString conf = FRoot.filePath(QStringLiteral("conf"));
    // Each connector uses port 0 so the broker picks a free port. Persistence, JMX and the
    // scheduler are off, and the single user from user() and password() is the only account.
    writeText(conf + QStringLiteral("/activemq.xml"),
              QStringLiteral(
                  "<beans xmlns=\"http://www.springframework.org/schema/beans\"\n"
                  "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                  "  xsi:schemaLocation=\"http://www.springframework.org/schema/beans "
                  "http://www.springframework.org/schema/beans/spring-beans.xsd "
                  "http://activemq.apache.org/schema/core "
                  "http://activemq.apache.org/schema/core/activemq-core.xsd\">\n"
                  "<broker xmlns=\"http://activemq.apache.org/schema/core\" brokerName=\"vimotest\"\n"
                  "        useJmx=\"false\" persistent=\"false\" schedulerSupport=\"false\">\n"
                  "  <plugins>\n"
                  "    <simpleAuthenticationPlugin>\n"
                  "      <users><authenticationUser username=\"%1\" password=\"%2\" groups=\"users\"/></users>\n"
                  "    </simpleAuthenticationPlugin>\n"
                  "  </plugins>\n"
                  "  <sslContext><sslContext keyStore=\"file:%3/broker.p12\" keyStorePassword=\"%4\"\n"
                  "                          keyStoreType=\"pkcs12\"/></sslContext>\n"
                  "  <transportConnectors>\n"
                  "    <transportConnector name=\"stomp\" uri=\"stomp://127.0.0.1:0\"/>\n"
                  "    <transportConnector name=\"stompssl\" uri=\"stomp+ssl://127.0.0.1:0\"/>\n"
                  "    <transportConnector name=\"openwire\" uri=\"tcp://127.0.0.1:0\"/>\n"
                  "  </transportConnectors>\n"
                  "</broker>\n"
                  "</beans>\n")
                  .arg(user(), password(), conf, KeyStorePassword));
    // The root logger stays at WARN; only the connector logger below is raised to INFO.
    writeText(conf + QStringLiteral("/log4j.properties"),
              QStringLiteral("log4j.rootLogger=WARN, out\n"
                             "log4j.appender.out=org.apache.log4j.ConsoleAppender\n"
                             "log4j.appender.out.layout=org.apache.log4j.PatternLayout\n"
                             "log4j.appender.out.layout.ConversionPattern=%d %-5p %c - %m%n\n"
                             // Says which port each connector got.
                             "log4j.logger.org.apache.activemq.transport.TransportServerThreadSupport=INFO\n"));
}

// The broker picks free ports itself (port 0), so brokers of test programs that run side by side
// never race for one; it logs the port each connector got.
bool ActiveMqBroker::readPorts()
{
    static const QRegularExpression listening(
        QStringLiteral("Listening for connections at: (stomp\\+ssl|stomp|tcp)://[^\\s]*:(\\d+)"));
    // Each matching line names a scheme and a port: stomp goes to FStompPort, stomp+ssl to
    // FSslPort, and tcp to the OpenWire port. The whole log is rescanned on every call, and later
    // lines overwrite earlier ones.
    for (QRegularExpressionMatchIterator it = listening.globalMatch(log()); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const quint16 port = quint16(m.captured(2).toUInt());
        if (m.captured(1) == QLatin1String("stomp"))
            FStompPort = port;
        else if (m.captured(1) == QLatin1String("stomp+ssl"))
            FSslPort = port;
        else
            FOpenWirePort = port;
    }
    // Ready only when all three ports are non-zero.
    return FStompPort && FSslPort && FOpenWirePort;
}

bool ActiveMqBroker::waitReady(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!readPorts()) {
        // A true waitExit(FPid, 0) means the broker process has ended, which ends the wait with
        // failure at once.
        if (waitExit(FPid, 0) || deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    // The log lines alone are not taken as readiness: each port must also accept a loopback
    // connection, tried for 200 ms with 50 ms pauses until the same deadline expires.
    for (const quint16 port : {FStompPort, FSslPort, FOpenWirePort}) {
        while (true) {
            if (waitExit(FPid, 0))
                return false;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200))
                break;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
    }
    return true;
}

QStringList ActiveMqBroker::clientArguments(const QString &mode, const QString &queue) const
{
    // The class path joins the compiled classes and the ActiveMQ jars with ':', and the client
    // gets the mode, OpenWire URL, credentials and queue as arguments.
    return {QStringLiteral("-cp"),
            FRoot.filePath(QStringLiteral("classes")) + QLatin1Char(':') + ActiveMqLib + QStringLiteral("/*"),
            QStringLiteral("ActiveMqClient"), mode,
            QStringLiteral("tcp://127.0.0.1:%1").arg(FOpenWirePort), user(), password(), queue};
}

QList<BrokerMessage> ActiveMqBroker::takeMessages(const QString &queue, int waitMs) const
{
    QProcess reader;
    // In read mode, waitMs is passed as one more argument after the queue.
    reader.start(Java, clientArguments(QStringLiteral("read"), queue) << QString::number(waitMs));
    // The timeout adds the client's own wait to ClientTimeoutMs. The channels are not merged, so a
    // failure reports standard error, and only standard output is parsed.
    if (!reader.waitForFinished(ClientTimeoutMs + waitMs) || reader.exitCode() != 0) {
        reader.kill();
        throw std::runtime_error("the JMS reader failed: " + reader.readAllStandardError().toStdString());
    }
    return parseMessages(reader.readAllStandardOutput());
}

std::unique_ptr<ActiveMqBroker::Responder> ActiveMqBroker::startResponder(const QString &queue) const
{
    auto process = std::make_unique<QProcess>();
    process->start(Java, clientArguments(QStringLiteral("respond"), queue));
    const QDeadlineTimer deadline(ClientTimeoutMs);
    // The responder counts as started once it prints its first complete line. The deadline is
    // shared across the waits, so each loop waits only for the time that remains.
    while (!process->canReadLine()) {
        if (deadline.hasExpired() || !process->waitForReadyRead(int(deadline.remainingTime()))) {
            process->kill();
            process->waitForFinished();
            throw std::runtime_error("the JMS responder did not start: "
                                     + process->readAllStandardError().toStdString());
        }
    }
    return std::make_unique<Responder>(std::move(process));
}

ActiveMqBroker::Responder::~Responder()
{
    FProcess->closeWriteChannel();  // the responder ends when its input closes
    // A responder that does not end within StopTimeoutMs is killed and then waited for.
    if (!FProcess->waitForFinished(StopTimeoutMs)) {
        FProcess->kill();
        FProcess->waitForFinished();
    }
}
