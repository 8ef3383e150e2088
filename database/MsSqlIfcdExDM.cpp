/*
 * Extends the main connection module for use where the database is chosen per use. The stored
 * database is blanked at construction, and the settings check looks at the common database
 * instead. After each connect or disconnect the base work runs first, then NotifyConnected or
 * NotifyDisconnected, then the optional listener. The derived settings provider is kept in its own
 * field next to the base class's copy.
 */
#include "database/MsSqlIfcdExDM.h"

#include "platform/odbc/SqlText.h"

TMsSqlDatabaseExDM::TMsSqlDatabaseExDM() : TMsSqlDatabaseDM() {}

TMsSqlDatabaseExDM::TMsSqlDatabaseExDM(const IMsSqlDbSettingsExPtr &ASettingsProvider,
                                       TDefaultLoginType ADefaultLoginType, const TConnectionFactory &AFactory)
    : TMsSqlDatabaseDM(ASettingsProvider, ADefaultLoginType, AFactory), FSettingsProvider(ASettingsProvider)
{
    // The database is chosen per use (common database, a lab's database), never from the file.
    MainDef()->setValue(QStringLiteral("Database"), QString());
}

bool TMsSqlDatabaseExDM::HasDbSettingsDefined()
{
    return !FSettingsProvider->GetCommonDatabaseName().isEmpty() && !FSettingsProvider->GetServerName().isEmpty();
}

void TMsSqlDatabaseExDM::RefreshInifileSettings()
{
    // Unlike the base class, this copies no database name from the settings into the definition.
    SetServerName(FSettingsProvider->GetServerName());
}

QString TMsSqlDatabaseExDM::GetSettingsCommonDatabaseName()
{
    return FSettingsProvider->GetCommonDatabaseName();
}

void TMsSqlDatabaseExDM::SetAfterConnectListener(TProc AAfterConnectProc)
{
    FAfterConnect = std::move(AAfterConnectProc);
}

void TMsSqlDatabaseExDM::SetAfterDisconnectListener(TProc AAfterDisconnectProc)
{
    FAfterDisconnect = std::move(AAfterDisconnectProc);
}

void TMsSqlDatabaseExDM::UseDatabase(const QString &ADatabaseName)
{
    // Quoted as QUOTENAME does, so a name holding "]" cannot end the identifier early.
    GetConnection()->execute(QStringLiteral("USE %1;").arg(vimo::quoteName(ADatabaseName)));
}

void TMsSqlDatabaseExDM::ConnectionAfterConnect()
{
    TMsSqlDatabaseDM::ConnectionAfterConnect();
    NotifyConnected();
    // The listener runs last, after the files definition has been rebuilt and the notification has
    // been sent.
    if (FAfterConnect)
        FAfterConnect();
}

void TMsSqlDatabaseExDM::ConnectionAfterDisconnect()
{
    TMsSqlDatabaseDM::ConnectionAfterDisconnect();
    NotifyDisconnected();
    if (FAfterDisconnect)
        FAfterDisconnect();
}
