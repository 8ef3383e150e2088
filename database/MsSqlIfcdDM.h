#pragma once

#include "database/FireDacUtils.h"
#include "database/InterfacedDM.h"
#include "database/MsSqlDbSettingsIfc.h"
#include "database/MsSqlDmIfc.h"

#include "platform/odbc/SqlServerDiscovery.h"

#include <memory>

// The module of the main database connection. It builds the named definition
// VIMOQELDBSETTINGS from the database settings, chooses the login at each login step, turns
// rejected logins into the tool's own errors and keeps FILESDBSETTINGS (the files database)
// in step with the main definition after every connect.
//
// The connection may be used from any one thread at a time (the upgrade run works on it from
// a pool thread); the module holds no thread-bound object.
class TMsSqlDatabaseDM : public TdmInterfacedBase, public virtual IMsSqlDmInterface {
public:
    static const QString SMainDefName;   // "VIMOQELDBSETTINGS"
    static const QString SFilesDefName;  // "FILESDBSETTINGS"
    static const QString SDriverId;      // "ODBC13MSSQLDRIVER"

    // Always raises: a module cannot work without its settings.
    TMsSqlDatabaseDM();
    // AFactory makes the one connection of the module; empty means ODBC with the configured
    // SQL Server driver.
    TMsSqlDatabaseDM(const IMsSqlDbSettingsPtr &ASettingsProvider, TDefaultLoginType ADefaultLoginType,
                     const TConnectionFactory &AFactory = {});
    ~TMsSqlDatabaseDM() override;

    vimo::DbConnectionPtr Connect() override;
    void Disconnect() override;
    void FillServersList(QStringList &AList) override;
    vimo::DbConnectionPtr GetConnection() override { return FConnection; }
    TConnectionInfo GetConnectionInfo() override;
    QString GetDatabaseName() override;
    QString GetConnectionDefName() override { return SMainDefName; }
    IMsSqlLoginDataPtr GetLoginData() override { return FLoginData; }
    QString GetServerName() override;
    QString GetSettingsDatabaseName() override;
    QString GetSettingsFileDatabaseName() override;
    QString GetSettingsServerName() override;
    bool HasDbSettingsDefined() override;
    bool IsConnected() override;
    vimo::DbConnectionPtr Reconnect() override;
    void RefreshInifileSettings() override;
    void ReLogin(const IMsSqlLoginDataPtr &ALoginData) override;
    void SetDatabaseName(const QString &AValue) override;
    void SetLoginData(const IMsSqlLoginDataPtr &AValue) override { FLoginData = AValue; }
    void SetServerName(const QString &AName) override;

    // The network search behind FillServersList; tests point it at a responder on loopback.
    vimo::SqlServerDiscovery &ServerDiscovery() { return *FServerDiscovery; }

protected:
    // Connection events, run on the thread that opens or closes the connection.
    virtual void ConnectionAfterConnect();
    virtual void ConnectionAfterDisconnect() {}
    void ConnectionLogin();
    void ConnectionError(const vimo::OdbcError &AError);

    vimo::ConnectionDefPtr MainDef();
    QString MainDefValue(const QString &AName);

private:
    void BuildMainDefinition();
    void ApplyLogin(IMsSqlLoginData &ALoginData);
    void RebuildFilesDefinition();
    void InstallConnectionHandlers();

    vimo::DbConnectionPtr FConnection;
    IMsSqlLoginDataPtr FDefaultLoginData;
    IMsSqlLoginDataPtr FLoginData;
    bool FLoginFailed = false;
    IMsSqlDbSettingsPtr FSettingsProvider;
    std::unique_ptr<vimo::SqlServerDiscovery> FServerDiscovery;
    bool FServerListDelivered = false;
};
