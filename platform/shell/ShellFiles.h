#pragma once

#include <QIcon>
#include <QString>

namespace vimo {

// Deletes the entries of a folder whose names match a wildcard mask ("*.tmp", "*.*", "*").
// Only files when includeFolders is false; with it, matching folders go too, with their whole
// content. toTrash moves them to the desktop's trash instead. A missing folder counts as done.
// False when any matching entry could not be removed.
bool deleteMatching(const QString &folder, const QString &mask, bool toTrash, bool includeFolders);

// The desktop theme's icon for the type of a file name (the file need not exist).
QIcon fileTypeIcon(const QString &fileName);

}  // namespace vimo
