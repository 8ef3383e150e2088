#include "database/MsSqlUtils.h"

#include "database/DBUtils.h"
#include "database/DbQuery.h"
#include "foundation/VimoArgumentCheck.h"
#include "foundation/VimoCommonStringUtils.h"
#include "platform/core/Format.h"
#include "platform/odbc/ConnectionDefs.h"

namespace {

// sp_who2 hands its counters over as text, converted back on insert: each column is as wide as
// the server's own counter in sys.sysprocesses (DiskIO: physical_io, bigint), or a session that
// has run long fails the whole query. The columns are read in the case they are declared in,
// which is how a server with a case-sensitive collation compares them.
const char *const SConnectedComputersSql =
    "DECLARE @Table TABLE(   SPID INT,   Status VARCHAR(MAX),   LOGIN VARCHAR(MAX),   "
    "HostName VARCHAR(MAX),   BlkBy VARCHAR(MAX),   DBName VARCHAR(MAX),   Command VARCHAR(MAX),   "
    "CPUTime INT,   DiskIO BIGINT,   LastBatch VARCHAR(MAX),   ProgramName VARCHAR(MAX),   "
    "SPID_1 INT,   REQUESTID INT) INSERT INTO @Table EXEC sp_who2 SELECT DISTINCT HostName, LOGIN "
    "FROM    @Table WHERE UPPER(ProgramName) = UPPER(:programname)";
const char *const SComputerLine = "Dator: %s, Användare: %s";
// The name travels as a bound value: a name with an apostrophe cannot change the statement.
const char *const SDatabaseExistsSql =
    "select iif(exists(select name from sys.sysdatabases where name = :name), 1, 0)";
const char *const SCountUserTablesSql = "SELECT COUNT(*) FROM sys.tables WHERE type = 'U'";
const char *const STcpInfoSql =
    "SELECT DISTINCT local_net_address, local_tcp_port, net_transport FROM sys.dm_exec_connections "
    "WHERE local_net_address IS NOT NULL";
const char *const SUserDatabasesSql =
    "SELECT [name] FROM sys.databases WHERE database_id > 4 ORDER BY [name]";
// The layer has no catalogue call of its own; this is the list a catalogue query gives.
const char *const SCatalogSql = "SELECT name AS CATALOG_NAME FROM sys.databases ORDER BY name";
const char *const SCatalogDriver = "ODBC13MSSQLDRIVER";
const char *const SMaskedPassword = "xxxxx";

QString Setting(const char *AKey)
{
    return QString::fromLatin1(AKey);
}

// Removes the definition however the work that used it ends.
class TTempDefinition {
public:
    explicit TTempDefinition(const QString &AName) : FName(AName) {}
    ~TTempDefinition() { vimo::ConnectionDefManager::instance().remove(FName); }
    TTempDefinition(const TTempDefinition &) = delete;
    TTempDefinition &operator=(const TTempDefinition &) = delete;

private:
    QString FName;
};

// Closes the connection however the work on it ends.
class TClosing {
public:
    explicit TClosing(vimo::DbConnection &AConnection) : FConnection(AConnection) {}
    ~TClosing()
    {
        try {
            FConnection.close();
        } catch (...) {
            // Closing a connection that failed half-way must not hide the first error.
        }
    }
    TClosing(const TClosing &) = delete;
    TClosing &operator=(const TClosing &) = delete;

private:
    vimo::DbConnection &FConnection;
};

// Puts a connection's own parameters back as they were, once it is closed again.
class TRestoreOwnParams {
public:
    explicit TRestoreOwnParams(vimo::DbConnection &AConnection)
        : FConnection(AConnection), FSaved(AConnection.params())
    {
    }
    ~TRestoreOwnParams() { FConnection.params() = FSaved; }
    TRestoreOwnParams(const TRestoreOwnParams &) = delete;
    TRestoreOwnParams &operator=(const TRestoreOwnParams &) = delete;

private:
    vimo::DbConnection &FConnection;
    vimo::ConnectionParams FSaved;
};

}  // namespace

const char *const TMsSqlUtils::STempConnDefName = "tempconn";

TMsSqlUtils::TMsSqlUtils(IMsSqlDmInterfacePtr ADataIfc, IMsSqlDbSettingsPtr AReg,
                         TConnectionFactory AFactory)
    : FDataIfc(std::move(ADataIfc)), FSettings(std::move(AReg)), FFactory(std::move(AFactory))
{
}

vimo::DbConnection &TMsSqlUtils::MainConnection()
{
    return *FDataIfc->GetConnection();
}

bool TMsSqlUtils::CanOpenDatabase(const QString &AServerName, const QString &ADatabaseName)
{
    vimo::DbConnection &connection = MainConnection();
    connection.close();
    // The tried server and database belong to this trial only. Left on the connection they
    // would outweigh its definition at every later connect: the tool would go on using the
    // tried server while the definition, and the connection line, name another.
    TRestoreOwnParams restoreAtEnd(connection);
    connection.params().setValue(Setting("Server"), AServerName);
    connection.params().setValue(Setting("Database"), ADatabaseName);
    if (!ADatabaseName.isEmpty())
        connection.open();
    const bool opened = connection.isConnected();
    connection.close();
    return opened;
}

bool TMsSqlUtils::DatabaseExists(const QString &ADatabaseName)
{
    const vimo::ConnectionParams mainParams =
        vimo::ConnectionDefManager::instance().get(FDataIfc->GetConnectionDefName())->params();
    const QString defName = QString::fromLatin1(STempConnDefName);
    TTempDefinition removeAtEnd(defName);
    TFireDacUtils::GetConnectionDef(defName)->edit([&](vimo::ConnectionParams &AParams) {
        TFireDacUtils::CopyParamValues(mainParams, AParams);
        AParams.setValue(Setting("Database"), QStringLiteral("master"));
        AParams.setValue(Setting("OSAuthent"), QStringLiteral("YES"));
    });

    const vimo::DbConnectionPtr connection = TFireDacUtils::NewConnection(FFactory);
    connection->setConnectionDefName(defName);
    TClosing closeAtEnd(*connection);
    TDbQuery query(*connection, QString::fromLatin1(SDatabaseExistsSql));
    query.SetParam(QStringLiteral("name"), ADatabaseName);
    query.Open();
    return !query.IsEmpty() && query.Fields(0).toInt() == 1;
}

bool TMsSqlUtils::DatabaseHasTables()
{
    if (!DatabaseExists(FSettings->GetDatabaseName()))
        return false;
    TDbQuery query(MainConnection(), QString::fromLatin1(SCountUserTablesSql));
    query.Open();
    return !query.IsEmpty() && query.Fields(0).toLongLong() > 0;
}

void TMsSqlUtils::FillDatabaseList(const QString &AServer, QStringList &AList)
{
    TFireDacUtils::HandleServerMasterDatabaseWithOsAuthentication(
        AServer, QString::fromLatin1(SCatalogDriver),
        [&](vimo::DbConnection &AConnection) {
            AList.clear();
            TDbQuery catalogs(AConnection, QString::fromLatin1(SCatalogSql));
            catalogs.Open();
            TDBUtils::IterateDatasetNoResult(catalogs, [&] {
                AList.append(catalogs.FieldByName(QStringLiteral("CATALOG_NAME")).toString());
            });
        },
        FFactory);
}

QString TMsSqlUtils::GetConnectedComputersInfoForProgram(const QString &AProgramName)
{
    TDbQuery query(MainConnection(), QString::fromUtf8(SConnectedComputersSql));
    query.SetParam(QStringLiteral("programname"), AProgramName);
    query.Open();
    QString result;
    TDBUtils::IterateDatasetNoResult(query, [&] {
        const QString line = vimo::Format(QString::fromUtf8(SComputerLine),
                                          query.Fields(0).toString(), query.Fields(1).toString());
        result = TVimoStrObj::AddToString(result, line, QStringLiteral("\r"));
    });
    return result;
}

QStringList TMsSqlUtils::GetInfoStringsFromSettings()
{
    QStringList lines = FSettings->GetDbSettings();
    for (QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).compare(QLatin1String("password"), Qt::CaseInsensitive) != 0)
            continue;
        if (!line.mid(equals + 1).isEmpty())
            line = line.left(equals + 1) + QLatin1String(SMaskedPassword);
    }
    return lines;
}

QString TMsSqlUtils::GetServerTCPConnectionInformation()
{
    TDbQuery query(MainConnection(), QString::fromLatin1(STcpInfoSql));
    query.Open();
    if (query.IsEmpty())
        return QStringLiteral("-");
    return vimo::Format(QStringLiteral("%s:%s"),
                        query.FieldByName(QStringLiteral("local_net_address")).toString(),
                        query.FieldByName(QStringLiteral("local_tcp_port")).toString());
}

void TMsSqlUtils::StoreSettings(const QString &AServerName, const QString &ADatabaseName)
{
    FSettings->SetServerName(AServerName);
    FSettings->SetDatabaseName(ADatabaseName);
}

QString TMsSqlUtils::GetSettingsServerName()
{
    return FSettings->GetServerName();
}

QString TMsSqlUtils::GetSettingsDatabaseName()
{
    return FSettings->GetDatabaseName();
}

namespace {

IMsSqlExDmInterfacePtr Checked(IMsSqlExDmInterfacePtr ADataIfc, const IMsSqlDbSettingsExPtr &AReg)
{
    CheckArgumentNotNil(ADataIfc, QStringLiteral("ADataIfc"));
    CheckArgumentNotNil(AReg, QStringLiteral("AReg"));
    return ADataIfc;
}

}  // namespace

TMsSqlUtilsEx::TMsSqlUtilsEx(IMsSqlExDmInterfacePtr ADataIfc, IMsSqlDbSettingsExPtr AReg,
                             TConnectionFactory AFactory)
    : TMsSqlUtils(Checked(ADataIfc, AReg), AReg, std::move(AFactory)),
      FDataIfcEx(std::move(ADataIfc)),
      FSettingsEx(std::move(AReg))
{
}

void TMsSqlUtilsEx::StoreCommonSettings(const QString &AServerName)
{
    FSettingsEx->SetServerName(AServerName);
}

void TMsSqlUtilsEx::FillUserDatabaseList(QStringList &AList)
{
    const QString common = FSettingsEx->GetCommonDatabaseName().toUpper();
    const QString files = FSettingsEx->GetFilesDatabaseName().toUpper();
    TDbQuery query(MainConnection(), QString::fromLatin1(SUserDatabasesSql));
    query.Open();
    TDBUtils::IterateDatasetNoResult(query, [&] {
        const QString name = query.FieldByName(QStringLiteral("name")).toString();
        const QString upper = name.toUpper();
        if (upper != common && upper != files)
            AList.append(name);
    });
}
