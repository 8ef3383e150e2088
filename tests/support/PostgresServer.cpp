#include "tests/support/PostgresServer.h"

#include "tests/support/ServerProcess.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int InitTimeoutMs = 30000;  // initdb writes a whole cluster; slower while the suite runs in parallel
constexpr int StartTimeoutMs = 10000;
constexpr int StopTimeoutMs = 5000;
constexpr int PortAttempts = 5;

// The newest /usr/lib/postgresql/<version>/bin that holds both initdb and postgres.
QString findBinFolder()
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), [&](const QString &a, const QString &b) { return numeric(b, a); });
    for (const QString &v : versions) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()
            && QFileInfo(bin + QStringLiteral("/postgres")).isExecutable())
            return bin;
    }
    return {};
}

// Whether the user can reach (search) the folder: every folder on the way must let it pass.
// The server's user has only its own group (see spawnServer).
bool reachableBy(const QString &folder, const RunAs &as)
{
    for (QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());; at = QFileInfo(at).path()) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0)
            return false;
        const mode_t search = st.st_uid == as.uid ? S_IXUSR : st.st_gid == as.gid ? S_IXGRP : S_IXOTH;
        if (!(st.st_mode & search))
            return false;
        if (at == QStringLiteral("/"))
            return true;
    }
}

// Where the cluster's folder is made. A per-user temporary folder (mode 0700, as TMPDIR often
// is) cannot be passed by the server's user: its home is the next place.
QString clusterBase(const RunAs &as, const QString &home)
{
    const QString temp = QDir::tempPath();
    if (!as.drop || reachableBy(temp, as))
        return temp;
    if (!home.isEmpty() && reachableBy(home, as))
        return home;
    throw std::runtime_error("the postgres user can reach neither the temporary folder " + temp.toStdString()
                             + " nor its home " + home.toStdString());
}

void chownTo(const QString &path, const RunAs &as)
{
    if (as.drop && ::chown(QFile::encodeName(path).constData(), as.uid, as.gid) != 0)
        throw std::runtime_error("cannot hand " + path.toStdString() + " to the postgres user");
}

}  // namespace

QString PostgresServer::missingReason()
{
    if (findBinFolder().isEmpty())
        return QStringLiteral("PostgreSQL is not installed (no initdb and postgres under /usr/lib/postgresql/*/bin); "
                              "scripts/install-deps.sh installs it");
    return {};
}

PostgresServer &PostgresServer::shared()
{
    return startedOnce<PostgresServer>(&PostgresServer::startNew);
}

std::unique_ptr<PostgresServer> PostgresServer::startNew()
{
    std::unique_ptr<PostgresServer> server(new PostgresServer);
    server->start();
    return server;
}

PostgresServer::~PostgresServer()
{
    stop();
    removeDriverLog();
}

// Debian registers the PostgreSQL ODBC driver with its communication log on; even with the log
// off for every connection, the driver writes a line to /tmp/psqlodbc_<user><pid>.log when a
// connection ends (/tmp/psqlodbc_<program>_<user><pid>.log). That file belongs to this process
// and goes with it.
void PostgresServer::removeDriverLog()
{
    const passwd *pw = ::getpwuid(::getuid());
    if (!pw)
        return;
    const QString pattern = QStringLiteral("psqlodbc_*_%1%2.log").arg(QString::fromLocal8Bit(pw->pw_name)).arg(::getpid());
    QDir tmp(QStringLiteral("/tmp"));
    for (const QString &name : tmp.entryList({pattern}, QDir::Files))
        tmp.remove(name);
}

QString PostgresServer::log() const
{
    QFile file(path(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

void PostgresServer::start()
{
    FBinFolder = findBinFolder();
    if (FBinFolder.isEmpty())
        throw std::runtime_error(missingReason().toStdString());
    QString home;
    if (::geteuid() == 0) {
        // The server refuses to run as root: the cluster and its folders belong to "postgres".
        const passwd *pw = ::getpwnam("postgres");
        if (!pw)
            throw std::runtime_error("running as root, but there is no user \"postgres\" to run the server as");
        FDropPrivileges = true;
        FUid = pw->pw_uid;
        FGid = pw->pw_gid;
        home = QString::fromLocal8Bit(pw->pw_dir);
    }
    const RunAs as{FDropPrivileges, FUid, FGid};
    FRoot = std::make_unique<QTemporaryDir>(clusterBase(as, home) + QStringLiteral("/vimo-pg-XXXXXX"));
    if (!FRoot->isValid())
        throw std::runtime_error("no folder for the PostgreSQL cluster: " + FRoot->errorString().toStdString());
    chownTo(FRoot->path(), as);
    initCluster();
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        if (tryListen(freeLoopbackPort()))
            return;
    }
    throw std::runtime_error("PostgreSQL found no free port to listen on:\n" + log().toStdString());
}

void PostgresServer::initCluster()
{
    const RunAs as{FDropPrivileges, FUid, FGid};
    const pid_t pid = spawnServer({FBinFolder + QStringLiteral("/initdb"), QStringLiteral("-D"),
                             path(QStringLiteral("data")), QStringLiteral("-U"), user(),
                             QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                             QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                            FRoot->path(), path(QStringLiteral("server.log")), as, SIGQUIT);
    const std::optional<int> status = waitExit(pid, InitTimeoutMs);
    if (!status) {
        ::kill(pid, SIGKILL);
        waitExit(pid, StopTimeoutMs);
    }
    if (status != 0)
        throw std::runtime_error(
            (status ? "initdb failed with status " + std::to_string(*status) : std::string("initdb did not finish in time"))
            + ":\n" + log().toStdString());
}

// Starts the server on one port; false when the port was taken in the meantime.
bool PostgresServer::tryListen(quint16 port)
{
    const RunAs as{FDropPrivileges, FUid, FGid};
    const QString logPath = path(QStringLiteral("server.log"));
    const qint64 logStart = QFileInfo(logPath).size();
    FPid = spawnServer({FBinFolder + QStringLiteral("/postgres"), QStringLiteral("-D"), path(QStringLiteral("data")),
                  // No unix socket: the tests connect over TCP, and a socket's path may hold no more
                  // than 107 bytes, which a deep temporary folder exceeds.
                  QStringLiteral("-k"), QString(), QStringLiteral("-h"), host(), QStringLiteral("-p"),
                  QString::number(port),
                  // A throw-away cluster: nothing needs to survive a crash.
                  QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                  QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
                  QStringLiteral("full_page_writes=off"), QStringLiteral("-c"), QStringLiteral("max_connections=20"),
                  QStringLiteral("-c"), QStringLiteral("shared_buffers=16MB")},
                 FRoot->path(), logPath, as, SIGQUIT);
    FPort = port;
    if (waitReady(StartTimeoutMs))
        return true;
    const bool portTaken = log().mid(logStart).contains(QLatin1String("Address already in use"));
    stop();
    if (portTaken)
        return false;
    throw std::runtime_error("PostgreSQL did not start on port " + std::to_string(port) + ":\n" + log().toStdString());
}

// The server writes "ready" into the status line of postmaster.pid once it accepts connections.
bool PostgresServer::waitReady(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString pidFile = path(QStringLiteral("data/postmaster.pid"));
    while (!deadline.hasExpired()) {
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            return false;
        }
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            if (lines.size() > 7 && lines.at(7).trimmed() == "ready")
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}

void PostgresServer::stop()
{
    if (FPid <= 0)
        return;
    stopServer(FPid, SIGQUIT, StopTimeoutMs);  // immediate shutdown: the cluster is thrown away anyway
    FPid = -1;
}
