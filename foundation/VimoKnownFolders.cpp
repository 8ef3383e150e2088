/*
 * Turns a folder kind into a known-folder identifier, then into that folder's path with a trailing
 * delimiter; GetKnownFolderPath chains the two steps.
 */
#include "foundation/VimoKnownFolders.h"

#include "platform/folders/KnownFolders.h"
#include "platform/folders/Paths.h"

QUuid TVimoSpecialFoldersHandler::GetKnownFolderId(TSpecialFolderKind AKind)
{
    const int value = static_cast<int>(AKind);
    // A value cast in from outside this range gives the null identifier.
    if (value < 0 || value > static_cast<int>(TSpecialFolderKind::Programs))
        return QUuid();
    // The two enumerations share their order up to Programs.
    return vimo::KnownFolders::id(static_cast<vimo::KnownFolder>(value));
}

QString TVimoSpecialFoldersHandler::GetKnownFolderPathById(const QUuid &AId)
{
    return vimo::includeTrailingDelimiter(vimo::KnownFolders::pathById(AId));
}

QString TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind AKind)
{
    return GetKnownFolderPathById(GetKnownFolderId(AKind));
}
