#include "platform/shell/UserDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo {

namespace {

const QString kCopyPrefix = QStringLiteral("vimoduxverktyg-");

// The user's side of it, run as the user with the document (opened by root) as standard input:
// removes the copies of runs that have ended, answers 10 when the user can read the document
// as it is, else makes a folder of its own (refused should the name exist) and the copy in it.
// Arguments: base folder, document, copy folder, copy's name, "file" for a regular file, the
// prefix of the copy folders' names (followed by the run's process id, '-' and a random part).
const char *const kUserSide =
    "base=$1 doc=$2 dir=$3 name=$4 kind=$5 prefix=$6\n"
    "for old in \"$base/$prefix\"*-*; do\n"
    "  [ -d \"$old\" ] && [ ! -L \"$old\" ] && [ -O \"$old\" ] || continue\n"
    "  run=${old#\"$base/$prefix\"}; run=${run%%-*}\n"
    "  [ -e \"/proc/$run\" ] || rm -rf -- \"$old\"\n"
    "done\n"
    "if [ -r \"$doc\" ] && { [ ! -d \"$doc\" ] || [ -x \"$doc\" ]; }; then exit 10; fi\n"
    "[ \"$kind\" = file ] || exit 11\n"
    "umask 077\n"
    "mkdir -- \"$dir\" || exit 12\n"
    "cat > \"$dir/$name\" && exit 0\n"
    "rm -rf -- \"$dir\"\n"
    "exit 12\n";

constexpr int kReadableAsItIs = 10;
constexpr int kNotAFile = 11;

// The user's runtime folder when it is the user's own (tmpfs, emptied when the user's last
// session ends); else /tmp, where a folder of the user's is the user's alone.
QString copyBase(const InvokingUser &user)
{
    const QString runtime = QStringLiteral("/run/user/%1").arg(user.uid);
    struct stat info {};
    if (::lstat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == user.uid)
        return runtime;
    return QStringLiteral("/tmp");
}

// The document as root reads it for the user's copy: a regular file that lies at the path
// named, reached through no link. A link on the way may be the user's, pointing at a file of
// root's that the user must not read, or at a device that opening would set going; so the file
// is first only found (O_PATH opens nothing), and read only when the kernel places it at the
// path itself. -1 when there is no such file.
int openDocumentForCopy(const QString &path)
{
    const int found = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (found < 0)
        return -1;
    const QString fdPath = QStringLiteral("/proc/self/fd/%1").arg(found);
    struct stat info {};
    int input = -1;
    if (::fstat(found, &info) == 0 && S_ISREG(info.st_mode) &&
        QFile::symLinkTarget(fdPath) == QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
        input = ::open(QFile::encodeName(fdPath).constData(), O_RDONLY | O_CLOEXEC);
    ::close(found);
    return input;
}

QString copyFolderName()
{
    return kCopyPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->generate64(), 36);
}

}  // namespace

UserDocument documentForUser(const QString &path, const InvokingUser &user)
{
    const QString shell = QStringLiteral("/bin/sh");
    const int input = openDocumentForCopy(path);
    const bool isFile = input >= 0;
    const QString base = copyBase(user);
    const QString folder = base + QLatin1Char('/') + copyFolderName();
    const QString name = QFileInfo(path).fileName();
    const int status = runAsUser(shell,
                                 {QStringLiteral("-c"), QString::fromLatin1(kUserSide), shell, base, path, folder,
                                  name, isFile ? QStringLiteral("file") : QStringLiteral("other"), kCopyPrefix},
                                 isFile ? input : -1, user);
    if (input >= 0)
        ::close(input);
    if (status == kReadableAsItIs)
        return {path, QString()};
    if (status == 0)
        return {folder + QLatin1Char('/') + name, QString()};
    if (status == kNotAFile)
        return {QString(), QStringLiteral("Verktyget körs som administratör och öppnar det som användaren %1. "
                                          "%1 har inte rätt att läsa %2, och det kan inte kopieras åt %1.")
                               .arg(user.name, path)};
    return {QString(), QStringLiteral("Verktyget körs som administratör och öppnar dokumentet som användaren %1. "
                                      "%1 har inte rätt att läsa %2, och en kopia åt %1 kunde inte göras i %3.")
                           .arg(user.name, path, base)};
}

}  // namespace vimo
