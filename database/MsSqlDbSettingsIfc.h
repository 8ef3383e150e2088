#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Which stored login a connection uses.
enum class TDefaultLoginType { Unknown = 0, User = 1, Admin = 2, OsAuthentication = 3 };

// Everything needed to reach SQL Server: server, database names and the two stored logins
// (user and admin), kept in section "Database" of the settings file. Every read opens the
// file afresh, so a value written anywhere is seen at once everywhere.
class IMsSqlDbSettings {
public:
    virtual ~IMsSqlDbSettings() = default;

    // Always empty: the connection's database is chosen by the caller, not stored.
    virtual QString GetDatabaseName() = 0;
    // Every value of the section as "key=value" lines (empty when file or section is missing).
    virtual QStringList GetDbSettings() = 0;
    virtual QString GetDbSettingValue(const QString &AKey) = 0;
    virtual TDefaultLoginType GetDefaultLoginType() = 0;
    virtual QString GetFilesDatabaseName() = 0;
    virtual QString GetOsAuthent() = 0;
    virtual QString GetOsAuthentAdmin() = 0;
    virtual bool IsOsAuthent() = 0;
    virtual QString GetPassword() = 0;
    virtual QString GetAdminPassword() = 0;
    virtual QString GetServerName() = 0;
    virtual QString GetUserName() = 0;
    virtual QString GetAdminUserName() = 0;
    virtual void SetDatabaseName(const QString &AValue) = 0;
    virtual void SetDbSettingValue(const QString &AKey, const QString &AValue) = 0;
    virtual void SetDefaultLoginType(TDefaultLoginType AValue) = 0;
    virtual void SetFilesDatabaseName(const QString &AValue) = 0;
    virtual void SetOsAuthent(bool AValue) = 0;
    virtual void SetServerName(const QString &AValue) = 0;
    // Called by the connection modules with their definition's parameters once the login is in.
    virtual void UpdateDbSettings(const QStringList &ASettings) = 0;
};

using IMsSqlDbSettingsPtr = std::shared_ptr<IMsSqlDbSettings>;
