/*
 * Joins the file storage of TBaseSettings with the IMsSqlDbSettingsEx interface and takes over the
 * base class's constructors. Getters go through Read, database names through ReadDatabaseName,
 * setters through Write, all in section SSection. The default login type is the only state the
 * object keeps itself.
 */
#pragma once

#include "database/MsSqlDbSettingsExIfc.h"
#include "foundation/BaseSettings.h"

// The database settings of the Dux programs, in section "Database" of the settings file.
// A default applies only when a key is missing; a key with an empty value reads as empty.
class TMsSqlDbSettingsDUX : public TBaseSettings, public IMsSqlDbSettingsEx {
public:
    using TBaseSettings::TBaseSettings;

    // The section every key of this class is read from and written to.
    static const QString SSection;

    QString GetDatabaseName() override;
    QStringList GetDbSettings() override;
    QString GetDbSettingValue(const QString &AKey) override;
    // Answers the in-memory value; nothing is read from the file.
    TDefaultLoginType GetDefaultLoginType() override { return FDefaultLoginType; }
    QString GetFilesDatabaseName() override;
    QString GetOsAuthent() override;
    QString GetOsAuthentAdmin() override;
    bool IsOsAuthent() override;
    QString GetPassword() override;
    QString GetAdminPassword() override;
    QString GetServerName() override;
    QString GetUserName() override;
    QString GetAdminUserName() override;
    void SetDatabaseName(const QString &AValue) override;
    void SetDbSettingValue(const QString &AKey, const QString &AValue) override;
    void SetDefaultLoginType(TDefaultLoginType AValue) override { FDefaultLoginType = AValue; }
    void SetFilesDatabaseName(const QString &AValue) override;
    void SetOsAuthent(bool AValue) override;
    void SetServerName(const QString &AValue) override;
    void UpdateDbSettings(const QStringList &ASettings) override;

    QString GetCommonDatabaseName() override;
    void SetCommonDatabaseName(const QString &AValue) override;

private:
    QString Read(const QString &AKey, const QString &ADefault = QString());
    QString ReadDatabaseName(const QString &AKey, const QString &ADefault, int AMaxLength);
    void Write(const QString &AKey, const QString &AValue);

    // Stays Unknown until SetDefaultLoginType is called, and is lost with the object.
    TDefaultLoginType FDefaultLoginType = TDefaultLoginType::Unknown;
};
