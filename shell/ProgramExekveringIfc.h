#pragma once

#include "shell/CmdParamsHandling.h"
#include "shellifc/FileTransferIfc.h"

#include <memory>

// The main window's service for this computer: the local copy of the program files from the
// files database and the set-up around them (shortcuts, registry key, all-users settings).
class IProgFunctions {
public:
    virtual ~IProgFunctions() = default;

    // Copies the stored files into the program and report folders of the settings; errors of
    // single files come back in the result.
    virtual TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &AEvent) = 0;
    virtual void ExecuteWithoutUI(const TAutoUpdateSet &ASet) = 0;
    // Desktop shortcuts of the product's files, the registry key of the SQL Server version and
    // the all-users settings file.
    virtual void CheckLocalSetup() = 0;
};

using IProgFunctionsPtr = std::shared_ptr<IProgFunctions>;
