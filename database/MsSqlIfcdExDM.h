#pragma once

#include "database/MsSqlDbSettingsExIfc.h"
#include "database/MsSqlExDmIfc.h"
#include "database/MsSqlIfcdDM.h"

// The main connection module with the common database, a listener on connect and one on
// disconnect, and switching the session's current database.
class TMsSqlDatabaseExDM : public TMsSqlDatabaseDM, public IMsSqlExDmInterface {
public:
    // Always raises: a module cannot work without its settings.
    TMsSqlDatabaseExDM();
    TMsSqlDatabaseExDM(const IMsSqlDbSettingsExPtr &ASettingsProvider, TDefaultLoginType ADefaultLoginType,
                       const TConnectionFactory &AFactory = {});

    bool HasDbSettingsDefined() override;
    void RefreshInifileSettings() override;

    QString GetSettingsCommonDatabaseName() override;
    void SetAfterConnectListener(TProc AAfterConnectProc) override;
    void SetAfterDisconnectListener(TProc AAfterDisconnectProc) override;
    void UseDatabase(const QString &ADatabaseName) override;

protected:
    void ConnectionAfterConnect() override;
    void ConnectionAfterDisconnect() override;
    // Run between the module's own work and the listener; the admin module broadcasts here.
    virtual void NotifyConnected() {}
    virtual void NotifyDisconnected() {}

private:
    IMsSqlDbSettingsExPtr FSettingsProvider;
    TProc FAfterConnect;
    TProc FAfterDisconnect;
};
