#pragma once

#include <QString>
#include <QUuid>

namespace vimo {

// The Windows known folders the tool names, mapped to Linux. Without VIMO_ROOT the user's folders
// come from the XDG user directories and the machine-wide ones from the usual system places.
// With VIMO_ROOT set, every folder (machine-wide and per-user) and the registry live below that
// one folder, so tests and portable installs never touch the real ones.
enum class KnownFolder {
    RoamingAppData,
    Desktop,
    Documents,
    Downloads,
    Pictures,
    SendTo,
    StartMenu,
    PublicDesktop,
    PublicDocuments,
    ProgramData,
    ProgramFiles,
    QuickLaunch,
    Programs,
    Temp,
};

class KnownFolders {
public:
    // The folder without a trailing separator; empty when it cannot be worked out (no HOME).
    // The folder is not created.
    static QString path(KnownFolder folder);

    // The Windows known-folder identifier (FOLDERID_...) of a folder, and back. Temp has none.
    static QUuid id(KnownFolder folder);
    static bool fromId(const QUuid &id, KnownFolder *folder);
    // path() of the folder with that identifier; empty for an unknown identifier.
    static QString pathById(const QUuid &id);

    // VIMO_ROOT as an absolute path without a trailing separator; empty when unset.
    static QString root();
    // Where the registry hives are stored.
    static QString registryFolder();
};

}  // namespace vimo
