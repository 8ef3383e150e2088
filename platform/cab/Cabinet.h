#pragma once

#include "platform/core/Exception.h"

#include <QString>

namespace vimo {

// A cabinet that cannot be read, is damaged, or names a file outside its destination.
class CabinetError : public Exception {
public:
    using Exception::Exception;
};

// True when the file opens as a Microsoft cabinet (signature and headers readable).
bool isCabinetFile(const QString &path);

// Writes every file of the cabinet below destFolder: the folder names stored in the cabinet
// (with backslashes) become sub-folders, each file gets its stored modification time. Every
// stored name is checked before anything is written; a name that is absolute, carries a drive
// or climbs out with ".." refuses the whole cabinet. Raises CabinetError; files written before
// a damaged block was found are left where they are.
void extractCabinet(const QString &cabPath, const QString &destFolder);

// The stored name as a relative path with "/" separators, or CabinetError when it would leave
// the destination folder.
QString cabinetRelativePath(const QString &storedName);

}  // namespace vimo
