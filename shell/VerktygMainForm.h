#pragma once

#include "platform/messages/MessageManager.h"

#include "database/LabControllerIfc.h"
#include "database/MsSqlExDmIfc.h"
#include "foundation/ProgramSettingsIfc.h"
#include "shellifc/FileTransferIfc.h"
#include "shellifc/VerktygDataIfc.h"
#include "shell/ProgramExekveringIfc.h"
#include "shell/VerktygMainFormDesign.h"
#include "update/DbuHandlingIfc.h"

#include <QDateTime>
#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

class QTimer;
class QWindow;

#include "database/MsSqlUtilsIfc.h"

// The version update: its report client, result pictures and background tasks.
#include "foundation/VimoGrphUtils.h"
#include "foundation/VimoTaskEx.h"
#include "messaging/WebDownloadKom.h"

// The tool's only window and the owner of every user command: six tabs, the connection line,
// the database-error row and the settings of the database tab. Services arrive through the
// write-only setters after FormCreate (the container's creation delegate sets them); nothing
// connects before the first showing.
class TMainForm : public QMainWindow, public TMainFormDesign {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *AParent = nullptr);
    ~TMainForm() override;

    // Service properties (write-only).
    void SetCloudHandling(std::shared_ptr<ICloudFileTransfer> AValue);
    void SetDbuHandler(std::shared_ptr<IDbuHandlingEx> AValue);
    void SetFileDownload(std::shared_ptr<ILocalFileDM> AValue);
    void SetMsSqlDM(std::shared_ptr<IMsSqlExDmInterface> AValue);
    void SetMsSqlUtils(std::shared_ptr<IMsSqlUtilsDataEx> AValue);
    void SetProgramSettings(std::shared_ptr<IProgramSettings> AValue);
    void SetVerktygData(std::shared_ptr<IVerktygData> AValue);
    void SetLabController(std::shared_ptr<ILabController> AValue);

    // Routines the commands share.
    bool ConnectToDatabase(bool ARaise);
    void RefreshConnectionStatus();
    void SetDbErrorRowVisible(bool AVisible);
    void LoadServerSetting();

    // The enabling rules of every action; run whenever the application goes idle.
    void UpdateActions();
    // The way every tab change of the user goes: asks the changing rules first. True when the
    // tab changed.
    bool SelectTab(int ANewTabIndex);
    // Hands a typed or chosen server name on, as leaving the field or pressing Enter does.
    void PostServerFieldValue();
    void ServerTimerTimer();

    // State the tests and the commands read.
    bool IsUpdating() const { return FUpdating; }
    void SetUpdating(bool AValue) { FUpdating = AValue; }
    bool IsServerOrDbChanged() const { return FServerOrDbChanged; }
    bool IsServerPoppingUp() const { return FServerPoppingUp; }
    const QStringList &DbErrors() const { return FDbErrors; }

    // The event type of the posted reconnect after a refused login.
    static QEvent::Type ReconnectEventType();

    // The tool is asked to end from outside (Ctrl-C, a kill, the system's shutdown): it ends as
    // a close of the window ends it, without asking. Work that the window refuses to be closed
    // in (a database change, the local copy) is finished first, and the window says so.
    void EndOnRequest();
    // The display has gone (DisplayLoss): nothing of the window can be shown or asked any more.
    // Work that the window refuses to be closed in runs off the main thread and is finished
    // first; then the process ends, with the status Qt gives the loss. With nothing under way
    // this returns, and Qt ends the process at once.
    void FinishWorkWithoutDisplay();

protected:
    void showEvent(QShowEvent *AEvent) override;
    void setVisible(bool AVisible) override;
    void closeEvent(QCloseEvent *AEvent) override;
    bool event(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void RefuseCloseWhileWorking();
    void WatchNestedCloses();
    bool IsNestedClose(QObject *AWatched, QEvent *AEvent) const;
    static QEvent::Type SaveOnCloseEventType();
    bool WorkRefusesEnd() const;
    void EndWhenWorkAllows();
    void ShowEndAfterWork();
    void EndNowIfRequested();
    void BindActions();
    void BindLaterCommands();
    void BindServerField();
    void SetupMessaging();
    void HandleIntegerMessage(int AValue);
    void HandleConnected();
    void HandleDbErrorText(const QString &AText);
    void HandleReconnectMessage();
    void SetAboutTexts();
    void ShowPaths();
    void ShowMinimizedPaths();
    void SetHiddenItemsVisible();
    void ClearVersionDisplay();

    void CenterOnScreen();
    void PaintNow();
    void ServerFieldEdited();
    void ServerFieldEditingFinished();
    void ResetServerField();
    void SetServerFieldText(const QString &AText);
    void RevertServerSetting();
    void ServerComboBoxPropertiesEditValueChanged();
    void ServerComboBoxPropertiesInitPopup();
    bool ServerComboBoxPropertiesPopup();
    void StartServerDiscovery();
    void ServerListReady(const QStringList &AList);

    void TestConnection();
    void SaveServerSetting();
    void StoreServerSetting();
    void ConnectToSavedServer(bool AClosing);
    void PostSaveThenClose();
    void SaveThenClose();
    // AClosing: the window is being closed, and Ja saves after the close handler.
    bool ConfirmUnsavedChanges(bool AClosing = false);
    void ErrorExplanationActionExecute();
    bool SetupTabsTabChanging(int ANewTabIndex);
    void SetupTabsTabChanged();
    int TabIndexForKey(QObject *AWatched, QEvent *AEvent) const;

    bool ConnectActionUpdate();
    bool SaveToRegistryActionUpdate();
    bool MainDatabaseIsSet();

    // ---- "Uppdatera version" and its background upgrade run (VerktygMainFormVersionUpdate.cpp)
public:
    // Where the download report goes; the shell hands in the stored strings and the command
    // line's test switch.
    void SetWebDownloadKomSettings(const TWebDownloadKomSettings &AValue);
    // The background upgrade run (or its failure report) has not ended yet.
    bool IsDbuRunning() const;
    // Busy with "Uppdatera version": the command or its run, up to the run's last report.
    bool IsDbuBusy() const;
    // The kind shown by the result picture: 2 success, 3 failure, 0 none.
    int DbuResultImageKind() const { return FDbuResultImageKind; }
    // What a click on the result picture does.
    void GetDbuErrorDisplayClick();

private:
    void BindVersionUpdateCommands();
    void UpdateVersion();
    TIntegerList GetCustomerNumbers();
    bool ConfirmVersionUpdate();
    void RunVersionUpdate(TWebDownloadKom &AClient);
    void PrepareUpdateLog();
    void DownloadVersionGuarded(TWebDownloadKom &AClient);
    void SearchAndDownload(TWebDownloadKom &AClient);
    void DoVersionDownload(TWebDownloadKom &AClient);
    void LogDownloadResult(int ACount);
    void AddUpdateLogLine(const QString &AText);
    void UpgradeAfterDownload();
    int CheckConnectedComputers();
    int AskAboutConnections(const QString &AConnected);
    void RunDbu();
    QList<ILabInfoPtr> CreateLabList();
    void StartDbuDisplay();
    // Pool thread: the labs one after the other, then the end of the run.
    void RunLabLoop(const QList<ILabInfoPtr> &ALabs);
    void UpgradeLab(const ILabInfo &ALab);
    void ReportDbuResult(bool AFailed, const QString &AFailure = QString());
    void AddLabError(const QString &AError);
    void FinishDbuRun();
    void FailDbuRun(const QString &AFailure);
    void SetDbuResultImage(int AKind);
    void SyncWithWindow(const std::function<void()> &AWork);
    void EndDbuRunWithWindow();

    // ---- this computer's version, local update, news (VerktygMainFormLocalVersion.cpp)
public:
    void SetProgFunctions(std::shared_ptr<IProgFunctions> AValue);
    // Reads the maker's, the server's and this computer's versions and shows them.
    void RefreshVersions(bool AReconnect);
    void RefreshVersionLabels();
    // The pictures of the tab captions: 0 all well, 1 shield warning, 2 news, 3 test services.
    const QList<QIcon> &IndicatorImages() const { return IndicatorImageList; }
    // A restart of the tool has been started and the window waits for its end.
    bool IsRestarting() const { return FShouldRestart; }

private:
    void BindLocalVersionCommands();
    void LoadIndicatorImages();
    void WatchPathLabelWidths();
    int CompareLocalVersion();
    QString GetLocalVersionText();
    int CompareWebVersion() const;
    QString GetServerVersionText() const;
    int GetVersionTabImageIndex() const;
    void FetchLocalFilesActionExecute();
    // The copy and the set-up; a failing set-up still reports the copy.
    TLocalCopyingResult DownloadLocalFiles();
    TLocalCopyingResult CopyAndSetUp(std::exception_ptr &ASetupError);
    void RestartWithNewProgram(const TLocalCopyingResult &AResult);
    void ReportLocalCopy(const TLocalCopyingResult &AResult, bool ARestarting);
    void ShowFileList();
    void ShowNews();
    void OpenUpdateInstructions();

    QList<QIcon> IndicatorImageList;
    bool FLocalUpdateRunning = false;
    // The copy and the set-up themselves, without their report.
    bool FLocalCopyWorking = false;

    // ---- maintenance commands and hidden functions (VerktygMainFormMaintenance.cpp)
public:
    // The command line the separate database tool is started with; empty while the main
    // connection is closed. The tool reads this format, the password included.
    QString BuildDatabaseToolCommandLine();
    // A click on the layout's own surface with these keys held: Shift+Ctrl+Alt unlocks the
    // hidden functions, Shift+Ctrl starts the database tool.
    void LayoutControlClick(Qt::KeyboardModifiers AKeys);
    bool IsVimoUnlocked() const { return FVimoUnlocked; }
    bool IsVerifyingCommonDb() const { return FVerifyCommonDb; }

private:
    void BindMaintenanceCommands();
    void BindMaintenanceClicks();
    bool HasHigherRights();
    bool EnsureHigherRights();
    bool ChangeLogin();
    void ShowDatabaseError(const std::exception &AError);
    bool ConnectToMaster(QString &APrevDatabase);
    void CloseMainConnection();
    void VerifyCommonDatabase();
    void VerifyOrCreateCommonDb(const QString &ARemembered);
    void RestoreDatabaseAndReconnect(const QString &ADatabase);
    void RestoreDatabaseAndClose(const QString &ADatabase);
    void EndCommonDbVerification();
    void VerifyWithRights(int AKind);
    void RunVerification(int AKind);
    void RunVerificationWork(int AKind);
    void RunDatabaseChange(const std::function<void()> &AChange);
    bool ConfirmVerification(int AKind);
    void DoBaseDataCheck();
    void InstallAddOns();
    void ChangePath(int AKind);
    void ShowHelpContents();
    void UnlockHiddenFunctions();
    void UnlockImageClick();
    bool AskHiddenPassword(const QString &AInstr);
    void StartDatabaseManager();
    void StartDatabaseTool();

    std::shared_ptr<IProgramSettings> FAdminSettings;
    bool FVimoUnlocked = false;
    std::shared_ptr<ICloudFileTransfer> FCloudHandling;
    bool FConnectedChecked = false;
    TConnectionInfo FCurrentConnectionInfo;
    QString FCurrentVersionString;
    QStringList FDbErrors;
    QString FDbuError;
    std::shared_ptr<IDbuHandlingEx> FDbuHandling;
    int FDbuSuccessCount = 0;
    QString FDowloadVersionString;
    QDateTime FDownloadVersionDate;
    std::shared_ptr<ILocalFileDM> FFileTransfer;
    bool FIsConnected = false;
    bool FLockUpdates = false;
    std::shared_ptr<IMsSqlExDmInterface> FMsSqlDm;
    std::shared_ptr<IMsSqlUtilsDataEx> FMsSqlUtils;
    std::shared_ptr<IProgFunctions> FProgFunctions;
    QString FScriptSpool;
    bool FServerOrDbChanged = false;
    bool FServerPoppingUp = false;
    bool FShouldRestart = false;
    QString FTempReloadFile;
    bool FUpdating = false;
    std::shared_ptr<IVerktygData> FVerktygData;
    std::shared_ptr<ILabController> FLabController;
    bool FVerifyCommonDb = false;

    // The version update's own state: the message-server settings, the result pictures, the
    // lab being upgraded and the tasks of the background run.
    TWebDownloadKomSettings FWebDownloadKomSettings;
    TVimoImageList ImageList{QSize(48, 48)};
    int FDbuResultImageKind = 0;
    QString FDbuLabName;
    bool FDbuEngineRan = false;
    // When another program holds the lab's database in single-user mode: what the administrator
    // is told to do, and the server's own words. Empty for any other failure.
    QString FDbuHeldAdvice;
    QString FDbuHeldRefusal;
    ITaskExPtr FDbuRunTask;
    ITaskExPtr FDbuFailTask;
    // Set when the window starts to go away: its run may no longer reach it. Read by the run.
    std::atomic<bool> FDbuWindowGone{false};
    // A lab's database is being upgraded: from the switch to it until the engine has returned.
    // Set on the main thread, where an end is decided, so that no lab begins once an end has
    // been let through.
    std::atomic<bool> FDbuLabUnderWay{false};

    // The server text last handed on (typed, chosen or written by the window itself).
    QString FPostedServerText;
    // Why the server field last lost the focus.
    Qt::FocusReason FServerFieldFocusOut = Qt::OtherFocusReason;
    bool FInCloseHandler = false;
    bool FSaveOnClosePending = false;
    // Asked to end from outside; FEndWatch looks for the end of the work that holds it up.
    bool FEndRequested = false;
    QTimer *FEndWatch = nullptr;
    QPointer<QWindow> FWatchedWindow;
    bool FShownOnce = false;
    std::vector<vimo::MessageManager::SubscriptionId> FSubscriptions;
    QMetaObject::Connection FIdleHook;
};
