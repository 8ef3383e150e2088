#pragma once

#include "foundation/VimoBaseExceptions.h"
#include "platform/odbc/DbConnection.h"

#include <QString>
#include <QStringList>

#include <memory>

// The current connection as the main window shows it.
struct TConnectionInfo {
    QString Server;
    QString Database;
    QString LoggedInInfo;  // the SQL login name, or "Windows" for the operating-system login
    QString Pwd;

    // Server, database and login become "-"; the password is left alone.
    void Init();
    QString FormatOneLine() const;
};

// Whether a login goes ahead after the login data has been fetched.
enum class TLoginTryResult { Cancel = 0, Retry = 1 };

// A login for the main connection: the operating-system account, or an SQL Server user and
// password. Call Fetch first, then read the result.
class IMsSqlLoginData {
public:
    virtual ~IMsSqlLoginData() = default;

    virtual void Fetch() = 0;
    virtual TLoginTryResult GetLoginTryResult() = 0;
    virtual QString GetPassword() = 0;
    virtual bool GetUseOsAuthent() = 0;
    virtual QString GetUserName() = 0;
    virtual void SetLoginTryResult(TLoginTryResult AValue) = 0;
    virtual void SetPassword(const QString &AValue) = 0;
    virtual void SetUseOsAuthent(bool AValue) = 0;
    virtual void SetUserName(const QString &AValue) = 0;
};

using IMsSqlLoginDataPtr = std::shared_ptr<IMsSqlLoginData>;

// Login failures of the main connection, in the tool's own words; the driver's text is kept
// as the explanation.
class EVimoSqlException : public EVimoInfo {
public:
    using EVimoInfo::EVimoInfo;
};

class EVimoSqlDatabaseInaccessible : public EVimoSqlException {
public:
    explicit EVimoSqlDatabaseInaccessible(const QString &AOrigError);
};

class EVimoSqlUserPasswordInvalid : public EVimoSqlException {
public:
    explicit EVimoSqlUserPasswordInvalid(const QString &AOrigError);
};

// The module that owns the tool's one main database connection.
class IMsSqlDmInterface {
public:
    virtual ~IMsSqlDmInterface() = default;

    // Opens the main connection (login step, error mapping, after-connect chain).
    virtual vimo::DbConnectionPtr Connect() = 0;
    // Closes the connection and removes the login from the main definition.
    virtual void Disconnect() = 0;
    // The SQL Server instances found on the network so far. While a search runs the list holds
    // one entry containing "discovering"; once it has ended the list holds what was found,
    // and is empty when nothing answered (so a poller can tell "still looking" from "none").
    virtual void FillServersList(QStringList &AList) = 0;
    // The connection, open or not.
    virtual vimo::DbConnectionPtr GetConnection() = 0;
    virtual TConnectionInfo GetConnectionInfo() = 0;
    // Connects first.
    virtual QString GetDatabaseName() = 0;
    virtual QString GetConnectionDefName() = 0;
    // The login waiting for the next login step; null when none.
    virtual IMsSqlLoginDataPtr GetLoginData() = 0;
    // Connects first.
    virtual QString GetServerName() = 0;
    virtual QString GetSettingsDatabaseName() = 0;
    virtual QString GetSettingsFileDatabaseName() = 0;
    virtual QString GetSettingsServerName() = 0;
    virtual bool HasDbSettingsDefined() = 0;
    virtual bool IsConnected() = 0;
    // Closes (keeping the login in the definition) and connects again.
    virtual vimo::DbConnectionPtr Reconnect() = 0;
    virtual void RefreshInifileSettings() = 0;
    // Disconnects and connects again with this login.
    virtual void ReLogin(const IMsSqlLoginDataPtr &ALoginData) = 0;
    virtual void SetDatabaseName(const QString &AValue) = 0;
    // Keeps the login for the next login step, which uses it up whatever comes of it.
    virtual void SetLoginData(const IMsSqlLoginDataPtr &AValue) = 0;
    // Closes the connection when the server changes (exact comparison).
    virtual void SetServerName(const QString &AName) = 0;
};

using IMsSqlDmInterfacePtr = std::shared_ptr<IMsSqlDmInterface>;
