#pragma once

#include "platform/odbc/DbConnection.h"
#include "platform/odbc/OdbcDriverProfile.h"
#include "platform/odbc/OdbcEnvironment.h"

#include <optional>

namespace vimo {

// DbConnection over unixODBC. The driver and its keywords come from OdbcDriverProfile; a login
// time-out is always set, so a server that accepts and never answers ends in an error.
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
    void setTimeouts(int seconds);
    void freeHandle();

    SQLHDBC FDbc = SQL_NULL_HDBC;
    std::optional<OdbcDriverProfile> FProfile;
    QString FConnectionString;
};

}  // namespace vimo
