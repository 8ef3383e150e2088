/*
 * Deletes the entries of one folder that match a wildcard mask, either for good or to the trash,
 * and picks a theme icon for a file name from its extension alone.
 */
#include "platform/shell/ShellFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

namespace vimo {

namespace {

bool removeEntry(const QFileInfo &entry, bool toTrash)
{
    if (toTrash)
        return QFile::moveToTrash(entry.absoluteFilePath());
    // A link to a folder fails the isSymLink test, so only the link itself is removed and the
    // folder it points to keeps its content.
    if (entry.isDir() && !entry.isSymLink())
        return QDir(entry.absoluteFilePath()).removeRecursively();
    return QFile::remove(entry.absoluteFilePath());
}

// "*.*" matches every name on Windows, dotless ones included.
QString effectiveMask(const QString &mask)
{
    return mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
}

}  // namespace

bool deleteMatching(const QString &folder, const QString &mask, bool toTrash, bool includeFolders)
{
    QDir dir(folder);
    if (!dir.exists())
        return true;
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (includeFolders)
        filters |= QDir::Dirs;
    bool ok = true;
    const QFileInfoList entries = dir.entryInfoList({effectiveMask(mask)}, filters);
    for (const QFileInfo &entry : entries)
        ok = removeEntry(entry, toTrash) && ok;
    return ok;
}

QIcon fileTypeIcon(const QString &fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // When the theme has no icon for the exact type, the icon for its generic group is used.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

}  // namespace vimo
