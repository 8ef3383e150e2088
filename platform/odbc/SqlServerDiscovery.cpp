/*
 * Searches the network for SQL Server instances on a background thread. start clears earlier
 * results and launches run, which sends one ClntBcastEx byte to the target (broadcast by default)
 * and gathers answers until FTimeoutMs runs out. Each answer becomes "host" or "host\instance"
 * names, merged without case-insensitive duplicates. FServers and FError are shared with callers
 * under FMutex. setTarget writes fields the thread reads without a lock, so it belongs before
 * start.
 */
#include "platform/odbc/SqlServerDiscovery.h"

#include <QDeadlineTimer>
#include <QUdpSocket>

namespace vimo {

namespace {

constexpr char ClntBcastEx = 0x02;
constexpr char SvrResp = 0x05;

// The value after `key` in a record's "key;value;key;value" list.
QString recordValue(const QStringList &fields, const QString &key)
{
    // Keys sit at even positions, each followed by its value. A key in the last field has no value
    // and is skipped, and a missing key gives an empty string.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        if (fields.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return fields.at(i + 1);
    return {};
}

}  // namespace

SqlServerDiscovery::SqlServerDiscovery() : FTarget(QHostAddress::Broadcast) {}

SqlServerDiscovery::~SqlServerDiscovery()
{
    if (FThread.joinable())
        FThread.join();
}

void SqlServerDiscovery::setTarget(const QHostAddress &address, quint16 port)
{
    FTarget = address;
    FPort = port;
}

// A search still running is waited for before the next one resets the results, so only one run
// thread exists at a time.
void SqlServerDiscovery::start()
{
    if (FThread.joinable())
        FThread.join();
    {
        std::lock_guard lock(FMutex);
        FServers.clear();
        FError.clear();
    }
    FFinished = false;
    FRunning = true;
    FThread = std::thread([this] { run(); });
}

QStringList SqlServerDiscovery::servers() const
{
    std::lock_guard lock(FMutex);
    return FServers;
}

QString SqlServerDiscovery::errorString() const
{
    std::lock_guard lock(FMutex);
    return FError;
}

QStringList SqlServerDiscovery::waitForFinished()
{
    if (FThread.joinable())
        FThread.join();
    return servers();
}

void SqlServerDiscovery::run()
{
    QUdpSocket socket;
    const bool ipv6 = FTarget.protocol() == QAbstractSocket::IPv6Protocol;
    const bool sent = socket.bind(ipv6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4), 0)
                   && socket.writeDatagram(QByteArray(1, ClntBcastEx), FTarget, FPort) == 1;
    if (!sent) {
        std::lock_guard lock(FMutex);
        FError = socket.errorString();
    }
    const QDeadlineTimer deadline(FTimeoutMs);
    while (sent && !deadline.hasExpired()) {
        // With nothing queued, waits at most the remaining time. A timeout simply loops back to
        // the deadline check.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            continue;
        while (socket.hasPendingDatagrams()) {
            // pendingDatagramSize gives -1 when nothing is pending, and the clamp keeps the buffer
            // size at 0 or more.
            QByteArray datagram(int(qMax<qint64>(socket.pendingDatagramSize(), 0)), Qt::Uninitialized);
            socket.readDatagram(datagram.data(), datagram.size());
            addServers(parseResponse(datagram));
        }
    }
    // Finished before no longer running: a poller that looked between the two would otherwise
    // see a search neither running nor finished and start it again, dropping these answers.
    FFinished = true;
    FRunning = false;
}

void SqlServerDiscovery::addServers(const QStringList &names)
{
    std::lock_guard lock(FMutex);
    for (const QString &name : names)
        if (!FServers.contains(name, Qt::CaseInsensitive))
            FServers << name;
}

QStringList SqlServerDiscovery::parseResponse(const QByteArray &datagram)
{
    if (datagram.size() < 3 || datagram.at(0) != SvrResp)
        return {};
    // A 16-bit little-endian length follows the type byte, so bytes 0x2C 0x01 give 300. mid clips
    // the length when the datagram is shorter.
    const int length = quint8(datagram.at(1)) | (quint8(datagram.at(2)) << 8);
    const QString text = QString::fromLatin1(datagram.mid(3, length));
    QStringList names;
    for (const QString &record : text.split(QLatin1String(";;"), Qt::SkipEmptyParts)) {
        const QStringList fields = record.split(QLatin1Char(';'));
        const QString host = recordValue(fields, QStringLiteral("ServerName"));
        const QString instance = recordValue(fields, QStringLiteral("InstanceName"));
        if (host.isEmpty())
            continue;
        // An empty or MSSQLSERVER instance name gives the bare host, e.g. "DB1". InstanceName
        // SQLEXPRESS gives "DB1\SQLEXPRESS".
        const bool defaultInstance = instance.isEmpty()
                                  || instance.compare(QLatin1String("MSSQLSERVER"), Qt::CaseInsensitive) == 0;
        names << (defaultInstance ? host : host + QLatin1Char('\\') + instance);
    }
    return names;
}

}  // namespace vimo
