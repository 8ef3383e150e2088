#pragma once

#include <QString>

namespace vimo {

// Whether this process may write in the folder, or make it with whatever is missing above it:
// the nearest part of the path that exists must be a folder that we may enter and write in.
// The system judges it with our effective ids, as it would judge the write itself, so root may
// write where the mode bits say no, and nobody may write on a read-only file system.
bool canWriteFolder(const QString &path);

}  // namespace vimo
