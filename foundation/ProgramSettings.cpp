/*
 * Maps each program-settings member to a key and a default in section ProgramSettings, and reads
 * or writes it through the base settings store. ProgramPath defaults to the product folder under
 * the program-files folder, and ReportPath to a Reports folder under the product folder in program
 * data. Members with no key return before the file is opened.
 */
#include "foundation/ProgramSettings.h"

#include "foundation/ShellUtils.h"

namespace {

const char *const SSection = "ProgramSettings";
const char *const SProductFolder = "Kestrova/DUX/";
const char *const SReports = "Reports";

// The key of a member; empty for the members that have none.
QString KeyOf(TProgramSettingsType AType)
{
    switch (AType) {
    case TProgramSettingsType::ProgramPath: return QStringLiteral("ProgramPath");
    case TProgramSettingsType::ReportPath: return QStringLiteral("ReportPath");
    case TProgramSettingsType::InRDSEnviroment:
    case TProgramSettingsType::ToothTheme: break;
    }
    return QString();
}

QString DefaultOf(TProgramSettingsType AType)
{
    switch (AType) {
    case TProgramSettingsType::ProgramPath:
        // The join is plain concatenation with no delimiter added between the known-folder path
        // and the product folder.
        return TShellUtilObj::GetProgramPath() + QLatin1String(SProductFolder);
    case TProgramSettingsType::ReportPath:
        return TShellUtilObj::GetProgramDataPath() + QLatin1String(SProductFolder) +
               QLatin1String(SReports);
    case TProgramSettingsType::InRDSEnviroment:
    case TProgramSettingsType::ToothTheme: break;
    }
    return QString();
}

}  // namespace

TProgramSettings::TProgramSettings(const QString &AProgramName) : TBaseSettings(AProgramName) {}

QString TProgramSettings::GetEmptyText() { return QString(); }

QVariant TProgramSettings::GetProgramSettingsValue(TProgramSettingsType AType)
{
    const QString key = KeyOf(AType);
    // No key means no setting to look up, so these members answer an empty text wrapped in a
    // QVariant and the store is never opened.
    if (key.isEmpty())
        return QVariant(QString());
    // The computed folder comes back both when the file is missing and, trimmed, when the file
    // lacks the key.
    return QVariant(GetValue(QString::fromUtf8(SSection), key, DefaultOf(AType)));
}

QString TProgramSettings::GetSettingsPath() { return SettingsPath(); }

void TProgramSettings::SetProgramSettingsValue(TProgramSettingsType AType, const QVariant &Value)
{
    const QString key = KeyOf(AType);
    // Keyless members are dropped without notice; SetValue raises when the store cannot be opened
    // for writing.
    if (!key.isEmpty())
        SetValue(QString::fromUtf8(SSection), key, Value.toString());
}
