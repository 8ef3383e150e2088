/*
 * Writes a desktop launcher for a target file. GetShortcutFolder resolves and creates the
 * destination folder, GetShortcutFileName derives the launcher's file name, and CreateShortcut
 * joins the two and fills the entry from the record. An empty folder stops CreateShortcut before
 * anything is written.
 */
#include "foundation/VimoShortCutHandler.h"

#include "foundation/VimoKnownFolders.h"
#include "platform/folders/Paths.h"
#include "platform/shell/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char *const SShortcutExt = ".desktop";

// Delphi's ChangeFileExt: the extension starts at the last dot of the name part.
QString ChangeFileExt(const QString &AName, const QString &AExt)
{
    // For example, app.sh gives app.desktop; my.tool/run gives my.tool/run.desktop because that
    // dot lies before the slash; .bashrc gives just .desktop.
    const int dot = AName.lastIndexOf(QLatin1Char('.'));
    const int slash = AName.lastIndexOf(QLatin1Char('/'));
    return (dot > slash ? AName.left(dot) : AName) + AExt;
}

QString KnownFolderFor(TShortCutType ALocation)
{
    switch (ALocation) {
    case TShortCutType::MyDesktop:
        return TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::Desktop);
    case TShortCutType::MyStartMenu:
        return TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::StartMenu);
    case TShortCutType::PublicDesktop:
        return TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::PublicDesktop);
    // OtherFolder has no known folder; GetShortcutFolder handles it before calling here.
    case TShortCutType::OtherFolder: break;
    }
    return QString();
}

}  // namespace

QString TVimoShortCutHandler::GetShortcutFileName(const TShortCutInfoRecord &AShortCutInfoRecord)
{
    QString name = AShortCutInfoRecord.ShortCutName;
    if (name.isEmpty())
        name = QFileInfo(AShortCutInfoRecord.SourceFileName).fileName();
    return ChangeFileExt(name, QLatin1String(SShortcutExt));
}

QString TVimoShortCutHandler::GetShortcutFolder(const TShortCutInfoRecord &AShortCutInfoRecord)
{
    QString folder;
    if (AShortCutInfoRecord.Location == TShortCutType::OtherFolder) {
        // Here the sub-folder is the whole destination, and no known folder is involved.
        folder = vimo::includeTrailingDelimiter(AShortCutInfoRecord.SubFolder);
    } else {
        folder = KnownFolderFor(AShortCutInfoRecord.Location);
        if (folder.isEmpty())
            return QString();
        if (!AShortCutInfoRecord.SubFolder.isEmpty())
            folder += vimo::includeTrailingDelimiter(AShortCutInfoRecord.SubFolder);
    }
    // A relocated desktop may not exist yet; Windows always has its known folders.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // The result of mkpath is not checked, so the folder is returned whether or not it could be
    // made.
    return folder;
}

void TVimoShortCutHandler::CreateShortcut(const TShortCutInfoRecord &AShortCutInfoRecord)
{
    const QString folder = GetShortcutFolder(AShortCutInfoRecord);
    if (folder.isEmpty())
        return;
    const QString fileName = GetShortcutFileName(AShortCutInfoRecord);
    vimo::DesktopEntry entry;
    // The entry's display name is the file name without .desktop, for example vimo for
    // vimo.desktop.
    entry.name = QFileInfo(fileName).completeBaseName();
    entry.comment = AShortCutInfoRecord.Description;
    entry.target = AShortCutInfoRecord.SourceFileName;
    entry.arguments = AShortCutInfoRecord.CmdLineParameters;
    entry.workingDir = AShortCutInfoRecord.WorkingDirectory;
    vimo::writeDesktopEntry(folder + fileName, entry);
}

void TVimoShortCutHandler::CreateShortcut(const QString &ASourceFileName, TShortCutType ALocation,
                                          const QString &ASubFolder)
{
    TShortCutInfoRecord record;
    record.SourceFileName = ASourceFileName;
    record.Location = ALocation;
    record.SubFolder = ASubFolder;
    // Description, arguments, working directory and shortcut name stay empty, so the name comes
    // from the target file.
    CreateShortcut(record);
}
