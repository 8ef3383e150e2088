#pragma once

// Header only: what the files database tells about itself without being opened for work.

#include <QString>

class IRemoteFileInfo {
public:
    virtual ~IRemoteFileInfo() = default;

    // The release (master) version stored in the files database; empty when it cannot be read.
    virtual QString GetCurrentVersion(bool AReconnectFilesDB) = 0;
    // Why the last connection to the files database failed; empty after a good one.
    virtual QString GetErrorString() = 0;
};
