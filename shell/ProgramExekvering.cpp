/*
 * Serves the local copy and the local set-up of the program on this computer. The constructor
 * requires all three services; DownloadLocalFiles passes the program and report folders from the
 * program settings on to the file-transfer service. CheckLocalSetup runs three steps in order:
 * desktop shortcuts for the product files in the program folder, the registry key, and the
 * all-users settings file. ExecuteWithoutUI always throws.
 */
#include "shell/ProgramExekvering.h"

#include "foundation/VimoArgumentCheck.h"
#include "foundation/VimoShortCutHandler.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/registry/Registry.h"
#include "shell/VerktygData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const SProductFiles = "vimodux.*";
const char *const SLanguageExt = ".lng";
const char *const SOldRegistryKey = "\\SOFTWARE\\Kestrova\\VimoDUX_v7";
const char *const SNewRegistryKey = "\\SOFTWARE\\Kestrova\\VimoDUX_SQLVersion";
const char *const SProductName = "VIMO DUX ";
const char *const SNameFor = "%s för %s";

QString LowerExtension(const QString &AFileName)
{
    const QString suffix = QFileInfo(AFileName).suffix();
    // Only the part after the last dot counts, lower-cased with its dot: "Help.CHM" gives ".chm",
    // "a.tar.GZ" gives ".gz", and a name without a suffix gives an empty string, which matches
    // none of the extension literals.
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

// The files directly in the folder whose names match, as Windows matches them: without regard
// to letter case, in name order.
QStringList ListProductFiles(const QString &AFolder)
{
    QDir folder(AFolder);
    // QDir reads an empty path as the working folder; an empty setting names no folder at all.
    if (AFolder.isEmpty() || !folder.exists())
        throw vimo::Exception(vimo::Format(QStringLiteral("Sökvägen finns inte: %s"), AFolder));
    folder.setNameFilters({QString::fromLatin1(SProductFiles)});
    // Only files are listed, hidden ones included; subfolders are never listed, even when their
    // names match the pattern.
    folder.setFilter(QDir::Files | QDir::Hidden);
    folder.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList files;
    for (const QString &name : folder.entryList())
        files << folder.filePath(name);
    return files;
}

}  // namespace

TProgFunctions::TProgFunctions(std::shared_ptr<IProgramSettings> AProgramSettings,
                               std::shared_ptr<IBaseSettings> ABaseSettings,
                               std::shared_ptr<ILocalFileDM> AFileTransfer)
{
    // All three are checked before any member is set.
    CheckArgumentNotNil(AProgramSettings, QStringLiteral("programinställningar"));
    CheckArgumentNotNil(ABaseSettings, QStringLiteral("dux-inställningar"));
    CheckArgumentNotNil(AFileTransfer, QStringLiteral("filöverföring"));
    FProgSettings = std::move(AProgramSettings);
    FDuxIniSettings = std::move(ABaseSettings);
    FFileTransfer = std::move(AFileTransfer);
}

QString TProgFunctions::ProgramPath() const
{
    return FProgSettings->GetProgramSettingsValue(TProgramSettingsType::ProgramPath).toString();
}

TLocalCopyingResult TProgFunctions::DownloadLocalFiles(const TUpdateFileEvent &AEvent)
{
    const QString reportPath =
        FProgSettings->GetProgramSettingsValue(TProgramSettingsType::ReportPath).toString();
    return FFileTransfer->DownloadLocalFiles(AEvent, ProgramPath(), reportPath);
}

void TProgFunctions::ExecuteWithoutUI(const TAutoUpdateSet &)
{
    throw vimo::Exception(QStringLiteral("Not Implemented"));
}

void TProgFunctions::CheckLocalSetup()
{
    // The shortcuts come first, and a missing or unnamed program folder throws there, so the
    // registry and settings steps then do not run.
    CreateProgramShortcuts();
    CopyRegistryKey();
    CopyAllUsersSettings();
}

QString TProgFunctions::GetShortcutName(const QString &AFileName)
{
    const QString ext = LowerExtension(AFileName);
    const QString product = QString::fromUtf8(SProductName);
    // The help and manual names are formed from the same pattern, with the kind of file ahead of
    // the product name; any other extension gets an empty name.
    if (ext == QLatin1String(".chm"))
        return vimo::Format(QString::fromUtf8(SNameFor), QStringLiteral("Hjälp"), product);
    if (ext == QLatin1String(".exe"))
        return product;
    if (ext == QLatin1String(".pdf"))
        return vimo::Format(QString::fromUtf8(SNameFor), QStringLiteral("Manual"), product);
    return QString();
}

void TProgFunctions::CreateProgramShortcuts()
{
    const QString folder = ProgramPath();
    for (const QString &file : ListProductFiles(folder)) {
        // Language files get no shortcut; because the extension is lower-cased first, ".LNG" is
        // skipped as well.
        if (LowerExtension(file) == QLatin1String(SLanguageExt))
            continue;
        TShortCutInfoRecord record;
        record.SourceFileName = file;
        record.WorkingDirectory = folder;
        record.ShortCutName = GetShortcutName(file);
        // Each shortcut goes on the public desktop and starts in the program folder.
        record.Location = TShortCutType::PublicDesktop;
        TVimoShortCutHandler::CreateShortcut(record);
    }
}

void TProgFunctions::CopyRegistryKey()
{
    vimo::Registry registry(vimo::RegistryHive::CurrentUser);
    const QString newKey = QString::fromLatin1(SNewRegistryKey);
    const QString oldKey = QString::fromLatin1(SOldRegistryKey);
    // The key is copied only when the new one is missing and the old one exists, so an existing
    // new key is never overwritten and a repeated set-up changes nothing.
    if (!registry.keyExists(newKey) && registry.keyExists(oldKey))
        registry.copyKey(oldKey, newKey);
}

void TProgFunctions::CopyAllUsersSettings()
{
    // Settings of an earlier version are taken over once; whatever goes wrong here is left for
    // the user's next set-up, and nothing is reported.
    const QString oldFile = GetCommonAppDataSubFolder(QStringLiteral("VimoDUX")) +
                            QStringLiteral("VimoDUX.ini");
    const QString newFolder = GetAllUsersSettingsFolder();
    // Without a program-data folder there is no target. Returning here keeps the bare file name
    // from being used as a relative path.
    if (newFolder.isEmpty())
        return;
    const QString newFile = newFolder + GetAllUsersSettingsFileName();
    // A settings file that already exists is left as it is, and the result of the copy is not
    // checked.
    if (QFileInfo::exists(oldFile) && !QFileInfo::exists(newFile))
        QFile::copy(oldFile, newFile);
}
