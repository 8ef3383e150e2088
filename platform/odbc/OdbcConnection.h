#pragma once

#include "platform/odbc/DbConnection.h"
#include "platform/odbc/OdbcDriverProfile.h"
#include "platform/odbc/OdbcEnvironment.h"

#include <optional>

namespace vimo {

// DbConnection over unixODBC. The driver and its keywords come from OdbcDriverProfile; a login
// time-out is always set, so a server that accepts and never answers ends in an error. A
// statement that failed in the driver leaves the connection usable, as one that failed in the
// server does: where the driver keeps the connection busy after such a failure, the next
// statement finds it renewed, in the same database (outside a transaction, which such a renewal
// would lose: there the statement fails, saying so).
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

    SQLHDBC FDbc = SQL_NULL_HDBC;
    std::optional<OdbcDriverProfile> FProfile;
    QString FConnectionString;
    int FLoginTimeout = 0;
};

}  // namespace vimo
