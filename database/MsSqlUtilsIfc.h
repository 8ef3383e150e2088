#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Questions about the SQL Server that the settings name, and storing the server choice.
// Server errors are not caught: they reach the caller as the layer raised them.
class IMsSqlUtilsData {
public:
    virtual ~IMsSqlUtilsData() = default;

    // Closes the main connection, tries it on that server and database, and closes it again
    // (leaving the tried values in its parameters). An empty database name gives false
    // without a connection attempt; a failing open raises.
    virtual bool CanOpenDatabase(const QString &AServerName, const QString &ADatabaseName) = 0;
    // The settings' database exists and holds user tables.
    virtual bool DatabaseHasTables() = 0;
    // The databases of a server, read with the operating-system login.
    virtual void FillDatabaseList(const QString &AServer, QStringList &AList) = 0;
    // "Dator: %s, Användare: %s" per distinct computer and login connected with that program
    // (compared ignoring case), lines separated by a lone carriage return.
    virtual QString GetConnectedComputersInfoForProgram(const QString &AProgramName) = 0;
    // Section "Database" as "key=value" lines, a non-empty password shown as "xxxxx".
    virtual QStringList GetInfoStringsFromSettings() = 0;
    // "address:port" the server listens on, or "-" when it is reached without a network.
    virtual QString GetServerTCPConnectionInformation() = 0;
    virtual void StoreSettings(const QString &AServerName, const QString &ADatabaseName) = 0;
    virtual QString GetSettingsServerName() = 0;
    virtual QString GetSettingsDatabaseName() = 0;
};

class IMsSqlUtilsDataEx : public virtual IMsSqlUtilsData {
public:
    // Writes only the server name into the settings.
    virtual void StoreCommonSettings(const QString &AServerName) = 0;
    // Appends the server's user databases, leaving out the common and the files database.
    virtual void FillUserDatabaseList(QStringList &AList) = 0;
};

using IMsSqlUtilsDataPtr = std::shared_ptr<IMsSqlUtilsData>;
using IMsSqlUtilsDataExPtr = std::shared_ptr<IMsSqlUtilsDataEx>;
