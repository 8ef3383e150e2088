/*
 * Gives the connection summary its placeholder values and its one-line form, and builds the two
 * login exceptions. Both exceptions share the title and the "login failed" instruction and differ
 * only in the explanation, while the driver's message is passed on as the original error.
 */
#include "database/MsSqlDmIfc.h"

#include "platform/core/Format.h"

namespace {
const QString STitle = QStringLiteral("Fel");
const QString SLoginFailedInstr = QStringLiteral("Inloggning i databasen misslyckad!");
const QString SDatabaseInaccessible = QStringLiteral("Databasen är inte tillgänglig.");
const QString SUserPasswordInvalid = QStringLiteral("Angivet lösenord eller användarnamn felaktigt.");
}  // namespace

// A fresh summary shows "-" rather than empty text for anything no definition supplies;
// GetConnectionInfo returns it this way when the main definition is missing.
void TConnectionInfo::Init()
{
    Server = QStringLiteral("-");
    Database = QStringLiteral("-");
    LoggedInInfo = QStringLiteral("-");
}

QString TConnectionInfo::FormatOneLine() const
{
    return vimo::Format(QStringLiteral("%s - %s - Inloggad: %s"), Server, Database, LoggedInInfo);
}

EVimoSqlDatabaseInaccessible::EVimoSqlDatabaseInaccessible(const QString &AOrigError)
    : EVimoSqlException(STitle, SLoginFailedInstr, SDatabaseInaccessible, AOrigError, true)
{
}

EVimoSqlUserPasswordInvalid::EVimoSqlUserPasswordInvalid(const QString &AOrigError)
    : EVimoSqlException(STitle, SLoginFailedInstr, SUserPasswordInvalid, AOrigError, true)
{
}
