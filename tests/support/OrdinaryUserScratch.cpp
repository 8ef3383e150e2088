/*
 * Picks a scratch root that other users can reach. For each candidate, it walks from the folder up
 * to "/" and requires the others-search bit on every folder. The temporary folder is tried before
 * /tmp.
 */
#include "tests/support/OrdinaryUserScratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vimo {

namespace {

// Whether others may pass through every folder from the root down to APath.
bool othersMayEnter(const QString &APath)
{
    // The canonical path resolves symlinks, so the real folders are checked. It is empty when the
    // folder does not exist.
    QString path = QFileInfo(APath).canonicalFilePath();
    if (path.isEmpty())
        return false;
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            (info.st_mode & S_IXOTH) == 0)
            return false;
        if (path == QStringLiteral("/"))
            return true;
        // Each step drops one name, e.g. /tmp/a becomes /tmp, then /.
        path = QFileInfo(path).path();
    }
}

}  // namespace

QString ordinaryUserScratchRoot()
{
    for (const QString &candidate : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        if (othersMayEnter(candidate))
            return candidate;
    }
    return {};
}

}  // namespace vimo
