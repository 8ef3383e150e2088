/*
 * Implements the lab register as an in-memory copy of table Labs that the database module's
 * listeners load and drop, and that each change writes straight to the server. OpenLabList reloads
 * the rows whenever the module's main connection reaches the common database; CloseLabList drops
 * them only in keep-connection mode. Every change runs through ApplyChange, which edits the list
 * first, then writes within a transaction, and restores list and current row when the write fails.
 * FCurrent is a shared cursor: LocateLab sets it, and the change and connection-definition methods
 * read it. Per-lab connection definitions are built from the settings on demand and removed on
 * RemoveLab and on destruction.
 */
#include "database/LabController.h"

#include "database/DatabaseNameRule.h"
#include "foundation/VimoArgumentCheck.h"
#include "foundation/VimoBaseExceptions.h"
#include "platform/core/Format.h"
#include "platform/odbc/ConnectionDefs.h"

namespace {

const QString ClassName = QStringLiteral("TdmLabController");
// Every lab connection definition made by CreateLabConnectionDef uses this DriverID.
const QString LabDriverId = QStringLiteral("ODBC13MSSQLDRIVER");

const QString SelectLabsSql = QStringLiteral("SELECT LabNr, LabName, DbName FROM Labs ORDER BY LabNr");
const QString InsertLabSql =
    QStringLiteral("INSERT INTO [Labs] ([LabName], [DbName]) VALUES (:LabName, :DbName)");
const QString UpdateLabNameSql = QStringLiteral("UPDATE [Labs] SET [LabName] = :LabName WHERE [LabNr] = :LabNr");
const QString DeleteLabSql = QStringLiteral("DELETE FROM [Labs] WHERE [LabNr] = :LabNr");
// SQL Server answers the last identity made on this connection, so GetLastIdentity must run on the
// connection that did the insert, right after it.
const QString LastIdentitySql = QStringLiteral("SELECT @@IDENTITY");

// A write that touched no row found its row gone; the change must not count as done.
void CheckOneRow(const vimo::DbResult &AResult)
{
    // For example, another client removed the lab; the throw happens inside AWrite, so ApplyChange
    // rolls back and restores the list.
    if (AResult.rowsAffected() == 0)
        throw vimo::Exception(QStringLiteral("Raden finns inte längre i Labs"));
}

}  // namespace

TLabInfo::TLabInfo(int ALabNr, const QString &ALabName, const QString &ADbName)
    : FLabNr(ALabNr), FLabName(ALabName), FDbName(ADbName)
{
}

ILabInfoPtr TLabInfoFactory::Create(int ALabNr, const QString &ALabName, const QString &ADbName)
{
    return std::make_shared<TLabInfo>(ALabNr, ALabName, ADbName);
}

TdmLabController::TdmLabController(const IMsSqlDbSettingsExPtr &ADUXDbSettings,
                                   const IMsSqlExDmInterfacePtr &AMsSqlDm,
                                   const std::shared_ptr<ILabInfoFactory> &ALabFactory,
                                   bool AKeepConnection)
{
    // All checks run before any field is set or listener registered, so a nil argument leaves the
    // module untouched.
    CheckArgumentNotNil(ADUXDbSettings, QStringLiteral("ADUXDbSettings"));
    CheckArgumentNotNil(AMsSqlDm, QStringLiteral("AMsSqlDm"));
    CheckArgumentNotNil(ALabFactory, QStringLiteral("ALabFactory"));
    FDUXDbSettings = ADUXDbSettings;
    FMsSqlDm = AMsSqlDm;
    FLabInfoFactory = ALabFactory;
    FKeepConnection = AKeepConnection;
    // The module does not own the controller; the destructor takes both listeners away again.
    FMsSqlDm->SetAfterConnectListener([this] { OpenLabList(); });
    FMsSqlDm->SetAfterDisconnectListener([this] { CloseLabList(); });
}

TdmLabController::~TdmLabController()
{
    // Cleared first because both lambdas capture this and must not run on a controller being
    // destroyed.
    FMsSqlDm->SetAfterConnectListener(nullptr);
    FMsSqlDm->SetAfterDisconnectListener(nullptr);
    // Only an open list holds the rows whose definition names can be rebuilt; a closed list is
    // empty.
    if (FListOpen)
        DeleteLabConnectionDefs();
}

// --- guards -----------------------------------------------------------------------------------

void TdmLabController::CheckInitialized() const
{
    // FListOpen is set only by OpenLabList after it has loaded the rows from the common database.
    if (!FListOpen)
        RaiseInternalClassError(QStringLiteral("LabControllern inte Initierad"), ClassName);
}

int TdmLabController::FindLab(int ALabNr) const
{
    // Linear scan by LabNr; answers the first matching index, or -1 when no row has that number.
    for (int i = 0; i < FLabs.size(); ++i)
        if (FLabs.at(i).LabNr == ALabNr)
            return i;
    return -1;
}

void TdmLabController::LocateLab(int ALabNr)
{
    const int index = FindLab(ALabNr);
    // On a miss FCurrent keeps its old value before the error is raised.
    if (index < 0)
        RaiseInternalClassError(QStringLiteral("Hittar inte lab"), ClassName);
    FCurrent = index;
}

void TdmLabController::CheckServerSetting()
{
    // Checked before any connection is tried, so a missing setting fails with the reinstall hint
    // instead of a driver error.
    if (FDUXDbSettings->GetServerName().isEmpty())
        RaiseFatalError(QStringLiteral("Inställning för SQL Server saknas"),
                        QStringLiteral("Kör installationsprogrammet igen"));
}

// --- changes ----------------------------------------------------------------------------------

void TdmLabController::ConnectForChange()
{
    // In keep-connection mode the connection stays open from InitLabController; otherwise each
    // change opens and closes it.
    if (!FKeepConnection)
        FConnection->open();
}

void TdmLabController::DisconnectAfterChange()
{
    // Called from both normal and failure paths of the change methods, so per-change mode never
    // leaves the connection open.
    if (!FKeepConnection && FConnection)
        FConnection->close();
}

void TdmLabController::ApplyChange(const std::function<void()> &AChangeList,
                                   const std::function<void(vimo::DbConnection &)> &AWrite,
                                   const QString &AFailText)
{
    // QVector shares its data on copy, so the snapshot costs little until AChangeList detaches the
    // list.
    const QVector<TLabRow> saved = FLabs;
    const int savedCurrent = FCurrent;
    AChangeList();
    vimo::DbConnection &connection = *FConnection;
    // The write and the identity read belong together: a half-done change is rolled back.
    const bool ownTransaction = !connection.inTransaction();
    try {
        if (ownTransaction)
            connection.beginTransaction();
        // AWrite may also edit FLabs, as AddLab does with the new LabNr, and the restore below
        // undoes that too.
        AWrite(connection);
        if (ownTransaction)
            connection.commit();
    } catch (const std::exception &) {
        // The transaction may already have ended on the server side, so rollback is tried only
        // while one is still open.
        if (ownTransaction && connection.inTransaction()) {
            try {
                connection.rollback();
            } catch (const std::exception &) {
                // The lost server is reported by the failure below.
            }
        }
        // List and cursor go back to their state before AChangeList, and the caller sees only
        // AFailText.
        FLabs = saved;
        FCurrent = savedCurrent;
        throw vimo::Exception(AFailText);
    }
}

int TdmLabController::AddLab(const QString &ALabName, const QString &ADbName)
{
    // The database name goes as "&1" into the maker's scripts for the lab; one that they could
    // not take safely never enters the register.
    CheckDatabaseName(ADbName, MaxLabDatabaseNameLength, LabWhere(ALabName));
    CheckInitialized();
    ConnectForChange();
    try {
        ApplyChange(
            [&] {
                // LabNr 0 is a placeholder until the write reads the identity the server gave the
                // row.
                FLabs.append(TLabRow{0, ALabName, ADbName});
                // The write lambda finds the new row through FCurrent.
                FCurrent = FLabs.size() - 1;
            },
            [&](vimo::DbConnection &AConnection) {
                AConnection.execute(InsertLabSql, {{QStringLiteral("LabName"), ALabName},
                                                   {QStringLiteral("DbName"), ADbName}});
                // Read inside the transaction; if it throws, the insert is rolled back and the
                // placeholder row removed by the restore.
                FLabs[FCurrent].LabNr = GetLastIdentity();
            },
            QStringLiteral("Misslyckades att lägga till nytt lab"));
        // Taken before disconnecting so the answer does not depend on the connection.
        const int labNr = FLabs.at(FCurrent).LabNr;
        DisconnectAfterChange();
        return labNr;
    } catch (...) {
        // The original exception is rethrown unchanged after the connection is closed.
        DisconnectAfterChange();
        throw;
    }
}

void TdmLabController::ChangeLabName(int ALabNr, const QString &ANewLabName)
{
    CheckInitialized();
    ConnectForChange();
    try {
        // Inside the try so the connection opened above is closed again when the lab is missing.
        LocateLab(ALabNr);
        ApplyChange(
            [&] { FLabs[FCurrent].LabName = ANewLabName; },
            [&](vimo::DbConnection &AConnection) {
                // LabName is a required column: an empty name is refused like a failed write.
                if (ANewLabName.isEmpty())
                    throw vimo::Exception(QStringLiteral("LabName saknas"));
                CheckOneRow(AConnection.execute(UpdateLabNameSql, {{QStringLiteral("LabName"), ANewLabName},
                                                                   {QStringLiteral("LabNr"), ALabNr}}));
            },
            QStringLiteral("Misslyckades att ändra labnamn"));
    } catch (...) {
        DisconnectAfterChange();
        throw;
    }
    // Reached only after a successful write; per-change mode closes the connection here.
    DisconnectAfterChange();
}

void TdmLabController::RemoveLab(int ALabNr)
{
    CheckInitialized();
    ConnectForChange();
    try {
        LocateLab(ALabNr);
        // A copy, because the change below removes the row while the definition names still need
        // its number and name.
        const TLabRow row = FLabs.at(FCurrent);
        const QString userDef = GetLabConnectionDefName(row.LabNr, row.LabName, QStringLiteral("User"));
        const QString adminDef = GetLabConnectionDefName(row.LabNr, row.LabName, QStringLiteral("Admin"));
        ApplyChange(
            [&] {
                FLabs.remove(FCurrent);
                // Example: removing index 2 of three rows leaves two, so FCurrent becomes min(2,
                // 1) = 1; removing the only row gives min(0, -1) = -1.
                FCurrent = qMin(FCurrent, FLabs.size() - 1);
            },
            [&](vimo::DbConnection &AConnection) {
                CheckOneRow(AConnection.execute(DeleteLabSql, {{QStringLiteral("LabNr"), ALabNr}}));
            },
            QStringLiteral("Misslyckades att ta bort lab"));
        // Definitions go only after the delete succeeded; a failed write leaves them in place.
        vimo::ConnectionDefManager::instance().remove(userDef);
        vimo::ConnectionDefManager::instance().remove(adminDef);
    } catch (...) {
        DisconnectAfterChange();
        throw;
    }
    DisconnectAfterChange();
}

int TdmLabController::GetLastIdentity()
{
    // A null value means no identity has been made on this connection.
    const QVariant value = FConnection->execute(LastIdentitySql).scalar();
    if (value.isNull())
        throw vimo::Exception(QStringLiteral("Hittar inte senaste Id"));
    return value.toInt();
}

// --- reading ----------------------------------------------------------------------------------

ILabInfoPtr TdmLabController::GetLabInfo(int ALabNr)
{
    CheckInitialized();
    // Moves FCurrent to the lab as a side effect.
    LocateLab(ALabNr);
    const TLabRow &row = FLabs.at(FCurrent);
    return FLabInfoFactory->Create(row.LabNr, row.LabName, row.DbName);
}

bool TdmLabController::LabExists(int ALabNr)
{
    CheckInitialized();
    const int index = FindLab(ALabNr);
    // On a hit the cursor moves to the lab; on a miss it stays where it was.
    if (index >= 0)
        FCurrent = index;
    return index >= 0;
}

int TdmLabController::GetLabCount()
{
    CheckInitialized();
    // Counts the in-memory list; the server is not asked.
    return FLabs.size();
}

void TdmLabController::IterateLabs(const TLabIterator &ALabIterator)
{
    // Checks FListOpen directly and raises a plain exception rather than the internal class error
    // of CheckInitialized.
    if (!FListOpen)
        throw vimo::Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // A copy of the rows: the walk neither moves the current row nor trips over labs that the
    // iterator adds or removes.
    const QVector<TLabRow> rows = FLabs;
    // Each call gets a new value from the factory, built from the copied row.
    for (const TLabRow &row : rows)
        ALabIterator(FLabInfoFactory->Create(row.LabNr, row.LabName, row.DbName));
}

// --- connection definitions -------------------------------------------------------------------

QString TdmLabController::GetLabConnectionDefName(int ALabNr, const QString &ALabName,
                                                  const QString &AUserType)
{
    // Example: lab 3 named Syd with user type Admin gives "3_Syd_Admin"; the same pair always
    // yields the same name, which is how RemoveLab and DeleteLabConnectionDefs find definitions
    // again.
    return vimo::Format(QStringLiteral("%d_%s_%s"), ALabNr, ALabName, AUserType);
}

QString TdmLabController::GetLabConnectionDefUser(int ALabNr)
{
    return MakeLabConnectionDef(ALabNr, false);
}

QString TdmLabController::GetLabConnectionDefAdmin(int ALabNr)
{
    return MakeLabConnectionDef(ALabNr, true);
}

QString TdmLabController::MakeLabConnectionDef(int ALabNr, bool AIsAdmin)
{
    CheckInitialized();
    LocateLab(ALabNr);
    const QString name = GetLabConnectionDefName(ALabNr, FLabs.at(FCurrent).LabName,
                                                 AIsAdmin ? QStringLiteral("Admin") : QStringLiteral("User"));
    // Removed first so the definition is rebuilt from the current settings and the add below never
    // meets an existing name.
    vimo::ConnectionDefManager::instance().remove(name);
    CreateLabConnectionDef(name, AIsAdmin);
    return name;
}

void TdmLabController::CreateLabConnectionDef(const QString &ADefName, bool AIsAdmin)
{
    vimo::ConnectionParams params;
    params.setValue(QStringLiteral("DriverID"), LabDriverId);
    params.setValue(QStringLiteral("Server"), FDUXDbSettings->GetServerName());
    // Relies on FCurrent having been set by LocateLab in MakeLabConnectionDef.
    params.setValue(QStringLiteral("Database"), FLabs.at(FCurrent).DbName);
    const QString osAuthent = AIsAdmin ? FDUXDbSettings->GetOsAuthentAdmin() : FDUXDbSettings->GetOsAuthent();
    // Compared in upper case, so "yes" or "Yes" also selects the operating-system login; anything
    // else, empty included, uses user name and password.
    if (osAuthent.toUpper() == QLatin1String("YES")) {
        params.setValue(QStringLiteral("OSAuthent"), QStringLiteral("YES"));
    } else {
        params.setValue(QStringLiteral("User_Name"),
                        AIsAdmin ? FDUXDbSettings->GetAdminUserName() : FDUXDbSettings->GetUserName());
        params.setValue(QStringLiteral("Password"),
                        AIsAdmin ? FDUXDbSettings->GetAdminPassword() : FDUXDbSettings->GetPassword());
        params.setValue(QStringLiteral("OSAuthent"), QStringLiteral("NO"));
    }
    // These four parameters are the same for every lab, whatever the login.
    params.setValue(QStringLiteral("MARS"), QStringLiteral("Yes"));
    params.setValue(QStringLiteral("MetaCurSchema"), QStringLiteral("dbo"));
    params.setValue(QStringLiteral("Encrypt"), QStringLiteral("Yes"));
    params.setValue(QStringLiteral("ODBCAdvanced"), QStringLiteral("MARS_Connection=Yes;TrustServerCertificate=Yes"));
    vimo::ConnectionDefManager::instance().add(ADefName, params);
}

void TdmLabController::DeleteLabConnectionDefs()
{
    // std::as_const keeps the loop from detaching the shared QVector data.
    for (const TLabRow &row : std::as_const(FLabs)) {
        vimo::ConnectionDefManager::instance().remove(
            GetLabConnectionDefName(row.LabNr, row.LabName, QStringLiteral("User")));
        vimo::ConnectionDefManager::instance().remove(
            GetLabConnectionDefName(row.LabNr, row.LabName, QStringLiteral("Admin")));
    }
}

// --- opening and closing ----------------------------------------------------------------------

void TdmLabController::InitLabController()
{
    // Order matters: the server check comes first, then the database is set to the common one
    // before connecting, so the after-connect listener finds the common database and opens the
    // list.
    CheckServerSetting();
    InitLabControllerSilent();
    FConnection = FMsSqlDm->Connect();
    // Per-change mode closes at once; the disconnect listener then keeps the list because
    // CloseLabList clears it only in keep-connection mode.
    if (!FKeepConnection)
        FConnection->close();
}

void TdmLabController::InitLabControllerSilent()
{
    // Only sets the module's database name; nothing is connected or loaded.
    FMsSqlDm->SetDatabaseName(FMsSqlDm->GetSettingsCommonDatabaseName());
}

void TdmLabController::OpenLabList()
{
    // Taken afresh on every connect, so changes use the module's current connection.
    FConnection = FMsSqlDm->GetConnection();
    // Cleared first, so a connection to any other database leaves the list closed.
    ClearLabList();
    const QString database = FConnection->effectiveParams().value(QStringLiteral("Database"));
    // For example, a connection to a lab's own database returns here and CheckInitialized then
    // refuses every list operation.
    if (database != FMsSqlDm->GetSettingsCommonDatabaseName())
        return;
    QVector<TLabRow> rows;
    try {
        const vimo::DbResultSet labs = FConnection->execute(SelectLabsSql).first();
        for (int i = 0; i < labs.rows.size(); ++i)
            rows.append(TLabRow{labs.value(i, QStringLiteral("LabNr")).toInt(),
                                labs.value(i, QStringLiteral("LabName")).toString(),
                                labs.value(i, QStringLiteral("DbName")).toString()});
    } catch (const std::exception &) {
        // A failed query is reported with this error; the list was already cleared above.
        RaiseBasError(QStringLiteral("Det gick inte att hämta lista över tillgängliga lab"));
    }
    // Assigned only after every row is read, so a partial list is never visible.
    FLabs = rows;
    FListOpen = true;
    // The cursor starts on the first row, or -1 for an empty register.
    FCurrent = FLabs.isEmpty() ? -1 : 0;
}

void TdmLabController::CloseLabList()
{
    // With keep-connection off the list is the in-memory copy while the connection is closed.
    if (FKeepConnection)
        ClearLabList();
}

void TdmLabController::ClearLabList()
{
    // Closed first, so CheckInitialized refuses work while the list is empty.
    FListOpen = false;
    FLabs.clear();
    FCurrent = -1;
}
