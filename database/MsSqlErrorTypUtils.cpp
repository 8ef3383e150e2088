/*
 * Maps exceptions to TMsSqlErrorTyp in two stages: a dynamic_cast first narrows any std::exception
 * to an ODBC error, then the error's kind and its diagnostic records decide the category.
 */
#include "database/MsSqlErrorTypUtils.h"

TMsSqlErrorTyp TErrorTypUtils::ExceptionToMsSqlErrorTyp(const std::exception &AException)
{
    const auto *native = dynamic_cast<const vimo::OdbcError *>(&AException);
    return native ? MsSqlExceptionToErrorTyp(*native) : TMsSqlErrorTyp::NoMsSql;
}

TMsSqlErrorTyp TErrorTypUtils::MsSqlExceptionToErrorTyp(const vimo::OdbcError &AMsSqlException)
{
    if (AMsSqlException.kind() != vimo::DbErrorKind::UserPasswordInvalid)
        return TMsSqlErrorTyp::OtherError;
    return HasSqlState(AMsSqlException, QStringLiteral("42000")) ? TMsSqlErrorTyp::DatabaseNotAccessible
                                                                  : TMsSqlErrorTyp::LoginFailed;
}

bool TErrorTypUtils::HasSqlState(const vimo::OdbcError &AMsSqlException, const QString &ASqlState)
{
    // One matching record is enough; the comparison is exact, so a state written with other
    // spacing would not match.
    for (const vimo::DbDiagRecord &record : AMsSqlException.records())
        if (record.sqlState == ASqlState)
            return true;
    return false;
}
