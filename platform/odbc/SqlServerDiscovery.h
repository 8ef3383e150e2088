#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace vimo {

// Finds SQL Server instances through the SQL Server Browser service: one request (0x02) to
// UDP port 1434, by broadcast unless told otherwise, then every answer that arrives within the
// time-out. start() returns at once; the caller polls servers() and isFinished() (the main
// window polls with a timer). The search always ends after the time-out.
class SqlServerDiscovery {
public:
    static constexpr quint16 DefaultPort = 1434;
    static constexpr int DefaultTimeoutMs = 3000;

    SqlServerDiscovery();
    ~SqlServerDiscovery();
    SqlServerDiscovery(const SqlServerDiscovery &) = delete;
    SqlServerDiscovery &operator=(const SqlServerDiscovery &) = delete;

    void setTarget(const QHostAddress &address, quint16 port = DefaultPort);
    void setTimeoutMs(int milliseconds) { FTimeoutMs = milliseconds; }

    // Starts a search; a search already running is waited for and replaced.
    void start();
    bool isRunning() const { return FRunning; }
    bool isFinished() const { return FFinished; }
    // The instances found so far, "HOST" for a default instance and "HOST\INSTANCE" otherwise,
    // in the order they answered, each once.
    QStringList servers() const;
    // A text of what went wrong (no socket, nothing sent); empty when the search ran.
    QString errorString() const;
    // Blocks until the search has ended and returns its list.
    QStringList waitForFinished();

    // The instance names in one SVR_RESP answer (0x05, length, "ServerName;H;InstanceName;I;...;;").
    static QStringList parseResponse(const QByteArray &datagram);

private:
    void run();
    void addServers(const QStringList &names);

    QHostAddress FTarget;
    quint16 FPort = DefaultPort;
    int FTimeoutMs = DefaultTimeoutMs;
    std::thread FThread;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FFinished{false};
    mutable std::mutex FMutex;
    QStringList FServers;
    QString FError;
};

}  // namespace vimo
