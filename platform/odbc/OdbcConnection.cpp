#include "platform/odbc/OdbcConnection.h"

#include "platform/odbc/OdbcStatement.h"

namespace vimo {

OdbcConnection::~OdbcConnection() { doClose(); }

namespace {

// What FreeTDS answers every statement on a connection that an earlier statement left busy: it
// had begun a request and then failed in the driver (a procedure call's varchar literal that
// does not convert to the server's code page), and it can neither finish nor cancel that
// request. A statement of ours never leaves a cursor open, so on a fresh statement this state
// means that, and nothing of the statement was sent.
bool leftBusyByDriver(const OdbcError &error)
{
    const DbDiagRecords &records = error.records();
    return records.size() == 1 && records.first().sqlState == QLatin1String("24000")
           && records.first().nativeError == 0;
}

// The server rolls back what was open on a session as it ends: what a renewal tells the owner of
// the transaction that was open on the old one.
OdbcError transactionRolledBack(bool commit)
{
    return OdbcError(QStringLiteral("08S01"), 0,
                     commit ? QStringLiteral("The driver had to open the connection anew after a failed statement; "
                                             "the transaction was rolled back, not committed")
                            : QStringLiteral("The driver had to open the connection anew after a failed statement; "
                                             "the open transaction was rolled back"));
}

}  // namespace

void OdbcConnection::doOpen(const ConnectionParams &params)
{
    OdbcDriverProfile profile = OdbcDriverProfile::forParams(params);
    FConnectionString = profile.connectionString(params);
    FLoginTimeout = profile.loginTimeout(params);
    connect(profile);
}

void OdbcConnection::connect(const OdbcDriverProfile &profile)
{
    checkOdbc(SQLAllocHandle(SQL_HANDLE_DBC, OdbcEnvironment::handle(), &FDbc), SQL_HANDLE_ENV,
              OdbcEnvironment::handle(), "SQLAllocHandle");
    try {
        setTimeouts(FLoginTimeout);
    } catch (...) {
        freeHandle();  // the next open allocates a new handle; this one must not be left behind
        throw;
    }
    const SQLRETURN ret = SQLDriverConnectW(FDbc, nullptr, odbcText(FConnectionString), SQL_NTS, nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT);
    if (!odbcSucceeded(ret)) {
        DbDiagRecords records = profile.normalizedRecords(odbcDiagRecords(SQL_HANDLE_DBC, FDbc));
        freeHandle();
        if (records.isEmpty())
            records.append({QStringLiteral("08001"), 0, QStringLiteral("Connecting with driver \"%1\" failed")
                                                           .arg(profile.driverName())});
        throw OdbcError(records);
    }
    FProfile = profile;
    try {
        for (const QString &sql : profile.afterConnectStatements())
            OdbcStatement(FDbc, 0).execute(sql, {});
    } catch (...) {
        doClose();
        throw;
    }
}

void OdbcConnection::setTimeouts(int seconds)
{
    const auto value = reinterpret_cast<SQLPOINTER>(SQLULEN(seconds));
    checkOdbc(SQLSetConnectAttr(FDbc, SQL_ATTR_LOGIN_TIMEOUT, value, 0), SQL_HANDLE_DBC, FDbc, "SQL_ATTR_LOGIN_TIMEOUT");
    // Requests other than statements (catalogue, transaction ends) must not wait for ever either.
    // Not every driver knows the attribute; the login time-out above is the one that matters.
    SQLSetConnectAttr(FDbc, SQL_ATTR_CONNECTION_TIMEOUT, value, 0);
}

void OdbcConnection::doClose()
{
    FStatementFailed = false;  // a new session has nothing to check
    if (FDbc == SQL_NULL_HDBC)
        return;
    if (FProfile)
        SQLDisconnect(FDbc);
    freeHandle();
}

void OdbcConnection::freeHandle()
{
    SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
    FDbc = SQL_NULL_HDBC;
    FProfile.reset();
}

DbResult OdbcConnection::doExecute(const QString &sql, const DbParams &params)
{
    try {
        return runStatement(sql, params);
    } catch (const OdbcError &error) {
        if (!leftBusyByDriver(error))
            throw;
    }
    // The old session ends with the renewal, and its transaction with it, even if no new login
    // is let in.
    const bool lostTransaction = inTransaction();
    if (lostTransaction)
        transactionLost();
    renewSession();
    if (lostTransaction)
        throw transactionRolledBack(false);
    return runStatement(sql, params);
}

DbResult OdbcConnection::runStatement(const QString &sql, const DbParams &params)
{
    FStatementFailed = true;
    DbResult result = OdbcStatement(FDbc, queryTimeout()).execute(sql, params);
    FStatementFailed = false;
    return result;
}

// Whether the driver kept the session busy after the last statement failed. A statement is the
// only request that the driver checks for that before it sends anything; a transaction's begin
// or end it would send, and read the answer to the request before. So after a failure an empty
// batch asks first: on a session that is fine the server runs it and nothing changes.
bool OdbcConnection::leftBusy()
{
    if (!FStatementFailed)
        return false;
    try {
        runStatement(QStringLiteral(" "), {});
    } catch (const OdbcError &error) {
        return leftBusyByDriver(error);
    }
    return false;
}

// A new session in place of the busy one, with the same login, after-connect statements and
// database. Closing the old one ends its session on the server too.
void OdbcConnection::renewSession()
{
    const QString database = doCurrentDatabase();
    const OdbcDriverProfile profile = *FProfile;
    doClose();
    connect(profile);
    if (FProfile && !database.isEmpty() && doCurrentDatabase() != database)
        checkOdbc(SQLSetConnectAttrW(FDbc, SQL_ATTR_CURRENT_CATALOG, odbcText(database),
                                     SQLINTEGER(database.size() * sizeof(SQLWCHAR))),
                  SQL_HANDLE_DBC, FDbc, "SQL_ATTR_CURRENT_CATALOG");
}

QString OdbcConnection::doCurrentDatabase()
{
    SQLWCHAR name[512] = {};
    SQLINTEGER length = 0;
    checkOdbc(SQLGetConnectAttrW(FDbc, SQL_ATTR_CURRENT_CATALOG, name, sizeof name - sizeof(SQLWCHAR), &length),
              SQL_HANDLE_DBC, FDbc, "SQL_ATTR_CURRENT_CATALOG");
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(name), length / 2);
}

void OdbcConnection::doBeginTransaction()
{
    if (leftBusy())
        renewSession();
    checkOdbc(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, FDbc, "SQL_ATTR_AUTOCOMMIT");
}

void OdbcConnection::doEndTransaction(bool commit)
{
    if (leftBusy()) {  // a rollback asked for is then done
        renewSession();
        if (commit)
            throw transactionRolledBack(true);
        return;
    }
    const SQLRETURN ret = SQLEndTran(SQL_HANDLE_DBC, FDbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    const DbDiagRecords records = odbcSucceeded(ret) ? DbDiagRecords() : odbcDiagRecords(SQL_HANDLE_DBC, FDbc);
    // Back to one transaction per statement whatever the end gave.
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (!odbcSucceeded(ret))
        throw OdbcError(records.isEmpty() ? DbDiagRecords{{QStringLiteral("HY000"), 0,
                                                            QStringLiteral("Ending the transaction failed")}}
                                          : records);
}

}  // namespace vimo
