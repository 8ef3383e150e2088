#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Receives the folder (no trailing delimiter) that holds the unpacked files.
using TUsageProc = std::function<void(const QString &AFolder)>;

// Unpacks the cabinets in which program files and script packages travel.
class ICabHandler {
public:
    virtual ~ICabHandler() = default;

    virtual void UnpackToTempDirectoryAndUse(QIODevice &AContent, const TUsageProc &AUsage) = 0;
    virtual void UnpackAndCopyToDestination(const QString &ASourceCab, const QString &ADestination,
                                            bool ADestIsDirectory) = 0;
};
