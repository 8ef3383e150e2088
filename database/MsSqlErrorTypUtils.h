#pragma once

#include "foundation/MsSqlErrorUtils.h"
#include "platform/odbc/OdbcError.h"

#include <exception>

// Sorts database errors into the few kinds the tool reacts to.
class TErrorTypUtils {
public:
    TErrorTypUtils() = delete;

    // NoMsSql for anything that is not a database error, whatever its text says.
    static TMsSqlErrorTyp ExceptionToMsSqlErrorTyp(const std::exception &AException);
    // A rejected login is LoginFailed, unless a record carries "42000": then the login was
    // fine but its database may not be opened (DatabaseNotAccessible). All else: OtherError.
    static TMsSqlErrorTyp MsSqlExceptionToErrorTyp(const vimo::OdbcError &AMsSqlException);

private:
    static bool HasSqlState(const vimo::OdbcError &AMsSqlException, const QString &ASqlState);
};
