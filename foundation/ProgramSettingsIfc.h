#pragma once

#include <QString>
#include <QVariant>

enum class TProgramSettingsType { ProgramPath = 0, ReportPath = 1, InRDSEnviroment = 2, ToothTheme = 3 };

// The folders of the program files and the reports, kept in section "ProgramSettings".
class IProgramSettings {
public:
    virtual ~IProgramSettings() = default;

    virtual QString GetEmptyText() = 0;
    virtual QVariant GetProgramSettingsValue(TProgramSettingsType AType) = 0;
    virtual QString GetSettingsPath() = 0;
    virtual void SetProgramSettingsValue(TProgramSettingsType AType, const QVariant &Value) = 0;
};
