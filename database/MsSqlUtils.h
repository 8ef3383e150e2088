#pragma once

#include "database/FireDacUtils.h"
#include "database/MsSqlDbSettingsExIfc.h"
#include "database/MsSqlExDmIfc.h"
#include "database/MsSqlUtilsIfc.h"

// The server utilities over the database module's main connection and the database settings.
// Short-lived connections (the database check on "master") come from AFactory, an ODBC
// connection when none is given. Main thread only: CanOpenDatabase closes the shared main
// connection.
class TMsSqlUtils : public virtual IMsSqlUtilsData {
public:
    TMsSqlUtils(IMsSqlDmInterfacePtr ADataIfc, IMsSqlDbSettingsPtr AReg,
                TConnectionFactory AFactory = {});

    bool CanOpenDatabase(const QString &AServerName, const QString &ADatabaseName) override;
    bool DatabaseHasTables() override;
    void FillDatabaseList(const QString &AServer, QStringList &AList) override;
    QString GetConnectedComputersInfoForProgram(const QString &AProgramName) override;
    QStringList GetInfoStringsFromSettings() override;
    QString GetServerTCPConnectionInformation() override;
    void StoreSettings(const QString &AServerName, const QString &ADatabaseName) override;
    QString GetSettingsServerName() override;
    QString GetSettingsDatabaseName() override;

    static const char *const STempConnDefName;

protected:
    bool DatabaseExists(const QString &ADatabaseName);
    vimo::DbConnection &MainConnection();

    IMsSqlDmInterfacePtr FDataIfc;
    IMsSqlDbSettingsPtr FSettings;
    TConnectionFactory FFactory;
};

class TMsSqlUtilsEx : public TMsSqlUtils, public IMsSqlUtilsDataEx {
public:
    TMsSqlUtilsEx(IMsSqlExDmInterfacePtr ADataIfc, IMsSqlDbSettingsExPtr AReg,
                  TConnectionFactory AFactory = {});

    void StoreCommonSettings(const QString &AServerName) override;
    void FillUserDatabaseList(QStringList &AList) override;

private:
    IMsSqlExDmInterfacePtr FDataIfcEx;
    IMsSqlDbSettingsExPtr FSettingsEx;
};
