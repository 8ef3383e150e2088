#pragma once

#include "platform/odbc/ConnectionParams.h"
#include "platform/odbc/OdbcError.h"

#include <QString>
#include <QStringList>

namespace vimo {

// Turns a connection's parameters (Server, Database, User_Name, Password, OSAuthent, Encrypt,
// MARS, ApplicationName, ODBCAdvanced, LoginTimeout, DriverID) into the keywords of one ODBC
// driver. The parameter DriverID "SQLite" selects the SQLite3 driver (Database is the file),
// "PG" the "PostgreSQL Unicode" driver (Server, Port, Database, User_Name, Password); every
// other DriverID means SQL Server through the configured SQL Server driver.
class OdbcDriverProfile {
public:
    enum class Kind { MicrosoftSqlServer, FreeTds, Sqlite, PostgreSql };

    static constexpr int DefaultLoginTimeoutSeconds = 15;

    // The ODBC driver used for SQL Server: the one set here, else the environment variable
    // VIMO_ODBC_DRIVER, else Microsoft's "ODBC Driver 18/17/13 for SQL Server" when registered,
    // else "FreeTDS".
    static QString sqlServerDriver();
    // An empty name goes back to the automatic choice.
    static void setSqlServerDriver(const QString &driverName);

    static OdbcDriverProfile forParams(const ConnectionParams &params);
    explicit OdbcDriverProfile(QString driverName);

    const QString &driverName() const { return FDriverName; }
    Kind kind() const { return FKind; }

    QString connectionString(const ConnectionParams &params) const;
    // Seconds for SQL_ATTR_LOGIN_TIMEOUT: the parameter LoginTimeout when it is a positive number,
    // else the default. Never 0: a silent server must not hang the caller.
    int loginTimeout(const ConnectionParams &params) const;
    // Statements to run right after connecting.
    QStringList afterConnectStatements() const;
    // The driver's records with SQL Server's login errors under the SQLSTATE Microsoft's driver
    // gives them (a refused login 28000, a database the login may not open 42000), whatever this
    // driver said: FreeTDS, for one, reports a refused login as 42000. Rules that read SQLSTATEs
    // then see what the server said rather than how a driver spells it.
    DbDiagRecords normalizedRecords(DbDiagRecords records) const;

private:
    ConnectionParams sqlServerKeywords(const ConnectionParams &params) const;
    static ConnectionParams postgreSqlKeywords(const ConnectionParams &params);

    QString FDriverName;
    Kind FKind;
};

}  // namespace vimo
