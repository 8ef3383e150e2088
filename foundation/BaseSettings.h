#pragma once

#include "foundation/SettingsIfc.h"

#include <QString>

#include <memory>

// The naming rule of the settings files: <program data>/Kestrova/<program>/Settings/.
class TSettingsFileName {
public:
    TSettingsFileName() = delete;

    static QString GetProgramDataPath();
    static QString GetProgramDirectory(const QString &AProgramName);
    // These create the folder; they answer an empty text when there is no program-data folder.
    static QString GetSettingsDirectory(const QString &AProgramName);
    static QString GetSettingsDirectory(const QString &ASettingsPath, const QString &AProgramName);
    static QString GetSettingsFileName(const QString &AProgramName, const QString &AFileName);
    static QString GetSettingsFileName(const QString &ASettingsPath, const QString &AProgramName,
                                       const QString &AFileName);
};

// The settings store over one ini file per program name ("Dux" gives DuxSettings.ini).
// The file is opened afresh for every call and closed before returning, so two stores on the
// same program name see each other's writes at once. A write reads, changes and replaces the
// file under an exclusive lock on a lock file beside it, so concurrent writers (other threads
// or processes) lose none of each other's values; readers never see a half-written file.
// One instance must not be used by two threads at once.
class TBaseSettings : public IBaseSettings {
public:
    explicit TBaseSettings(const QString &AProgramName);
    TBaseSettings(const QString &AProgramName, const QString &AIniFilePath);
    ~TBaseSettings() override;

    // Makes the ini object for one operation. For reading only when the file exists (the
    // answer says whether it does); for writing it takes the lock and answers whether the
    // store can be written at all.
    bool Open(bool AWriting);
    void Close();

    QStringList GetSettingsFromSection(const QString &ASectionName) override;
    QString GetValue(const QString &ASection, const QString &AKey,
                     const QString &ADefault) override;
    QString ProgramPath() override;
    QString SettingsPath() override;
    void SetValue(const QString &ASection, const QString &AKey, const QString &AValue) override;
    bool ValueExists(const QString &ASection, const QString &AKey) override;
    void WriteStringsToSection(const QString &ASection, const QStringList &AStrings) override;
    bool IsRunningOnRDS() override;

    // The full name of the settings file.
    QString SettingsFileName();

private:
    struct TIniFile;
    class TOpenGuard;

    QString SettingsFolder();
    void Save();
    [[noreturn]] static void RaiseNotWritten();

    std::unique_ptr<TIniFile> FIniFile;
    QString FIniFilePath;
    QString FProgramName;
    QString FFileNamePrefix;
    QString FSettingsFileName;
};
