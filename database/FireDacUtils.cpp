/*
 * Manages named connection definitions in the process-wide ConnectionDefManager. GetConnectionDef
 * returns a definition by name, creating it with a driver ID when it does not exist, and the other
 * routines edit definitions through it. HandleServerMasterDatabaseWithOsAuthentication sets up the
 * "temp" definition for the server's master database with OS authentication. It then runs the
 * caller's event on a new connection, closes that connection and removes "temp" on every path.
 */
#include "database/FireDacUtils.h"

#include "platform/odbc/OdbcConnection.h"

using vimo::ConnectionDefManager;
using vimo::ConnectionDefPtr;
using vimo::ConnectionParams;

namespace {
const QString STempDefName = QStringLiteral("temp");
const QString SDefaultDriverId = QStringLiteral("MSSQL");

// Keeps "temp" from outliving the call, whichever way it is left.
class TTempDefGuard {
public:
    ~TTempDefGuard() { ConnectionDefManager::instance().remove(STempDefName); }
};
}  // namespace

ConnectionDefPtr TFireDacUtils::GetConnectionDef(const QString &ADefinitionName, const QString &ADriverName)
{
    ConnectionDefManager &manager = ConnectionDefManager::instance();
    // An existing definition is returned as it is, and ADriverName is then ignored.
    if (ConnectionDefPtr existing = manager.find(ADefinitionName))
        return existing;
    ConnectionParams params;
    // An empty driver name falls back to MSSQL.
    params.setValue(QStringLiteral("DriverID"), ADriverName.isEmpty() ? SDefaultDriverId : ADriverName);
    return manager.add(ADefinitionName, params);
}

void TFireDacUtils::CopyParamValues(const ConnectionParams &AOrig, ConnectionParams &ADest)
{
    for (int i = 0; i < AOrig.count(); ++i) {
        // Names are upper-cased, so "Server" is stored as "SERVER". NAME is skipped so that the
        // destination keeps its own definition name.
        const QString name = AOrig.nameAt(i).toUpper();
        if (name != QLatin1String("NAME"))
            ADest.setValue(name, AOrig.valueAt(i));
    }
}

void TFireDacUtils::CopyParamValuesFromStrings(const QStringList &AOrig, ConnectionParams &ADest)
{
    for (const QString &line : AOrig) {
        // Splits at the first '=': "Password=a=b" gives Password with "a=b", and "Flag" gives Flag
        // with an empty value. A line with an empty name, such as "=x", is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        if (!name.isEmpty())
            ADest.setValue(name, eq < 0 ? QString() : line.mid(eq + 1));
    }
}

void TFireDacUtils::RemoveConnectionLogin(const QString &ADefinitionName)
{
    // When no definition of that name exists, one is created first with the default driver.
    GetConnectionDef(ADefinitionName)->edit([](ConnectionParams &params) {
        params.setValue(QStringLiteral("User_Name"), QString());
        params.setValue(QStringLiteral("Password"), QString());
        params.setValue(QStringLiteral("OSAuthent"), QStringLiteral("NO"));
    });
}

void TFireDacUtils::HandleServerMasterDatabaseWithOsAuthentication(const QString &AServerName,
                                                                   const QString &ADriverName,
                                                                   const TTempConnectionEvent &AEvent,
                                                                   const TConnectionFactory &AFactory)
{
    // Declared first so that it is destroyed last, after the connection. It removes "temp" also
    // when editing, creating the connection or the event raises, including a "temp" that existed
    // before the call and was reused here.
    TTempDefGuard removeDef;
    GetConnectionDef(STempDefName, ADriverName)->edit([&](ConnectionParams &params) {
        params.setValue(QStringLiteral("OSAuthent"), QStringLiteral("YES"));
        params.setValue(QStringLiteral("Server"), AServerName);
        params.setValue(QStringLiteral("Database"), QStringLiteral("master"));
    });
    const vimo::DbConnectionPtr connection = NewConnection(AFactory);
    connection->setConnectionDefName(STempDefName);
    try {
        AEvent(*connection);
    } catch (...) {
        // The connection is closed before the event's error is rethrown, as it is after the event
        // on success.
        connection->close();
        throw;
    }
    connection->close();
}

vimo::DbConnectionPtr TFireDacUtils::NewConnection(const TConnectionFactory &AFactory)
{
    // An empty factory falls back to a plain ODBC connection.
    if (AFactory)
        return AFactory();
    return std::make_shared<vimo::OdbcConnection>();
}
