#pragma once

#include <QString>
#include <QStringList>

// The settings store: single values, whole sections and lists in the program's settings file.
class IBaseSettings {
public:
    virtual ~IBaseSettings() = default;

    // The section's values as "key=value" lines; empty when the file or section is missing.
    virtual QStringList GetSettingsFromSection(const QString &ASectionName) = 0;
    // The value trimmed of blanks and control characters; ADefault (trimmed) when the key is
    // missing, ADefault unchanged when the file is missing.
    virtual QString GetValue(const QString &ASection, const QString &AKey,
                             const QString &ADefault) = 0;
    virtual QString ProgramPath() = 0;
    virtual QString SettingsPath() = 0;
    virtual void SetValue(const QString &ASection, const QString &AKey, const QString &AValue) = 0;
    virtual bool ValueExists(const QString &ASection, const QString &AKey) = 0;
    // Replaces the section by the list, one key per item: "0", "1", ...
    virtual void WriteStringsToSection(const QString &ASection, const QStringList &AStrings) = 0;
    virtual bool IsRunningOnRDS() = 0;
};
