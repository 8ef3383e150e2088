#pragma once

#include "foundation/BaseSettings.h"
#include "foundation/ProgramSettingsIfc.h"

// The folders of the Dux program files and reports, in section "ProgramSettings" of the store.
// InRDSEnviroment and ToothTheme have no key: they read as an empty text and are not written.
class TProgramSettings : public TBaseSettings, public IProgramSettings {
public:
    explicit TProgramSettings(const QString &AProgramName);

    QString GetEmptyText() override;
    QVariant GetProgramSettingsValue(TProgramSettingsType AType) override;
    QString GetSettingsPath() override;
    void SetProgramSettingsValue(TProgramSettingsType AType, const QVariant &Value) override;
};
