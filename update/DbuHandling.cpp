#include "update/DbuHandling.h"

#include "database/DatabaseNameRule.h"
#include "foundation/VimoArgumentCheck.h"
#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoUtilObj.h"
#include "foundation/VimoWaitCursor.h"
#include "platform/core/DatabaseChange.h"
#include "platform/core/Format.h"
#include "platform/odbc/SqlText.h"
#include "platform/sqlscript/SqlScriptArguments.h"
#include "shellifc/FileTransferIfc.h"

namespace {

const QString CurrentDbNameSql = QStringLiteral("SELECT DB_NAME() AS CurrentDbName");
const QString DbuTableSql = QStringLiteral("select * from dbu");
const QString InsertDbuSql = QStringLiteral("insert into dbu(nr, datum) values(%d, CONVERT(DATE, SYSDATETIME()))");
const QString CommonDbExistsSql = QStringLiteral(
    "IF DB_ID(:DbName) IS NOT NULL   SELECT CAST('TRUE' AS BIT) AS DbExists ELSE   SELECT CAST('FALSE' AS BIT) AS DbExists");

const QString CaptionLock = QStringLiteral("databaslåsning");
const QString CaptionUnlock = QStringLiteral("databasupplåsning");
const QString LockedMessage =
    QStringLiteral("Databasen är låst av annan användare. Uppdateringen kan inte köras.\rStäng alla andra användare!");
constexpr int ErrDatabaseInUse = 5070;

QString MessageOf(const std::exception &AError)
{
    if (const auto *own = dynamic_cast<const vimo::Exception *>(&AError))
        return own->Message();
    return QString::fromUtf8(AError.what());
}

// The database names of the settings, looked at again before a script takes them as "&1".
QString CheckedCommonDbName(IMsSqlDbSettingsEx &ASettings)
{
    const QString name = ASettings.GetCommonDatabaseName();
    CheckDatabaseName(name, MaxCreatedDatabaseNameLength, DatabaseSettingWhere(QStringLiteral("CommonDatabase")));
    return name;
}

QString CheckedFilesDbName(IMsSqlDbSettingsEx &ASettings)
{
    const QString name = ASettings.GetFilesDatabaseName();
    CheckDatabaseName(name, MaxFilesDatabaseNameLength, DatabaseSettingWhere(QStringLiteral("FilesDatabase")));
    return name;
}

// A maker's script takes the names as "&1", "&2", ...: each is looked at against every place
// where the script puts it, before anything runs, and a name that cannot stand there is refused
// as the name rule refuses names, telling where it comes from (AWheres, by argument).
void CheckScriptTakesNames(IMsSqlScriptRunner &ARunner, const QString &AScript, const QStringList &ANames,
                           const QStringList &AWheres)
{
    try {
        ARunner.CheckArguments(AScript, ANames);
    } catch (const vimo::SqlArgumentError &e) {
        RaiseDatabaseNamePlaceFault(e, AWheres.value(e.number() - 1));
    }
}

}  // namespace

TDbuHandler::TDbuHandler(const IMsSqlExDmInterfacePtr &ADataDm, const IMsSqlDbSettingsExPtr &ASettings,
                         const IMsSqlScriptRunnerPtr &AScriptRunner, const IScriptHandlingPtr &AScriptHandler,
                         const ILabControllerPtr &ALabController)
{
    CheckArgumentNotNil(ADataDm, QStringLiteral("Datamodul"));
    CheckArgumentNotNil(AScriptRunner, QStringLiteral("Scriptrunner"));
    CheckArgumentNotNil(AScriptHandler, QStringLiteral("Scripthanterare"));
    CheckArgumentNotNil(ASettings, QStringLiteral("settings"));
    CheckArgumentNotNil(ALabController, QStringLiteral("ALabController"));
    FDataDm = ADataDm;
    FSettings = ASettings;
    FScriptRunner = AScriptRunner;
    FScriptHandler = AScriptHandler;
    FLabController = ALabController;
    FErrorHandler = std::make_shared<TVimoErrorListing>();
}

// --- common steps -----------------------------------------------------------------------------

vimo::DbConnection &TDbuHandler::Connection()
{
    return *FDataDm->GetConnection();
}

void TDbuHandler::ClearLogs()
{
    FScriptRunner->ClearLoggings();
    FErrorHandler->Clear();
}

void TDbuHandler::Display(const QString &AText)
{
    if (FDisplayProcedure)
        FDisplayProcedure(AText);
}

QString TDbuHandler::GetCurrentDbName()
{
    const vimo::DbResult result = Connection().execute(CurrentDbNameSql);
    if (result.first().isEmpty())
        return QString();
    return result.first().value(0, QStringLiteral("CurrentDbName")).toString();
}

void TDbuHandler::CheckRunnerErrors()
{
    const QString errors = FScriptRunner->GetScriptErrorString();
    if (!errors.isEmpty())
        throw EMsSqlScriptErrors(errors, FScriptRunner->GetScriptErrorNumbers());
}

QString TDbuHandler::GetErrorString()
{
    const QString own = FErrorHandler->GetErrorMessage();
    const QString runner = FScriptRunner->GetScriptErrorString();
    if (own.isEmpty())
        return runner;
    if (runner.isEmpty())
        return own;
    return own + QLatin1Char('\r') + runner;
}

QString TDbuHandler::GetSpool()
{
    return FScriptRunner->GetSpool();
}

QString TDbuHandler::ExecuteMessagingCheck()
{
    throw vimo::Exception(QStringLiteral("Not implemented"));
}

// --- single- and multi-user mode --------------------------------------------------------------

QString TDbuHandler::SingleUserSql(const QString &ADbName)
{
    return vimo::Format(QStringLiteral("ALTER DATABASE %s SET SINGLE_USER WITH ROLLBACK IMMEDIATE"),
                        vimo::quoteName(ADbName));
}

QString TDbuHandler::MultiUserSql(const QString &ADbName)
{
    return vimo::Format(QStringLiteral("USE [master] \rSET DEADLOCK_PRIORITY HIGH \rALTER DATABASE %0:s SET MULTI_USER "
                                       "\rSET DEADLOCK_PRIORITY NORMAL;\rUSE %0:s"),
                        vimo::quoteName(ADbName));
}

void TDbuHandler::SetDatabaseSingleUserByName(const QString &ADbName)
{
    const vimo::DatabaseChange changing;
    Connection().execute(SingleUserSql(ADbName));
}

void TDbuHandler::SetDatabaseMultiUserByName(const QString &ADbName)
{
    const vimo::DatabaseChange changing;
    RunLockChecked(MultiUserSql(ADbName));
}

void TDbuHandler::RunLockChecked(const QString &ASql)
{
    try {
        Connection().execute(ASql);
    } catch (const vimo::OdbcError &error) {
        if (error.hasNativeError(ErrDatabaseInUse)) {
            FDbLocked = true;
            FErrorHandler->AddError(CaptionLock, LockedMessage);
        } else {
            FErrorHandler->AddError(CaptionLock, error.Message());
        }
        throw;
    } catch (const std::exception &error) {
        FErrorHandler->AddError(CaptionLock, MessageOf(error));
        throw;
    }
}

void TDbuHandler::SetDatabaseUserMode(bool ASingleUser)
{
    try {
        if (ASingleUser)
            SetDatabaseSingleUserByName(FCurrentDbName);
        else
            SetDatabaseMultiUserByName(FCurrentDbName);
    } catch (const std::exception &error) {
        FErrorHandler->AddError(CaptionUnlock, MessageOf(error));
        throw;
    }
}

// --- the upgrade ------------------------------------------------------------------------------

int TDbuHandler::ExecuteDbu(const TDisplayProc &ADisplaying)
{
    // Counted afresh, so that an upgrade that fails before its first step tells 0, not the
    // count of the database before it.
    FDbuCounter = 0;
    // Emptied first, so that an upgrade that cannot even ask for its database's name shows no
    // earlier upgrade's errors as its own.
    ClearLogs();
    FCurrentDbName = GetCurrentDbName();
    FDisplayProcedure = ADisplaying;
    try {
        FetchDbuScripts();
    } catch (...) {
        FCurrentDbName.clear();
        throw;
    }
    // From the lock on, until the database is unlocked and its procedures are back.
    const vimo::DatabaseChange changing;
    try {
        SetDatabaseUserMode(true);
    } catch (...) {
        FinishDbu(false);
        throw;
    }
    bool dropHasRun = false;
    std::exception_ptr failure;
    try {
        FDbLocked = false;
        Display(QStringLiteral("Startar databas-uppdateringen"));
        FDbuTable = Connection().execute(DbuTableSql).first();
        FScriptRunner->SetErrorCaption(QStringLiteral("borttagning av procedurer, triggrar och vyer"));
        RunDbScript(FDropScript);
        dropHasRun = true;
        RunDbUpdates();
    } catch (...) {
        failure = std::current_exception();
    }
    // Unlocking and re-creating run on every way out; the first failure is the one reported.
    try {
        SetDatabaseUserMode(false);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        FinishDbu(dropHasRun);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    return FDbuCounter;
}

// Everything the upgrade needs from the script packages is fetched before the database is
// locked and its procedures are dropped: a package that is missing or cannot be deciphered
// then stops this lab's upgrade while its database is still as it was.
void TDbuHandler::FetchDbuScripts()
{
    FDropScript = FScriptHandler->GetScriptOfType(ScriptDrop);
    FCreateScript = FScriptHandler->GetScriptOfType(ScriptCreate);
    FDbuSteps = FScriptHandler->GetDbuClientDatasetData();
    if (FCurrentDbName.isEmpty())
        RaiseInfoInstr(QStringLiteral("Databasfel"), QStringLiteral("Hittar ingen information om databas"));
    // The drop and create scripts take the name as "&1"; it is looked at before the database
    // is locked.
    CheckDatabaseName(FCurrentDbName, MaxDatabaseNameLength, QString());
    CheckScriptTakesNames(*FScriptRunner, FDropScript, {FCurrentDbName}, {});
    CheckScriptTakesNames(*FScriptRunner, FCreateScript, {FCurrentDbName}, {});
}

void TDbuHandler::FinishDbu(bool ADropHasRun)
{
    Display(QStringLiteral("Återställer databasen"));
    FDbuTable = vimo::DbResultSet();
    try {
        if (ADropHasRun) {
            FScriptRunner->SetErrorCaption(QStringLiteral("återställning av procedurer, triggrar och vyer"));
            RunDbScript(FCreateScript);
        }
    } catch (...) {
        FCurrentDbName.clear();
        throw;
    }
    FCurrentDbName.clear();
}

void TDbuHandler::RunDbScript(const QString &AScript)
{
    FScriptRunner->ExecuteFromString(AScript, QStringList{FCurrentDbName});
}

void TDbuHandler::RunDbUpdates()
{
    FDbuCounter = 0;
    for (const TDbuStep &step : FDbuSteps)
        ApplyDbuRow(step.nr, step.SqlText);
}

bool TDbuHandler::DbuTableHas(int ANr) const
{
    // A dbu table without its step column must stop the upgrade: answering "not applied"
    // would run every step again on a database that already has them.
    const int column = FDbuTable.columnIndex(QStringLiteral("Nr"));
    if (column < 0)
        throw vimo::Exception(QStringLiteral("Field 'Nr' not found"));
    for (const QVariantList &row : FDbuTable.rows)
        if (!row.value(column).isNull() && row.value(column).toInt() == ANr)
            return true;
    return false;
}

void TDbuHandler::ApplyDbuRow(int ANr, const QString &ASqlText)
{
    FRunningDbuNr = ANr;
    if (DbuTableHas(FRunningDbuNr))
        return;
    Display(vimo::Format(QStringLiteral("Uppdatering nr %d"), FRunningDbuNr));
    ExecuteDbuStep(ASqlText);
    ++FDbuCounter;
}

void TDbuHandler::ExecuteDbuStep(const QString &ASqlText)
{
    vimo::DbConnection &connection = Connection();
    connection.beginTransaction();
    try {
        FScriptRunner->SetErrorCaption(vimo::Format(QStringLiteral("uppdatering nr %d"), FRunningDbuNr));
        const int errorsBefore = FScriptRunner->GetScriptErrorString().size();
        FScriptRunner->ExecuteFromString(ASqlText, QStringList());
        const QString errors = FScriptRunner->GetScriptErrorString();
        if (errors.size() != errorsBefore)
            throw vimo::Exception(errors);
        InsertDbuRow();
        connection.commit();
    } catch (...) {
        if (connection.inTransaction()) {
            try {
                connection.rollback();
            } catch (const std::exception &) {
                // The step's own error says more than a failed rollback on a lost link.
            }
        }
        throw;
    }
}

void TDbuHandler::InsertDbuRow()
{
    Connection().execute(vimo::Format(InsertDbuSql, FRunningDbuNr));
}

// --- maintenance jobs -------------------------------------------------------------------------

void TDbuHandler::CheckKliniker(const QStringList &AKlinNrLista)
{
    const vimo::DatabaseChange changing;
    const QString script = FScriptHandler->GetScriptOfType(ScriptBaseData);
    for (const QString &database : AKlinNrLista) {
        const QString where = LabWhereOfDatabase(database);
        CheckDatabaseName(database, MaxDatabaseNameLength, where);
        CheckScriptTakesNames(*FScriptRunner, script, {database}, {where});
    }
    for (const QString &database : AKlinNrLista) {
        ClearLogs();
        FScriptRunner->ExecuteFromString(script, QStringList{database});
        CheckRunnerErrors();
    }
}

void TDbuHandler::ExecuteUserCheck()
{
    const vimo::DatabaseChange changing;
    const auto cursor = TVimoWaitCursor::Create(Qt::WaitCursor);
    const QString script = FScriptHandler->GetUnencryptedScriptOfType(ScriptCreateUsers);
    const QString labScript = FScriptHandler->GetUnencryptedScriptOfType(ScriptAddUsersToDuxDb);
    // Every name is looked at before the first script runs, so that a refused lab does not
    // leave the logins made and the users half set up.
    const QString commonDb = CheckedCommonDbName(*FSettings);
    const QString filesDb = CheckedFilesDbName(*FSettings);
    CheckScriptTakesNames(*FScriptRunner, script, {commonDb, filesDb},
                          {DatabaseSettingWhere(QStringLiteral("CommonDatabase")),
                           DatabaseSettingWhere(QStringLiteral("FilesDatabase"))});
    FLabController->IterateLabs([&](const ILabInfoPtr &ALabInfo) {
        const QString where = LabWhere(ALabInfo->GetLabName());
        CheckDatabaseName(ALabInfo->GetDbName(), MaxLabDatabaseNameLength, where);
        CheckScriptTakesNames(*FScriptRunner, labScript, {ALabInfo->GetDbName()}, {where});
    });
    ClearLogs();
    FScriptRunner->ExecuteFromString(script, QStringList{commonDb, filesDb});
    CheckRunnerErrors();
    AddUsersToEachLabDb(labScript);
}

void TDbuHandler::AddUsersToEachLabDb(const QString &AScript)
{
    FLabController->IterateLabs([&](const ILabInfoPtr &ALabInfo) {
        ClearLogs();
        FScriptRunner->ExecuteFromString(AScript, QStringList{ALabInfo->GetDbName()});
        CheckRunnerErrors();
    });
}

QString TDbuHandler::LabWhereOfDatabase(const QString &ADbName)
{
    QString where;
    FLabController->IterateLabs([&](const ILabInfoPtr &ALabInfo) {
        if (where.isEmpty() && ALabInfo->GetDbName() == ADbName)
            where = LabWhere(ALabInfo->GetLabName());
    });
    return where;
}

bool TDbuHandler::CommonDbExists()
{
    const vimo::DbResult result = Connection().execute(
        CommonDbExistsSql, {{QStringLiteral("DbName"), FSettings->GetCommonDatabaseName()}});
    return result.first().value(0, QStringLiteral("DbExists")).toBool();
}

void TDbuHandler::RunCreateCommonDbScript()
{
    const vimo::DatabaseChange changing;
    const auto cursor = TVimoWaitCursor::Create(Qt::WaitCursor);
    const QString commonDb = CheckedCommonDbName(*FSettings);
    ClearLogs();
    FScriptRunner->ExecuteOneScript(QStringLiteral("CREATECOMMONDB"), QStringList{commonDb});
    CheckRunnerErrors();
}

bool TDbuHandler::HasFilesInFilesDb()
{
    // The name goes twice into the check: as a literal for DB_ID, and as a name in brackets in
    // the batch that sp_executesql runs, itself a literal, so quoted for both places there.
    const QString name = FSettings->GetFilesDatabaseName();
    QString nested = vimo::quoteName(name);
    nested.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString sql = vimo::Format(TVimoUtilObj::LoadStringFromResource(QStringLiteral("FILEDBCHECK")),
                                     vimo::quoteString(name), nested);
    try {
        return Connection().execute(sql).scalar().toBool();
    } catch (const vimo::OdbcError &error) {
        FDataDm->Reconnect();
        throw EFileDatamoduleError(error.Message(), std::current_exception());
    } catch (...) {
        FDataDm->Reconnect();
        throw;
    }
}

void TDbuHandler::RunCreateFilesDbScript()
{
    const vimo::DatabaseChange changing;
    const auto cursor = TVimoWaitCursor::Create(Qt::WaitCursor);
    const QString filesDb = CheckedFilesDbName(*FSettings);
    try {
        ClearLogs();
        FScriptRunner->ExecuteOneScript(QStringLiteral("CREATEFILESDB"), QStringList{filesDb});
        CheckRunnerErrors();
    } catch (...) {
        try {
            SetDatabaseMultiUserByName(filesDb);
        } catch (const std::exception &) {
            // Listed by the lock check; the script's failure is the one to report.
        }
        throw;
    }
    SetDatabaseMultiUserByName(filesDb);
}
