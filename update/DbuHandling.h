#pragma once

#include "database/LabControllerIfc.h"
#include "database/MsSqlDbSettingsExIfc.h"
#include "database/MsSqlExDmIfc.h"
#include "foundation/VimoErrorListing.h"
#include "update/DbuHandlingIfc.h"
#include "update/MsSqlScriptRunnerIfc.h"
#include "update/ScriptHandlingIfc.h"

#include "platform/odbc/DbTypes.h"

#include <QString>

#include <memory>

// The upgrade engine. An upgrade first fetches its scripts and steps from the script packages
// (a missing or damaged one stops it before anything changes), then puts the lab database in
// single-user mode, drops its
// procedures, triggers and views, runs every numbered step that table dbu does not list (each in
// a transaction of its own, recorded in dbu), returns the database to multi-user mode and
// re-creates what it dropped. The last two happen on every way out once the database is locked.
class TDbuHandler : public IDbuHandlingEx {
public:
    TDbuHandler(const IMsSqlExDmInterfacePtr &ADataDm, const IMsSqlDbSettingsExPtr &ASettings,
                const IMsSqlScriptRunnerPtr &AScriptRunner, const IScriptHandlingPtr &AScriptHandler,
                const ILabControllerPtr &ALabController);

    void CheckKliniker(const QStringList &AKlinNrLista) override;
    int ExecuteDbu(const TDisplayProc &ADisplaying) override;
    QString ExecuteMessagingCheck() override;
    void ExecuteUserCheck() override;
    bool GetDbLocked() override { return FDbLocked; }
    QString GetErrorString() override;
    QString GetSpool() override;
    bool HasFilesInFilesDb() override;
    void RunCreateFilesDbScript() override;
    bool CommonDbExists() override;
    void RunCreateCommonDbScript() override;
    int GetDbuCounter() override { return FDbuCounter; }

    // The statements, with the database name quoted as an identifier.
    static QString SingleUserSql(const QString &ADbName);
    static QString MultiUserSql(const QString &ADbName);

    // Script kinds (file numbers of the script packages).
    static constexpr int ScriptCreate = 10;
    static constexpr int ScriptDrop = 11;
    static constexpr int ScriptBaseData = 13;
    static constexpr int ScriptCreateUsers = 17;
    static constexpr int ScriptAddUsersToDuxDb = 18;

private:
    vimo::DbConnection &Connection();
    void ClearLogs();
    void Display(const QString &AText);
    QString GetCurrentDbName();
    void SetDatabaseUserMode(bool ASingleUser);
    void SetDatabaseSingleUserByName(const QString &ADbName);
    void SetDatabaseMultiUserByName(const QString &ADbName);
    void RunLockChecked(const QString &ASql);
    void FetchDbuScripts();
    void RunDbScript(const QString &AScript);
    void RunDbUpdates();
    void ApplyDbuRow(int ANr, const QString &ASqlText);
    void ExecuteDbuStep(const QString &ASqlText);
    void InsertDbuRow();
    bool DbuTableHas(int ANr) const;
    void FinishDbu(bool ADropHasRun);
    void AddUsersToEachLabDb(const QString &AScript);
    // How the name rule tells the lab whose database this is; empty when no lab has it.
    QString LabWhereOfDatabase(const QString &ADbName);
    // Raises the runner's error text when it is not empty.
    void CheckRunnerErrors();

    IMsSqlExDmInterfacePtr FDataDm;
    bool FDbLocked = false;
    int FDbuCounter = 0;
    vimo::DbResultSet FDbuTable;
    TDisplayProc FDisplayProcedure;
    std::shared_ptr<IVimoErrorListing> FErrorHandler;
    int FRunningDbuNr = 0;
    IScriptHandlingPtr FScriptHandler;
    IMsSqlScriptRunnerPtr FScriptRunner;
    IMsSqlDbSettingsExPtr FSettings;
    ILabControllerPtr FLabController;
    QString FCurrentDbName;
    // The packages of the current upgrade, fetched before anything changes.
    QString FDropScript;
    QString FCreateScript;
    TDbuSteps FDbuSteps;
};
