#pragma once

#include "foundation/ProgramSettingsIfc.h"
#include "foundation/SettingsIfc.h"
#include "shell/ProgramExekveringIfc.h"

#include <memory>

// The local copy and the local set-up behind "Uppdatera lokal version". Main thread only.
class TProgFunctions : public IProgFunctions {
public:
    TProgFunctions(std::shared_ptr<IProgramSettings> AProgramSettings,
                   std::shared_ptr<IBaseSettings> ABaseSettings,
                   std::shared_ptr<ILocalFileDM> AFileTransfer);

    TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &AEvent) override;
    void ExecuteWithoutUI(const TAutoUpdateSet &ASet) override;
    void CheckLocalSetup() override;

    // The shortcut's name for a product file, by its extension: help, manual or the program;
    // empty for other files (the shortcut is then named after the file).
    static QString GetShortcutName(const QString &AFileName);

private:
    void CreateProgramShortcuts();
    void CopyRegistryKey();
    void CopyAllUsersSettings();
    QString ProgramPath() const;

    std::shared_ptr<ILocalFileDM> FFileTransfer;
    std::shared_ptr<IProgramSettings> FProgSettings;
    std::shared_ptr<IBaseSettings> FDuxIniSettings;
};
