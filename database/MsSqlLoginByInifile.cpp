/*
 * Turns the stored settings into a login. Each Fetch reads the user or admin entries afresh
 * through the settings provider, puts built-in names and passwords in place of empty ones, and
 * writes the result into the base class's fields. The OS-authentication type does not read the
 * settings at all.
 */
#include "database/MsSqlLoginByInifile.h"
#include "foundation/VimoArgumentCheck.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

namespace {
// The logins that the sibling product's databases are set up with.
const QString SBuiltInUserName = QStringLiteral("VimoQelUser");
const QString SBuiltInUserPassword = QStringLiteral("B47F0A19-2E6C-7F27-A5B1-9C3E7F20D648");
const QString SBuiltInAdminName = QStringLiteral("VimoQelAdmin");
const QString SBuiltInAdminPassword = QStringLiteral("5D2E9C81-F04B-4A76-B3C8-E1A7264F90DB");
const QString SYes = QStringLiteral("YES");

// Only an empty value is replaced; a value made of spaces is kept as it is.
QString OrDefault(const QString &AValue, const QString &ADefault)
{
    return AValue.isEmpty() ? ADefault : AValue;
}
}  // namespace

TIniFileLoginData::TIniFileLoginData(const IMsSqlDbSettingsPtr &ASettingsProvider, TDefaultLoginType ADefault)
    : FDefaultLoginType(ADefault), FSettingsProvider(ASettingsProvider)
{
    CheckArgumentNotNil(ASettingsProvider, QStringLiteral("ASettingsProvider"));
}

TIniFileLoginData::TStoredLogin TIniFileLoginData::ReadStoredLogin()
{
    switch (FDefaultLoginType) {
    case TDefaultLoginType::User:
        return {FSettingsProvider->GetOsAuthent().toUpper(), OrDefault(FSettingsProvider->GetUserName(), SBuiltInUserName),
                OrDefault(FSettingsProvider->GetPassword(), SBuiltInUserPassword)};
    case TDefaultLoginType::Admin:
        return {FSettingsProvider->GetOsAuthentAdmin().toUpper(),
                OrDefault(FSettingsProvider->GetAdminUserName(), SBuiltInAdminName),
                OrDefault(FSettingsProvider->GetAdminPassword(), SBuiltInAdminPassword)};
    // Unknown ends up here too and behaves like OS authentication: the flag is "YES" and there is
    // no name or password.
    default:
        return {SYes, QString(), QString()};
    }
}

void TIniFileLoginData::Fetch()
{
    // OS authentication only sets the flag; the name and password stay empty.
    if (FDefaultLoginType == TDefaultLoginType::OsAuthentication) {
        SetUseOsAuthent(true);
        return;
    }
    const TStoredLogin login = ReadStoredLogin();
    SetUserName(login.UserName);
    SetPassword(login.Password);
    // The flag was upper-cased in ReadStoredLogin, so "yes" in the settings also turns OS
    // authentication on; any other value, empty included, means an SQL login.
    SetUseOsAuthent(login.Flag == SYes);
}
