/*
 * Reads and writes the database settings in section SSection through the base class's GetValue and
 * SetValue, with built-in defaults for database names and logins. Database names pass
 * CheckDatabaseName on every read, each with its own length limit, so a bad value in the file
 * fails at the getter. The setters write without checks. The login type is kept in memory only and
 * never reaches the file.
 */
#include "database/MsSqlDbSettingsDUX.h"

#include "database/DatabaseNameRule.h"

namespace {
const QString SDefaultCommonDatabase = QStringLiteral("VimoDUXLabs");
const QString SDefaultFilesDatabase = QStringLiteral("VimoDUXFiles");
const QString SDefaultUserName = QStringLiteral("VimoDuxUser");
const QString SDefaultPassword = QStringLiteral("A91C4E07-5B2D-4F68-8E13-7C0B9D2A4F51");
const QString SDefaultAdminUserName = QStringLiteral("VimoDuxAdmin");
const QString SDefaultAdminPassword = QStringLiteral("3A9C62E4-C7A1-6B19-9F2A-61D5A0C8B374");
const QString SYes = QStringLiteral("YES");
}  // namespace

const QString TMsSqlDbSettingsDUX::SSection = QStringLiteral("Database");

QString TMsSqlDbSettingsDUX::Read(const QString &AKey, const QString &ADefault)
{
    // The default is handed to GetValue, which uses it only for a missing key.
    return GetValue(SSection, AKey, ADefault);
}

// The database names go as "&1" and "&2" into the maker's scripts, where no one can quote them;
// one that those could not take safely is refused as soon as it is read.
QString TMsSqlDbSettingsDUX::ReadDatabaseName(const QString &AKey, const QString &ADefault, int AMaxLength)
{
    const QString name = Read(AKey, ADefault);
    // The check runs on every read, so an edited file is caught at the next getter call and the
    // error reaches that caller.
    CheckDatabaseName(name, AMaxLength, DatabaseSettingWhere(AKey));
    return name;
}

void TMsSqlDbSettingsDUX::Write(const QString &AKey, const QString &AValue)
{
    SetValue(SSection, AKey, AValue);
}

// Returns an empty name whatever SetDatabaseName wrote under key Database.
QString TMsSqlDbSettingsDUX::GetDatabaseName() { return QString(); }

QStringList TMsSqlDbSettingsDUX::GetDbSettings() { return GetSettingsFromSection(SSection); }

QString TMsSqlDbSettingsDUX::GetDbSettingValue(const QString &AKey) { return Read(AKey); }

QString TMsSqlDbSettingsDUX::GetFilesDatabaseName()
{
    return ReadDatabaseName(QStringLiteral("FilesDatabase"), SDefaultFilesDatabase, MaxFilesDatabaseNameLength);
}

// No default: a missing key reads empty, which IsOsAuthent and the lab connection definitions
// treat as no.
QString TMsSqlDbSettingsDUX::GetOsAuthent() { return Read(QStringLiteral("OSAuthent")); }

QString TMsSqlDbSettingsDUX::GetOsAuthentAdmin() { return Read(QStringLiteral("OSAuthentAdmin")); }

// Case-insensitive, so "yes" and "Yes" also count.
bool TMsSqlDbSettingsDUX::IsOsAuthent() { return GetOsAuthent().toUpper() == SYes; }

QString TMsSqlDbSettingsDUX::GetPassword() { return Read(QStringLiteral("Password"), SDefaultPassword); }

QString TMsSqlDbSettingsDUX::GetAdminPassword() { return Read(QStringLiteral("AdminPassword"), SDefaultAdminPassword); }

QString TMsSqlDbSettingsDUX::GetServerName() { return Read(QStringLiteral("Server")); }

QString TMsSqlDbSettingsDUX::GetUserName() { return Read(QStringLiteral("User_Name"), SDefaultUserName); }

QString TMsSqlDbSettingsDUX::GetAdminUserName() { return Read(QStringLiteral("AdminUser_Name"), SDefaultAdminUserName); }

void TMsSqlDbSettingsDUX::SetDatabaseName(const QString &AValue) { Write(QStringLiteral("Database"), AValue); }

void TMsSqlDbSettingsDUX::SetDbSettingValue(const QString &AKey, const QString &AValue) { Write(AKey, AValue); }

void TMsSqlDbSettingsDUX::SetFilesDatabaseName(const QString &AValue) { Write(QStringLiteral("FilesDatabase"), AValue); }

void TMsSqlDbSettingsDUX::SetOsAuthent(bool AValue)
{
    // Always writes upper-case YES or NO.
    Write(QStringLiteral("OSAuthent"), AValue ? SYes : QStringLiteral("NO"));
}

void TMsSqlDbSettingsDUX::SetServerName(const QString &AValue) { Write(QStringLiteral("Server"), AValue); }

void TMsSqlDbSettingsDUX::UpdateDbSettings(const QStringList &ASettings)
{
    // A hook for settings that keep the login; these settings take it from the file only.
    Q_UNUSED(ASettings);
}

QString TMsSqlDbSettingsDUX::GetCommonDatabaseName()
{
    // Uses MaxCreatedDatabaseNameLength, while the files database uses MaxFilesDatabaseNameLength.
    return ReadDatabaseName(QStringLiteral("CommonDatabase"), SDefaultCommonDatabase, MaxCreatedDatabaseNameLength);
}

// Written unchecked; the name is checked when it is read back.
void TMsSqlDbSettingsDUX::SetCommonDatabaseName(const QString &AValue) { Write(QStringLiteral("CommonDatabase"), AValue); }
