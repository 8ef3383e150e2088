/*
 * Pairs a module stub whose connection calls all land on one shared fake session with a settings
 * stub backed by a plain map. Connect, Reconnect and GetConnection hand out the same session
 * object, so statements a service runs are scripted and inspected through session(). The session's
 * connect and disconnect hooks are bound once in the constructor and forward to whatever listeners
 * are set later; the destructor unbinds them. Server names, login data and connection info are
 * fixed answers rather than settings.
 */
#pragma once

// Header only: a database module and database settings for tests of the services that work
// over the main connection. The module's connection is a scripted fake SQL Server session;
// connecting runs the after-connect listener and disconnecting the after-disconnect listener,
// only on a real change of state, as the real module does.

#include "database/MsSqlDbSettingsExIfc.h"
#include "database/MsSqlExDmIfc.h"
#include "tests/support/FakeMsSqlSession.h"

#include <QMap>

namespace vimo {

class FakeMsSqlExDm : public IMsSqlExDmInterface {
public:
    explicit FakeMsSqlExDm(QString commonDatabase = QStringLiteral("VimoDUXLabs"))
        : FSession(std::make_shared<FakeMsSqlSession>()), FCommonDatabase(std::move(commonDatabase))
    {
        // The listener is read when the hook fires, not when it is bound, so
        // SetAfterConnectListener may come after construction and an empty listener is skipped.
        FSession->setAfterConnectHandler([this](DbConnection &) {
            if (FAfterConnect)
                FAfterConnect();
        });
        FSession->setAfterDisconnectHandler([this](DbConnection &) {
            if (FAfterDisconnect)
                FAfterDisconnect();
        });
    }
    // The session is shared and may still be held by callers after the module dies; clearing the
    // hooks stops them calling into a destroyed module through the captured this.
    ~FakeMsSqlExDm() override
    {
        FSession->setAfterConnectHandler(nullptr);
        FSession->setAfterDisconnectHandler(nullptr);
    }

    FakeMsSqlSession &session() { return *FSession; }
    bool hasAfterConnectListener() const { return bool(FAfterConnect); }
    bool hasAfterDisconnectListener() const { return bool(FAfterDisconnect); }

    // Opening happens before the pointer is returned, so a queued connect failure on the session
    // throws out of Connect and no connection is handed out.
    DbConnectionPtr Connect() override
    {
        FSession->open();
        return FSession;
    }
    void Disconnect() override { FSession->close(); }
    DbConnectionPtr GetConnection() override { return FSession; }
    // Always closes before opening, even when the session is already closed.
    DbConnectionPtr Reconnect() override
    {
        FSession->close();
        return Connect();
    }
    // Stored as the session's Database parameter, which GetDatabaseName reads back.
    void SetDatabaseName(const QString &name) override { FSession->params().setValue(QStringLiteral("Database"), name); }
    void FillServersList(QStringList &) override {}
    TConnectionInfo GetConnectionInfo() override
    {
        TConnectionInfo info;
        info.Init();
        return info;
    }
    QString GetDatabaseName() override { return FSession->params().value(QStringLiteral("Database")); }
    QString GetConnectionDefName() override { return QStringLiteral("VIMOQELDBSETTINGS"); }
    // No login data exists; callers get a null pointer.
    IMsSqlLoginDataPtr GetLoginData() override { return nullptr; }
    QString GetServerName() override { return QStringLiteral("SRV1"); }
    QString GetSettingsDatabaseName() override { return QString(); }
    QString GetSettingsFileDatabaseName() override { return QStringLiteral("VimoDUXFiles"); }
    QString GetSettingsServerName() override { return QStringLiteral("SRV1"); }
    bool HasDbSettingsDefined() override { return true; }
    bool IsConnected() override { return FSession->isConnected(); }
    void RefreshInifileSettings() override {}
    // Ignores the login data given and just reconnects.
    void ReLogin(const IMsSqlLoginDataPtr &) override { Reconnect(); }
    void SetLoginData(const IMsSqlLoginDataPtr &) override {}
    void SetServerName(const QString &) override {}
    QString GetSettingsCommonDatabaseName() override { return FCommonDatabase; }
    void SetAfterConnectListener(TProc proc) override { FAfterConnect = std::move(proc); }
    void SetAfterDisconnectListener(TProc proc) override { FAfterDisconnect = std::move(proc); }
    // Runs as a real statement, so it is recorded; the session answers a plain USE itself unless a
    // test scripted that text, and fails when a database list is set without that name.
    void UseDatabase(const QString &name) override { FSession->execute(QStringLiteral("USE [%1];").arg(name)); }

private:
    std::shared_ptr<FakeMsSqlSession> FSession;
    QString FCommonDatabase;
    TProc FAfterConnect;
    TProc FAfterDisconnect;
};

// Section "Database" of the settings as a map, with the settings' defaults.
class FakeDbSettings : public IMsSqlDbSettingsEx {
public:
    // Defaults every test starts with; OSAuthent is absent, so IsOsAuthent is false until set.
    QMap<QString, QString> values{{QStringLiteral("Server"), QStringLiteral("SRV1")},
                                  {QStringLiteral("User_Name"), QStringLiteral("VimoDuxUser")},
                                  {QStringLiteral("Password"), QStringLiteral("userpwd")},
                                  {QStringLiteral("AdminUser_Name"), QStringLiteral("VimoDuxAdmin")},
                                  {QStringLiteral("AdminPassword"), QStringLiteral("adminpwd")},
                                  {QStringLiteral("CommonDatabase"), QStringLiteral("VimoDUXLabs")},
                                  {QStringLiteral("FilesDatabase"), QStringLiteral("VimoDUXFiles")}};

    QString GetServerName() override { return values.value(QStringLiteral("Server")); }
    QString GetOsAuthent() override { return values.value(QStringLiteral("OSAuthent")); }
    QString GetOsAuthentAdmin() override { return values.value(QStringLiteral("OSAuthentAdmin")); }
    // Compares trimmed and upper-cased, so " yes " counts; any other text, including empty, is
    // false.
    bool IsOsAuthent() override { return GetOsAuthent().trimmed().toUpper() == QLatin1String("YES"); }
    void SetOsAuthent(bool value) override
    {
        values[QStringLiteral("OSAuthent")] = value ? QStringLiteral("YES") : QStringLiteral("NO");
    }
    QString GetUserName() override { return values.value(QStringLiteral("User_Name")); }
    QString GetPassword() override { return values.value(QStringLiteral("Password")); }
    QString GetAdminUserName() override { return values.value(QStringLiteral("AdminUser_Name")); }
    QString GetAdminPassword() override { return values.value(QStringLiteral("AdminPassword")); }
    QString GetCommonDatabaseName() override { return values.value(QStringLiteral("CommonDatabase")); }
    QString GetFilesDatabaseName() override { return values.value(QStringLiteral("FilesDatabase")); }
    QString GetDatabaseName() override { return QString(); }
    QStringList GetDbSettings() override { return {}; }
    // Reads any key of the map, so a value stored by SetDatabaseName under Database shows here
    // though GetDatabaseName answers empty.
    QString GetDbSettingValue(const QString &key) override { return values.value(key); }
    TDefaultLoginType GetDefaultLoginType() override { return TDefaultLoginType::Unknown; }
    void SetDatabaseName(const QString &value) override { values[QStringLiteral("Database")] = value; }
    void SetDbSettingValue(const QString &key, const QString &value) override { values[key] = value; }
    void SetDefaultLoginType(TDefaultLoginType) override {}
    void SetFilesDatabaseName(const QString &value) override { values[QStringLiteral("FilesDatabase")] = value; }
    void SetServerName(const QString &value) override { values[QStringLiteral("Server")] = value; }
    void UpdateDbSettings(const QStringList &) override {}
    void SetCommonDatabaseName(const QString &value) override { values[QStringLiteral("CommonDatabase")] = value; }
};

}  // namespace vimo
