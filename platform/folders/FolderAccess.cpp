/*
 * Checks whether a folder path can be written to or created by walking up to its nearest existing
 * part and asking the system for write and search access there.
 */
#include "platform/folders/FolderAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace vimo {

namespace {

// The path itself when it exists, else its nearest existing parent.
QString nearestExisting(QString path)
{
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        // At the top, QFileInfo("/").path() gives "/" again, so the loop stops there instead of
        // spinning when nothing exists.
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

}  // namespace

bool canWriteFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Relative paths resolve against the current folder, and cleanPath folds "..": "a/b/../c"
    // becomes "<cwd>/a/c".
    const QString existing = nearestExisting(QDir::cleanPath(QDir(path).absolutePath()));
    // The nearest existing part may be a file: for "/etc/hosts/x" it is "/etc/hosts", and nothing
    // can be made below it.
    if (!QFileInfo(existing).isDir())
        return false;
    return ::faccessat(AT_FDCWD, QFile::encodeName(existing).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace vimo
