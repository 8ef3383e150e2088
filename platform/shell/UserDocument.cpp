#include "platform/shell/UserDocument.h"

#include <QCoreApplication>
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

QString copyFolderName()
{
    return kCopyPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->generate64(), 36);
}

}  // namespace

UserDocument documentForUser(const QString &path, const InvokingUser &user)
{
    const QString shell = QStringLiteral("/bin/sh");
    const int input = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    const bool isFile = input >= 0 && ::fstat(input, &info) == 0 && S_ISREG(info.st_mode);
    if (input >= 0)
        ::fcntl(input, F_SETFL, ::fcntl(input, F_GETFL) & ~O_NONBLOCK);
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
