#include "platform/folders/KnownFolders.h"

#include "platform/folders/Paths.h"

#include <QDir>
#include <QStandardPaths>

#include <array>

namespace vimo {

namespace {

struct FolderInfo {
    KnownFolder folder;
    const char *id;             // FOLDERID_... of Windows
    const char *rootRelative;   // below VIMO_ROOT
};

// One row per folder. The relocated layout follows the Windows one, blanks included, so that
// code quoting paths badly fails in tests too.
const std::array<FolderInfo, 14> kFolders{{
    {KnownFolder::RoamingAppData, "{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}", "User/AppData/Roaming"},
    {KnownFolder::Desktop, "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", "User/Desktop"},
    {KnownFolder::Documents, "{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", "User/Documents"},
    {KnownFolder::Downloads, "{374DE290-123F-4565-9164-39C4925E467B}", "User/Downloads"},
    {KnownFolder::Pictures, "{33E28130-4E1E-4676-835A-98395C3BC3BB}", "User/Pictures"},
    {KnownFolder::SendTo, "{8983036C-27C0-404B-8F08-102D10DCFD74}", "User/SendTo"},
    {KnownFolder::StartMenu, "{625B53C3-AB48-4EC1-BA1F-A1EF4146FC19}", "User/Start Menu"},
    {KnownFolder::PublicDesktop, "{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}", "Public/Desktop"},
    {KnownFolder::PublicDocuments, "{ED4824AF-DCE4-45A8-81E2-FC7965083634}", "Public/Documents"},
    {KnownFolder::ProgramData, "{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}", "ProgramData"},
    {KnownFolder::ProgramFiles, "{905E63B6-C1BF-494E-B29C-65B732D3D21A}", "Program Files"},
    {KnownFolder::QuickLaunch, "{52A4F021-7B75-48A9-9F6B-4B87A210BC8F}", "User/Quick Launch"},
    {KnownFolder::Programs, "{A77F5D77-2E2B-44C3-A6A2-ABA601054A51}", "User/Start Menu/Programs"},
    {KnownFolder::Temp, "", "Temp"},
}};

const FolderInfo &info(KnownFolder folder)
{
    return kFolders[static_cast<size_t>(folder)];
}

QString standard(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

QString dataHome()
{
    return standard(QStandardPaths::GenericDataLocation);
}

// TMPDIR as given, else /tmp. QDir::tempPath answers empty for a TMPDIR that does not exist
// (yet), which would put temporary files into the current folder.
QString tempPath()
{
    const QString env = qEnvironmentVariable("TMPDIR");
    return QDir::cleanPath(env.isEmpty() ? QStringLiteral("/tmp") : QDir(env).absolutePath());
}

// Linux has no per-user "Send To" or quick-launch folder; they get folders of their own in the
// user's data folder. The start menu is the XDG applications folder. Machine-wide folders follow
// the file-system hierarchy: an all-users desktop entry belongs in the local applications folder.
QString systemPath(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::RoamingAppData: return dataHome();
    case KnownFolder::Desktop: return standard(QStandardPaths::DesktopLocation);
    case KnownFolder::Documents: return standard(QStandardPaths::DocumentsLocation);
    case KnownFolder::Downloads: return standard(QStandardPaths::DownloadLocation);
    case KnownFolder::Pictures: return standard(QStandardPaths::PicturesLocation);
    case KnownFolder::SendTo: return dataHome().isEmpty() ? QString() : dataHome() + "/vimo/SendTo";
    case KnownFolder::StartMenu: return standard(QStandardPaths::ApplicationsLocation);
    case KnownFolder::Programs: return standard(QStandardPaths::ApplicationsLocation);
    case KnownFolder::QuickLaunch:
        return dataHome().isEmpty() ? QString() : dataHome() + "/vimo/QuickLaunch";
    case KnownFolder::PublicDesktop: return QStringLiteral("/usr/local/share/applications");
    case KnownFolder::PublicDocuments: return QStringLiteral("/var/local/Documents");
    case KnownFolder::ProgramData: return QStringLiteral("/var/lib");
    case KnownFolder::ProgramFiles: return QStringLiteral("/opt");
    case KnownFolder::Temp: return tempPath();
    }
    return QString();
}

}  // namespace

QString KnownFolders::root()
{
    const QString value = qEnvironmentVariable("VIMO_ROOT");
    if (value.isEmpty())
        return QString();
    return excludeTrailingDelimiter(QDir::cleanPath(QDir(value).absolutePath()));
}

QString KnownFolders::path(KnownFolder folder)
{
    const QString base = root();
    const QString result = base.isEmpty()
                               ? systemPath(folder)
                               : base + QLatin1Char('/') + QLatin1String(info(folder).rootRelative);
    return excludeTrailingDelimiter(result);
}

QUuid KnownFolders::id(KnownFolder folder)
{
    return QUuid::fromString(QLatin1String(info(folder).id));
}

bool KnownFolders::fromId(const QUuid &id, KnownFolder *folder)
{
    if (id.isNull())
        return false;
    for (const FolderInfo &row : kFolders) {
        if (QUuid::fromString(QLatin1String(row.id)) == id) {
            if (folder)
                *folder = row.folder;
            return true;
        }
    }
    return false;
}

QString KnownFolders::pathById(const QUuid &id)
{
    KnownFolder folder;
    return fromId(id, &folder) ? path(folder) : QString();
}

QString KnownFolders::registryFolder()
{
    const QString base = root();
    if (!base.isEmpty())
        return base + QStringLiteral("/registry");
    const QString data = dataHome();
    return data.isEmpty() ? QString() : data + QStringLiteral("/vimo/registry");
}

}  // namespace vimo
