#pragma once

#include "update/ScriptHandlingIfc.h"

// Unpacks into the fixed work folder "_uppack" below the user's private temporary folder, so
// only one unpacking may run at a time for a user (the callers' busy state keeps them apart).
// The work folder is removed on every way out; the copy of a cabinet given as a stream lies
// beside it ("tmpfil.cab"), never among the files it unpacks. A cabinet that cannot be unpacked raises
// vimo::CabinetError.
class TCabHandler : public ICabHandler {
public:
    void UnpackToTempDirectoryAndUse(QIODevice &AContent, const TUsageProc &AUsage) override;
    // Copies the files directly in the cabinet's root (sub-folders are not used) into the folder
    // ADestination, or its only file to the path ADestination. ASourceCab is always deleted.
    void UnpackAndCopyToDestination(const QString &ASourceCab, const QString &ADestination,
                                    bool ADestIsDirectory) override;

    static QString WorkFolder();
};
