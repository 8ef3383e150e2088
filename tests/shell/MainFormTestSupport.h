#pragma once

// A database module and server utilities that the main window's tests drive by hand: the
// module keeps only the state the window reads and, like the real one, publishes message 2
// after a real connect and message 3 after a real disconnect.

#include "platform/app/ActionGuard.h"
#include "platform/messages/MessageManager.h"
#include "platform/ui/DialogPresenter.h"

#include "database/MsSqlExDmIfc.h"
#include "database/MsSqlUtilsIfc.h"
#include "update/WebInfoFetching.h"

#include <QApplication>
#include <QStringList>

#include <functional>
#include <memory>

class TestMsSqlDm : public IMsSqlExDmInterface {
public:
    QString SettingsServer = QStringLiteral("SRV1");
    QString CommonDatabase = QStringLiteral("VimoDUXLabs");
    bool SettingsDefined = true;
    QString Server = QStringLiteral("SRV1");
    QString Database = QStringLiteral("VimoDUXLabs");
    QString Login = QStringLiteral("VimoDuxAdmin");
    bool Connected = false;
    // Runs before every connect; throw from it to make the connect fail.
    std::function<void()> BeforeConnect;
    // Successive answers of the server search; the last one repeats.
    QList<QStringList> Discovery;
    int ConnectCalls = 0;
    int DisconnectCalls = 0;
    int ReconnectCalls = 0;
    int DiscoveryCalls = 0;
    QStringList ServerNamesSet;

    void Close()
    {
        if (!Connected)
            return;
        Connected = false;
        vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(nullptr, 3);
    }

    vimo::DbConnectionPtr Connect() override
    {
        ++ConnectCalls;
        if (BeforeConnect)
            BeforeConnect();
        if (!Connected) {
            Connected = true;
            vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(nullptr, 2);
        }
        return nullptr;
    }
    void Disconnect() override
    {
        ++DisconnectCalls;
        Close();
    }
    vimo::DbConnectionPtr Reconnect() override
    {
        ++ReconnectCalls;
        Close();
        return Connect();
    }
    void FillServersList(QStringList &AList) override
    {
        AList = Discovery.isEmpty() ? QStringList()
                                    : Discovery.at(qMin(DiscoveryCalls, int(Discovery.size()) - 1));
        ++DiscoveryCalls;
    }
    vimo::DbConnectionPtr GetConnection() override { return nullptr; }
    TConnectionInfo GetConnectionInfo() override
    {
        TConnectionInfo info;
        info.Init();
        info.Server = Server;
        info.Database = Database;
        info.LoggedInInfo = Login;
        return info;
    }
    QString GetDatabaseName() override { return Database; }
    QString GetConnectionDefName() override { return QStringLiteral("VIMOQELDBSETTINGS"); }
    IMsSqlLoginDataPtr GetLoginData() override { return nullptr; }
    QString GetServerName() override { return Server; }
    QString GetSettingsDatabaseName() override { return QString(); }
    QString GetSettingsFileDatabaseName() override { return QStringLiteral("VimoDUXFiles"); }
    QString GetSettingsServerName() override { return SettingsServer; }
    bool HasDbSettingsDefined() override { return SettingsDefined; }
    bool IsConnected() override { return Connected; }
    void RefreshInifileSettings() override { SetServerName(SettingsServer); }
    void ReLogin(const IMsSqlLoginDataPtr &) override { Reconnect(); }
    void SetDatabaseName(const QString &AValue) override { Database = AValue; }
    void SetLoginData(const IMsSqlLoginDataPtr &) override {}
    void SetServerName(const QString &AName) override
    {
        ServerNamesSet << AName;
        if (AName == Server)
            return;
        Close();
        Server = AName;
    }
    QString GetSettingsCommonDatabaseName() override { return CommonDatabase; }
    void SetAfterConnectListener(TProc) override {}
    void SetAfterDisconnectListener(TProc) override {}
    void UseDatabase(const QString &AName) override { Database = AName; }
};

class TestMsSqlUtils : public IMsSqlUtilsDataEx {
public:
    explicit TestMsSqlUtils(std::shared_ptr<TestMsSqlDm> ADm) : FDm(std::move(ADm)) {}

    bool CanOpenResult = true;
    std::function<void()> BeforeOpen;
    // Runs before the server is stored; throw from it to make the store fail.
    std::function<void()> BeforeStore;
    QStringList OpenedWith;
    QStringList Stored;

    bool CanOpenDatabase(const QString &AServerName, const QString &ADatabaseName) override
    {
        // Like the real service: the main connection ends up closed in every case.
        FDm->Close();
        OpenedWith << AServerName << ADatabaseName;
        if (BeforeOpen)
            BeforeOpen();
        return CanOpenResult;
    }
    bool DatabaseHasTables() override { return false; }
    void FillDatabaseList(const QString &, QStringList &) override {}
    QString GetConnectedComputersInfoForProgram(const QString &) override { return QString(); }
    QStringList GetInfoStringsFromSettings() override { return {}; }
    QString GetServerTCPConnectionInformation() override { return QStringLiteral("10.0.0.5:1433"); }
    void StoreSettings(const QString &, const QString &) override {}
    QString GetSettingsServerName() override { return FDm->SettingsServer; }
    QString GetSettingsDatabaseName() override { return QString(); }
    void StoreCommonSettings(const QString &AServerName) override
    {
        if (BeforeStore)
            BeforeStore();
        Stored << AServerName;
        FDm->SettingsServer = AServerName;
    }
    void FillUserDatabaseList(QStringList &) override {}

private:
    std::shared_ptr<TestMsSqlDm> FDm;
};

// Collects what reaches the application's error handler for one scope.
class CapturedErrors {
public:
    CapturedErrors()
    {
        vimo::setApplicationExceptionHandler([this](const std::exception &AError) {
            const auto *own = dynamic_cast<const vimo::Exception *>(&AError);
            Messages << (own ? own->Message() : QString::fromUtf8(AError.what()));
        });
    }
    ~CapturedErrors() { vimo::setApplicationExceptionHandler(nullptr); }
    CapturedErrors(const CapturedErrors &) = delete;
    CapturedErrors &operator=(const CapturedErrors &) = delete;

    QStringList Messages;
};

// Points the maker's web pages at a closed loopback port for one scope: the window reads them
// on every connect, and a test must never reach the real web host.
class OfflineWebPages {
public:
    OfflineWebPages() : FHost(TVimoWebFetcher::WebHost())
    {
        TVimoWebFetcher::SetWebHost(QStringLiteral("127.0.0.1:1"));
    }
    ~OfflineWebPages() { TVimoWebFetcher::SetWebHost(FHost); }
    OfflineWebPages(const OfflineWebPages &) = delete;
    OfflineWebPages &operator=(const OfflineWebPages &) = delete;

private:
    QString FHost;
};

// The refusal of a close ("Stäng") is shown for real, as the user sees it; every other dialog is
// scripted. Whether the refusal runs a loop of its own (a modal box) or not shows in what the
// work behind it does meanwhile.
class RealRefusalsPresenter : public vimo::ScriptedDialogPresenter {
public:
    vimo::TaskDialogOutcome present(const vimo::TaskDialogDesc &ADesc) override
    {
        if (ADesc.title != QStringLiteral("Stäng"))
            return ScriptedDialogPresenter::present(ADesc);
        Refusals << ADesc.instruction;
        return vimo::ModalDialogPresenter().present(ADesc);
    }
    QWidget *showMessage(const vimo::TaskDialogDesc &ADesc) override
    {
        Refusals << ADesc.instruction;
        return DialogPresenter::showMessage(ADesc);
    }

    // The instructions of the refusals shown.
    QStringList Refusals;

    // The refusal on the screen now, or null.
    static vimo::TaskDialog *ShownRefusal()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<vimo::TaskDialog *>(window);
            if (dialog && dialog->isVisible() && dialog->desc().title == QStringLiteral("Stäng"))
                return dialog;
        }
        return nullptr;
    }
};
