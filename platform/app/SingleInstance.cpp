#include "platform/app/SingleInstance.h"

#include "platform/core/InvokingSession.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo {

namespace {

// Names become file names: keep them to a safe alphabet.
QString safeFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return safe;
}

// A fallback folder under /tmp is only trusted when it is ours and private, so nobody else can
// plant a lock or socket there.
bool isPrivateFolderOfOurs(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The sockets this process listens on: an end without destructors removes them (main thread).
// Never destroyed: a holder kept in a static (the tool's) lets go of its socket after the
// static objects made later than it have gone.
QStringList &listeningSockets()
{
    static auto *sockets = new QStringList;
    return *sockets;
}

}  // namespace

SingleInstance::SingleInstance(QString name)
    : FName(std::move(name)), FFileStem(safeFileName(FName + invokingSessionSuffix()))
{
}

SingleInstance::~SingleInstance()
{
    if (FServer) {
        listeningSockets().removeOne(FServer->fullServerName());
        FServer->close();
    }
    if (FFd >= 0)
        ::close(FFd);  // closing the descriptor releases the flock
}

QString SingleInstance::runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;
    const QString fallback = QStringLiteral("/tmp/vimo-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    return fallback;
}

void SingleInstance::nameRuntimeFolderWhereUnset()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = runtimeFolder();
    if (isPrivateFolderOfOurs(folder))
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(folder).constData(), 1);
}

QString SingleInstance::lockFilePath() const
{
    return runtimeFolder() + QLatin1Char('/') + FFileStem + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return runtimeFolder() + QLatin1Char('/') + FFileStem + QStringLiteral(".sock");
}

SingleInstance::Outcome SingleInstance::tryAcquire()
{
    if (FFd >= 0)
        return Outcome::Acquired;
    const QString folder = runtimeFolder();
    if (folder.startsWith(QStringLiteral("/tmp/vimo-")) && !isPrivateFolderOfOurs(folder))
        return Outcome::Failed;
    const int fd = ::open(QFile::encodeName(lockFilePath()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Outcome::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Failed;
    }
    FFd = fd;
    listen();
    return Outcome::Acquired;
}

void SingleInstance::listen()
{
    // We hold the lock, so a socket file still there belongs to a dead holder.
    QLocalServer::removeServer(socketPath());
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] {
        while (QLocalSocket *client = FServer->nextPendingConnection()) {
            ++FPings;
            client->disconnectFromServer();
            client->deleteLater();
            if (FOnPing)
                FOnPing();
        }
    });
    // Without a server the lock still does its work.
    if (FServer->listen(socketPath()))
        listeningSockets() << FServer->fullServerName();
}

void SingleInstance::removeSocketsOfThisProcess()
{
    // We hold the lock of each, so nobody else has bound a socket under its name since.
    for (const QString &socket : std::as_const(listeningSockets()))
        ::unlink(QFile::encodeName(socket).constData());
    listeningSockets().clear();
}

bool SingleInstance::notifyHolder(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write("ping\n");
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

}  // namespace vimo
