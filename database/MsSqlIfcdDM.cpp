/*
 * Drives the main connection through named connection definitions. The constructor builds
 * VIMOQELDBSETTINGS from the settings and installs handlers that the connection calls back during
 * open and close. At the login step ConnectionLogin takes the waiting login or else the default
 * stored one, writes it into the definition and hands the definition back to the settings
 * provider. ConnectionError maps rejected logins to the tool's exceptions and marks the login as
 * failed, so the next open runs the login step again. After each connect the files definition is
 * copied from the main one. FLoginFailed, FLoginData and the definition manager are the state
 * these steps share.
 */
#include "database/MsSqlIfcdDM.h"
#include "foundation/VimoArgumentCheck.h"

#include "database/MsSqlErrorTypUtils.h"
#include "database/MsSqlLoginByInifile.h"
#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoCommonStringUtils.h"
#include "platform/core/Format.h"

#include <utility>

using vimo::ConnectionDefManager;
using vimo::ConnectionDefPtr;
using vimo::ConnectionParams;

const QString TMsSqlDatabaseDM::SMainDefName = QStringLiteral("VIMOQELDBSETTINGS");
const QString TMsSqlDatabaseDM::SFilesDefName = QStringLiteral("FILESDBSETTINGS");
const QString TMsSqlDatabaseDM::SDriverId = QStringLiteral("ODBC13MSSQLDRIVER");

namespace {
const QString SServer = QStringLiteral("Server");
const QString SDatabase = QStringLiteral("Database");
const QString SOSAuthent = QStringLiteral("OSAuthent");
const QString SUserName = QStringLiteral("User_Name");
const QString SPassword = QStringLiteral("Password");
const QString SYes = QStringLiteral("YES");
const QString SDiscovering = QStringLiteral("discovering...");
}  // namespace

TMsSqlDatabaseDM::TMsSqlDatabaseDM()
{
    RaiseStartWithoutSettings();
}

TMsSqlDatabaseDM::TMsSqlDatabaseDM(const IMsSqlDbSettingsPtr &ASettingsProvider,
                                   TDefaultLoginType ADefaultLoginType, const TConnectionFactory &AFactory)
{
    CheckArgumentNotNil(ASettingsProvider, QStringLiteral("ini-fil-inställningarna"));
    FSettingsProvider = ASettingsProvider;
    FConnection = TFireDacUtils::NewConnection(AFactory);
    FServerDiscovery = std::make_unique<vimo::SqlServerDiscovery>();
    InstallConnectionHandlers();
    FDefaultLoginData = std::make_shared<TIniFileLoginData>(ASettingsProvider, ADefaultLoginType);
    // ApplyLogin calls Fetch again at every login step, so this first read only fills the fields
    // early.
    FDefaultLoginData->Fetch();
    // Must come after FSettingsProvider is stored, because it reads the settings through it.
    BuildMainDefinition();
}

TMsSqlDatabaseDM::~TMsSqlDatabaseDM()
{
    // The handlers point at this module, which someone holding the connection may outlive.
    FConnection->setLoginHandler({});
    FConnection->setErrorHandler({});
    FConnection->setAfterConnectHandler({});
    FConnection->setAfterDisconnectHandler({});
    // The handlers are cleared first, so the after-disconnect event of this close no longer
    // reaches the module; the catch keeps an exception from leaving the destructor, which would
    // end the program.
    try {
        FConnection->close();
    } catch (...) {
        // A connection that fails to close has nothing left to lose at shutdown.
    }
}

void TMsSqlDatabaseDM::InstallConnectionHandlers()
{
    FConnection->setLoginHandler([this](vimo::DbConnection &) { ConnectionLogin(); });
    // Errors during open reach ConnectionError, which throws from inside the open for rejected
    // logins and returns without throwing for every other error.
    FConnection->setErrorHandler([this](vimo::DbConnection &, const vimo::OdbcError &AError) { ConnectionError(AError); });
    FConnection->setAfterConnectHandler([this](vimo::DbConnection &) { ConnectionAfterConnect(); });
    FConnection->setAfterDisconnectHandler([this](vimo::DbConnection &) { ConnectionAfterDisconnect(); });
}

void TMsSqlDatabaseDM::BuildMainDefinition()
{
    const QStringList settings = FSettingsProvider->GetDbSettings();
    TFireDacUtils::GetConnectionDef(SMainDefName, SDriverId)->edit([&](ConnectionParams &params) {
        // The file's values are copied first, so the encryption values set after them override any
        // that the file gives.
        TFireDacUtils::CopyParamValuesFromStrings(settings, params);
        params.setValue(QStringLiteral("Encrypt"), QStringLiteral("Yes"));
        const QString advanced = QStringLiteral("ODBCAdvanced");
        // TrustServerCertificate is added to any ODBCAdvanced value from the file, with ";" as
        // separator, instead of replacing it.
        params.setValue(advanced, TVimoStrObj::AddToString(params.value(advanced),
                                                          QStringLiteral("TrustServerCertificate=Yes"),
                                                          QStringLiteral(";")));
    });
}

ConnectionDefPtr TMsSqlDatabaseDM::MainDef()
{
    return TFireDacUtils::GetConnectionDef(SMainDefName);
}

QString TMsSqlDatabaseDM::MainDefValue(const QString &AName)
{
    // Opening first means the value read is the one the live connection uses, after any login step
    // has edited the definition; the call raises whatever Connect raises.
    Connect();
    const ConnectionDefPtr def = ConnectionDefManager::instance().find(SMainDefName);
    // A missing main definition ends the call with an error rather than returning an empty value.
    if (!def)
        RaiseInfoInstr(QStringLiteral("Fel i databas"), QStringLiteral("Ingen anslutningsinformation satt"));
    return def->value(AName);
}

void TMsSqlDatabaseDM::ConnectionLogin()
{
    // A bound connection keeps the login in its definition until a login is rejected or a new
    // one is asked for.
    if (!FLoginFailed && !FConnection->connectionDefName().isEmpty())
        return;
    // Cleared before the login is applied, so a cancelled login does not leave it set; a rejected
    // new login sets it again through ConnectionError.
    FLoginFailed = false;
    // A waiting login serves one login step, also one that it ends: kept after a cancel it
    // would abort every later connect silently, the dialog never shown again.
    if (const IMsSqlLoginDataPtr waiting = std::exchange(FLoginData, nullptr))
        ApplyLogin(*waiting);
    else
        ApplyLogin(*FDefaultLoginData);
    // Binding the connection to the main definition is what makes later opens skip the login step
    // until FLoginFailed is set again.
    FConnection->setConnectionDefName(SMainDefName);
}

void TMsSqlDatabaseDM::ApplyLogin(IMsSqlLoginData &ALoginData)
{
    // Fetch may show a dialog or re-read the settings; a Cancel answer aborts the open before the
    // definition is touched.
    ALoginData.Fetch();
    if (ALoginData.GetLoginTryResult() == TLoginTryResult::Cancel)
        vimo::Abort();
    const ConnectionDefPtr def = MainDef();
    def->edit([&](ConnectionParams &params) {
        // With OS authentication only the flag is written; the user name and password already in
        // the definition stay as they were.
        if (ALoginData.GetUseOsAuthent()) {
            params.setValue(SOSAuthent, SYes);
            return;
        }
        params.setValue(SOSAuthent, QStringLiteral("NO"));
        params.setValue(SUserName, ALoginData.GetUserName());
        params.setValue(SPassword, ALoginData.GetPassword());
    });
    // The whole parameter list, password included, goes back to the settings provider after each
    // applied login.
    FSettingsProvider->UpdateDbSettings(def->params().toStrings());
}

void TMsSqlDatabaseDM::ConnectionError(const vimo::OdbcError &AError)
{
    switch (TErrorTypUtils::MsSqlExceptionToErrorTyp(AError)) {
    case TMsSqlErrorTyp::DatabaseNotAccessible:
        // An inaccessible database leaves FLoginFailed clear: the login itself was accepted, so
        // the next open reuses it.
        throw EVimoSqlDatabaseInaccessible(AError.Message());
    case TMsSqlErrorTyp::LoginFailed:
        // Set before throwing, so the next open runs the login step again instead of reusing the
        // rejected login in the bound definition.
        FLoginFailed = true;
        throw EVimoSqlUserPasswordInvalid(AError.Message());
    default:
        return;
    }
}

void TMsSqlDatabaseDM::ConnectionAfterConnect()
{
    RebuildFilesDefinition();
}

void TMsSqlDatabaseDM::RebuildFilesDefinition()
{
    // The files definition takes every value of the main one, including the login just used, and
    // differs only in the database, which comes from the settings' files database name.
    const ConnectionParams main = ConnectionDefManager::instance().get(SMainDefName)->params();
    const QString filesDatabase = FSettingsProvider->GetFilesDatabaseName();
    TFireDacUtils::GetConnectionDef(SFilesDefName)->edit([&](ConnectionParams &params) {
        TFireDacUtils::CopyParamValues(main, params);
        params.setValue(SDatabase, filesDatabase);
    });
}

vimo::DbConnectionPtr TMsSqlDatabaseDM::Connect()
{
    // open runs the installed handlers: the login step when one is needed, the error mapping on
    // failure, then the after-connect chain.
    FConnection->open();
    return FConnection;
}

void TMsSqlDatabaseDM::Disconnect()
{
    FConnection->close();
    // Unlike Reconnect, this also takes the stored login out of the main definition.
    TFireDacUtils::RemoveConnectionLogin(SMainDefName);
}

vimo::DbConnectionPtr TMsSqlDatabaseDM::Reconnect()
{
    // Only the connection closes; the definition keeps its login, so with FLoginFailed clear the
    // reopen skips the login step.
    FConnection->close();
    return Connect();
}

void TMsSqlDatabaseDM::ReLogin(const IMsSqlLoginDataPtr &ALoginData)
{
    Disconnect();
    // Forces the login step on the next open even though the connection is still bound, and
    // ConnectionLogin then uses ALoginData as the waiting login.
    FLoginFailed = true;
    FLoginData = ALoginData;
    Connect();
}

bool TMsSqlDatabaseDM::IsConnected()
{
    return FConnection->isConnected();
}

void TMsSqlDatabaseDM::FillServersList(QStringList &AList)
{
    // One search at a time: while it runs the list says so; once it has ended the list is
    // what answered (possibly nothing), and the call after an empty answer searches anew.
    vimo::SqlServerDiscovery &discovery = *FServerDiscovery;
    // A search starts when none is running and either none has finished yet, or the last one found
    // nothing and that empty list was already handed out. Example: the first call starts a search
    // and returns "discovering..."; once it ends empty, the next call returns an empty list and
    // sets FServerListDelivered, and the call after that searches anew. A non-empty result is
    // returned on every later call without searching again.
    const bool searchAgain = !discovery.isRunning()
        && (!discovery.isFinished() || (FServerListDelivered && discovery.servers().isEmpty()));
    if (searchAgain) {
        FServerListDelivered = false;
        discovery.start();
    }
    AList.clear();
    if (!discovery.isFinished()) {
        AList << SDiscovering;
        return;
    }
    AList << discovery.servers();
    FServerListDelivered = true;
}

TConnectionInfo TMsSqlDatabaseDM::GetConnectionInfo()
{
    TConnectionInfo info;
    info.Init();
    const ConnectionDefPtr def = ConnectionDefManager::instance().find(SMainDefName);
    if (!def)
        return info;
    const ConnectionParams params = def->params();
    info.Server = params.value(SServer);
    info.Database = params.value(SDatabase);
    // Upper-casing makes "yes" and "Yes" count as the OS login too; in that case Pwd stays empty.
    if (params.value(SOSAuthent).toUpper() == SYes) {
        info.LoggedInInfo = QStringLiteral("Windows");
    } else {
        info.LoggedInInfo = params.value(SUserName);
        info.Pwd = params.value(SPassword);
    }
    return info;
}

QString TMsSqlDatabaseDM::GetDatabaseName() { return MainDefValue(SDatabase); }

QString TMsSqlDatabaseDM::GetServerName() { return MainDefValue(SServer); }

QString TMsSqlDatabaseDM::GetSettingsDatabaseName() { return FSettingsProvider->GetDatabaseName(); }

QString TMsSqlDatabaseDM::GetSettingsFileDatabaseName() { return FSettingsProvider->GetFilesDatabaseName(); }

QString TMsSqlDatabaseDM::GetSettingsServerName() { return FSettingsProvider->GetServerName(); }

bool TMsSqlDatabaseDM::HasDbSettingsDefined()
{
    return !FSettingsProvider->GetDatabaseName().isEmpty() && !FSettingsProvider->GetServerName().isEmpty();
}

void TMsSqlDatabaseDM::RefreshInifileSettings()
{
    // SetServerName closes the connection only when the server really changes; the database name
    // is written without closing it.
    SetServerName(FSettingsProvider->GetServerName());
    MainDef()->setValue(SDatabase, FSettingsProvider->GetDatabaseName());
}

void TMsSqlDatabaseDM::SetDatabaseName(const QString &AValue)
{
    MainDef()->setValue(SDatabase, AValue);
}

void TMsSqlDatabaseDM::SetServerName(const QString &AName)
{
    const ConnectionDefPtr def = MainDef();
    // Exact comparison: a name that differs only in case still closes the connection and replaces
    // the value.
    if (def->value(SServer) == AName)
        return;
    // Closing first means the next Connect opens against the new server.
    FConnection->close();
    def->setValue(SServer, AName);
}
