#pragma once

#include "platform/odbc/DbConnection.h"
#include "platform/odbc/OdbcDriverProfile.h"
#include "platform/odbc/OdbcEnvironment.h"

#include <optional>

namespace vimo {

// DbConnection over unixODBC. The driver and its keywords come from OdbcDriverProfile; a login
// time-out is always set, so a server that accepts and never answers ends in an error. A
// statement that failed in the driver leaves the connection usable, as one that failed in the
// server does: where the driver keeps the connection busy after such a failure, the next request
// of any kind finds it renewed, in the same database, and nothing more goes to the old session.
// The server rolls back the transaction that was open there as that session ends: a rollback
// then succeeds, a commit or a statement fails saying that the work was rolled back, and the
// connection is out of the transaction from the moment it knows.
class OdbcConnection : public DbConnection {
public:
    OdbcConnection() = default;
    ~OdbcConnection() override;

    // The connection string of the last open (for logging; it holds the password).
    const QString &connectionString() const { return FConnectionString; }
    // The profile of the open connection; null while closed.
    const OdbcDriverProfile *profile() const { return FProfile ? &*FProfile : nullptr; }

protected:
    void doOpen(const ConnectionParams &params) override;
    void doClose() override;
    DbResult doExecute(const QString &sql, const DbParams &params) override;
    QString doCurrentDatabase() override;
    void doBeginTransaction() override;
    void doEndTransaction(bool commit) override;

private:
    void connect(const OdbcDriverProfile &profile);
    void setTimeouts(int seconds);
    void freeHandle();
    void renewSession();
    DbResult runStatement(const QString &sql, const DbParams &params);
    bool leftBusy();

    SQLHDBC FDbc = SQL_NULL_HDBC;
    std::optional<OdbcDriverProfile> FProfile;
    QString FConnectionString;
    int FLoginTimeout = 0;
    bool FStatementFailed = false;  // the session's last statement failed
};

}  // namespace vimo
