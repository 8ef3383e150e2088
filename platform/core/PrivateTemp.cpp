#include "platform/core/PrivateTemp.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/InvokingSession.h"
#include "platform/folders/KnownFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vimo {

namespace {

// The folder this process made or checked: what the quick end may remove, and only while the
// path still leads to this very folder.
struct CheckedFolder {
    std::mutex lock;
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
};

CheckedFolder &checkedFolder()
{
    static CheckedFolder folder;
    return folder;
}

void rememberChecked(const QByteArray &path, const struct stat &info)
{
    CheckedFolder &folder = checkedFolder();
    const std::lock_guard<std::mutex> hold(folder.lock);
    folder.path = path;
    folder.device = info.st_dev;
    folder.inode = info.st_ino;
}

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
    rememberChecked(native, info);
}

bool isOurFolder(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

std::vector<std::string> entriesOf(int folderFd)
{
    std::vector<std::string> names;
    const int own = ::dup(folderFd);
    DIR *folder = own < 0 ? nullptr : ::fdopendir(own);
    if (!folder) {
        if (own >= 0)
            ::close(own);
        return names;
    }
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

// Empties the open folder. Each entry is looked at as it is (a link as a link); a subfolder is
// opened only if it is still the real folder just looked at, so no link is ever followed.
void removeEntries(int folderFd)
{
    for (const std::string &name : entriesOf(folderFd)) {
        struct stat entry {};
        if (::fstatat(folderFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(entry.st_mode)) {
            ::unlinkat(folderFd, name.c_str(), 0);
            continue;
        }
        const int sub = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        struct stat opened {};
        if (::fstat(sub, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino)
            removeEntries(sub);
        ::close(sub);
        ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
    }
}

bool isSameEntry(const struct stat &info, dev_t device, ino_t inode)
{
    return info.st_dev == device && info.st_ino == inode;
}

}  // namespace

QString privateTempFolderPath()
{
    // Per invoking user and display too: under pkexec every administrator is root in one /tmp.
    const QString name = QStringLiteral("vimo-%1").arg(static_cast<qulonglong>(::geteuid())) +
                         invokingSessionSuffix();
    return QDir::cleanPath(QDir(KnownFolders::path(KnownFolder::Temp)).filePath(name));
}

void removePrivateTempFolder() noexcept
{
    CheckedFolder &checked = checkedFolder();
    const std::lock_guard<std::mutex> hold(checked.lock);
    if (checked.path.isEmpty())
        return;
    const qsizetype slash = checked.path.lastIndexOf('/');
    const QByteArray parentPath = slash > 0 ? checked.path.left(slash) : QByteArray("/");
    const QByteArray name = checked.path.mid(slash + 1);
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const int folder = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (folder >= 0 && ::fstat(folder, &info) == 0 && isOurFolder(info)
        && isSameEntry(info, checked.device, checked.inode)) {
        removeEntries(folder);
        // The name may have been given to another entry meanwhile: only our folder goes.
        struct stat atName {};
        if (::fstatat(parent, name.constData(), &atName, AT_SYMLINK_NOFOLLOW) == 0
            && isSameEntry(atName, checked.device, checked.inode))
            ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
    }
    if (folder >= 0)
        ::close(folder);
    ::close(parent);
}

QString privateTempFolder()
{
    makeParentFolder();
    const QString path = privateTempFolderPath();
    ensurePrivate(path);
    return path;
}

}  // namespace vimo
