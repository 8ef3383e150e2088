#pragma once

#include "platform/messages/MessageManager.h"

#include "foundation/ProgramSettingsIfc.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <vector>

// The tool's only window and the owner of every user command. Services arrive through the
// write-only setters after FormCreate (the container's creation delegate sets them); nothing
// connects before the first showing.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *AParent = nullptr);
    ~TMainForm() override;

    // Service properties (write-only).
    void SetProgramSettings(std::shared_ptr<IProgramSettings> AValue);

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void FormCreate();
    void FormShow();
    void ConnectOnFirstShow();
    void SetupMessaging();
    void HandleIntegerMessage(int AValue);

    // State of the window; the commands that use it come with their tabs.
    std::shared_ptr<IProgramSettings> FAdminSettings;
    bool FVimoUnlocked = false;
    bool FConnectedChecked = false;
    QString FCurrentVersionString;
    QStringList FDbErrors;
    QString FDbuError;
    int FDbuSuccessCount = 0;
    QString FDowloadVersionString;
    QDateTime FDownloadVersionDate;
    bool FIsConnected = false;
    bool FLockUpdates = false;
    QString FScriptSpool;
    bool FServerOrDbChanged = false;
    bool FServerPoppingUp = false;
    bool FShouldRestart = false;
    QString FTempReloadFile;
    bool FUpdating = false;
    bool FVerifyCommonDb = false;

    bool FShownOnce = false;
    std::vector<vimo::MessageManager::SubscriptionId> FSubscriptions;
};
