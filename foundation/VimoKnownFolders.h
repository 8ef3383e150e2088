#pragma once

#include <QString>
#include <QUuid>

// The folder kinds the system asks for, in their fixed order.
enum class TSpecialFolderKind {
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
};

// Maps a folder kind to its known-folder identifier and path. Paths end with a delimiter;
// a folder that cannot be found gives an empty text, never an error.
class TVimoSpecialFoldersHandler {
public:
    TVimoSpecialFoldersHandler() = delete;

    // The null identifier for a value outside the enumeration.
    static QUuid GetKnownFolderId(TSpecialFolderKind AKind);
    static QString GetKnownFolderPathById(const QUuid &AId);
    static QString GetKnownFolderPath(TSpecialFolderKind AKind);
};
