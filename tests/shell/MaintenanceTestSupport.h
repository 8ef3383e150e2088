#pragma once

// The main window's maintenance commands under test: the database module is a scripted SQL
// Server session that logs in like the real module (a refused login is the module's own error;
// a dialog login is asked for at the next connect), and the upgrade engine, lab register and
// script runner are the real ones over that session.

#include "platform/messages/MessageManager.h"

#include "database/LabController.h"
#include "database/MsSqlLoginDialog.h"
#include "database/MsSqlUtils.h"
#include "foundation/ProgramSettingsIfc.h"
#include "platform/shell/ShellExecute.h"
#include "shell/VerktygMainForm.h"
#include "tests/support/FakeLabsTable.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "update/DbuHandling.h"
#include "update/MsSqlScriptRunnerDM.h"

#include <QMap>

class MaintenanceDm : public vimo::FakeMsSqlExDm {
public:
    QString Server = QStringLiteral("srv,1433");
    QString Login = QStringLiteral("labadmin");
    QString Pwd = QStringLiteral("secret");
    int ReconnectCalls = 0;
    int SetLoginDataCalls = 0;

    vimo::DbConnectionPtr Connect() override
    {
        if (FPending) {
            const IMsSqlLoginDataPtr login = std::exchange(FPending, nullptr);
            login->Fetch();
            if (login->GetLoginTryResult() != TLoginTryResult::Retry)
                vimo::Abort();
            Login = login->GetUseOsAuthent() ? QStringLiteral("Windows") : login->GetUserName();
            Pwd = login->GetUseOsAuthent() ? QString() : login->GetPassword();
        }
        try {
            return FakeMsSqlExDm::Connect();
        } catch (const vimo::OdbcError &e) {
            if (e.kind() == vimo::DbErrorKind::UserPasswordInvalid)
                throw EVimoSqlUserPasswordInvalid(e.Message());
            throw;
        }
    }
    vimo::DbConnectionPtr Reconnect() override
    {
        ++ReconnectCalls;
        return FakeMsSqlExDm::Reconnect();
    }
    TConnectionInfo GetConnectionInfo() override
    {
        TConnectionInfo info;
        info.Init();
        info.Server = Server;
        info.Database = GetDatabaseName();
        info.LoggedInInfo = Login;
        info.Pwd = Pwd;
        return info;
    }
    void SetLoginData(const IMsSqlLoginDataPtr &AValue) override
    {
        ++SetLoginDataCalls;
        FPending = AValue;
    }
    // Like the real module: message 2 after every connect and 3 after every disconnect, before
    // the module's own listener.
    void SetAfterConnectListener(TProc AProc) override
    {
        FakeMsSqlExDm::SetAfterConnectListener([AProc] {
            vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(nullptr, 2);
            if (AProc)
                AProc();
        });
    }
    void SetAfterDisconnectListener(TProc AProc) override
    {
        FakeMsSqlExDm::SetAfterDisconnectListener([AProc] {
            vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(nullptr, 3);
            if (AProc)
                AProc();
        });
    }
    void ReLogin(const IMsSqlLoginDataPtr &AValue) override
    {
        Disconnect();
        FPending = AValue;
        Connect();
    }

private:
    IMsSqlLoginDataPtr FPending;
};

// The two scripts of the database-user check and the base-data script, as short texts.
class MaintenanceScripts : public IScriptHandling {
public:
    // The user scripts' package is not in the files database.
    bool PackageMissing = false;

    TDbuSteps GetDbuClientDatasetData() override { return {}; }
    QString GetScriptOfType(int AType) override
    {
        return AType == ScriptBaseData ? QStringLiteral("EXEC [&1].dbo.CheckBaseData") : QString();
    }
    QString GetScriptFileName(const QString &, int) override { return QString(); }
    QString GetUnencryptedScriptOfType(int AType) override
    {
        if (PackageMissing)
            EDownloadFileMissing::RaiseError(AType);
        if (AType == ScriptCreateUsers)
            return QStringLiteral("CREATE LOGIN [VimoDuxAdmin] FOR [&1]\r\nGO\r\nCREATE USER [VimoDuxUser] FOR [&2]");
        return QStringLiteral("ALTER ROLE db_owner ADD MEMBER [VimoDuxAdmin] IN [&1]");
    }
};

class MaintenanceSettings : public IProgramSettings {
public:
    QMap<TProgramSettingsType, QVariant> Values;
    QString GetEmptyText() override { return QString(); }
    QVariant GetProgramSettingsValue(TProgramSettingsType AType) override { return Values.value(AType); }
    QString GetSettingsPath() override { return QString(); }
    void SetProgramSettingsValue(TProgramSettingsType AType, const QVariant &AValue) override
    {
        Values[AType] = AValue;
    }
};

class MaintenanceCloud : public ICloudFileTransfer {
public:
    QString AddOns;
    QString GetAddonsJsonString() override { return AddOns; }
    QString GetDownloadNewsInfo() override { return QString(); }
    std::shared_ptr<IFileInfoList> GetFileInfoList() override { return nullptr; }
    bool GetForceUpdate() override { return false; }
    QString GetUpdateInstrFileName() override { return QString(); }
    void SetForceUpdate(bool) override {}
    std::shared_ptr<IFileInfoList> UpdateFileStorage(const TDisplayProc &) override { return nullptr; }
};

// Records what would have been started through the shell, for one scope.
class RecordedShellStarts {
public:
    struct Start {
        QString File;
        QString Params;
        QString Folder;
        vimo::ShellVerb Verb = vimo::ShellVerb::Open;
    };
    explicit RecordedShellStarts(int AResult = 42)
    {
        FPrevious = vimo::setShellExecuteHandler(
            [this, AResult](const QString &AFile, const QString &AParams, const QString &AFolder,
                            vimo::ShellVerb AVerb) {
                Starts.append({AFile, AParams, AFolder, AVerb});
                return AResult;
            });
    }
    ~RecordedShellStarts() { vimo::setShellExecuteHandler(std::move(FPrevious)); }
    RecordedShellStarts(const RecordedShellStarts &) = delete;
    RecordedShellStarts &operator=(const RecordedShellStarts &) = delete;

    QList<Start> Starts;

private:
    vimo::ShellExecuteHandler FPrevious;
};
