#include "platform/core/PrivateTemp.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/InvokingSession.h"
#include "platform/folders/KnownFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo {

namespace {

void makeParentFolder()
{
    // A TMPDIR that was deleted is made again, as Windows remakes a user's temporary folder.
    QDir().mkpath(KnownFolders::path(KnownFolder::Temp));
}

[[noreturn]] void raiseUnsafe(const QString &path, const QString &reason)
{
    throw Exception(Format("Den privata temporära mappen %s kan inte användas: %s", path, reason));
}

// mkdir fails on an existing entry, so a planted link is never followed: we only accept what
// lstat shows to be our own real directory.
void ensurePrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        raiseUnsafe(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        raiseUnsafe(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        raiseUnsafe(path, QStringLiteral("inte en mapp"));
    if (info.st_uid != ::geteuid())
        raiseUnsafe(path, QStringLiteral("ägs av en annan användare"));
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        raiseUnsafe(path, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QString privateTempFolderPath()
{
    // Per invoking user and display too: under pkexec every administrator is root in one /tmp.
    const QString name = QStringLiteral("vimo-%1").arg(static_cast<qulonglong>(::geteuid())) +
                         invokingSessionSuffix();
    return QDir::cleanPath(QDir(KnownFolders::path(KnownFolder::Temp)).filePath(name));
}

QString privateTempFolder()
{
    makeParentFolder();
    const QString path = privateTempFolderPath();
    ensurePrivate(path);
    return path;
}

}  // namespace vimo
