#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>

// A private PostgreSQL server for the tests of one process: a fresh cluster in a temporary
// folder, trust authentication, listening only on 127.0.0.1 on a free port (no unix socket).
// PostgreSQL refuses to run as root, so when the tests run as root the cluster belongs to the
// system user "postgres" and the server runs as that user; its folder is then made where that
// user can reach it (the temporary folder when it can, else its own home).
//
// The server is started at the first call of shared() and stopped (immediate shutdown) when the
// process ends; it also dies with the process that started it, should that one crash.
class PostgresServer {
public:
    // Why no server can be had here: empty when the PostgreSQL binaries are installed.
    static QString missingReason();
    // The server of this process, started at the first call. Raises std::runtime_error with the
    // server's log when it cannot be started (once failed, every later call raises the same).
    static PostgresServer &shared();
    // A server of its own, started now and stopped when dropped; raises as shared() does.
    static std::unique_ptr<PostgresServer> startNew();

    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return FPort; }
    // The superuser of the cluster and the database that always exists.
    QString user() const { return QStringLiteral("postgres"); }
    QString database() const { return QStringLiteral("postgres"); }

private:
    PostgresServer() = default;
    void start();
    void initCluster();
    bool tryListen(quint16 port);
    bool waitReady(int timeoutMs);
    void stop();
    static void removeDriverLog();
    QString log() const;
    QString path(const QString &name) const { return FRoot->filePath(name); }

    QString FBinFolder;
    std::unique_ptr<QTemporaryDir> FRoot;
    uid_t FUid = 0;
    gid_t FGid = 0;
    bool FDropPrivileges = false;
    pid_t FPid = -1;
    quint16 FPort = 0;
};
