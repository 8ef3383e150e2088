#include "shell/VerktygMainForm.h"

#include "platform/app/ActionGuard.h"
#include "platform/app/QuickExit.h"
#include "platform/core/DatabaseChange.h"
#include "platform/core/Format.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/PlainToolTip.h"

#include "database/MsSqlUtilsIfc.h"
#include "foundation/CloseWhileBusy.h"
#include "foundation/VimoDlgs.h"
#include "foundation/VimoDxLayoutUtils.h"
#include "foundation/VimoVerInfo.h"
#include "foundation/Visuals.h"
#include "shell/ErrorDataModule.h"
#include "shell/SplashForm.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLayout>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cstdio>
#include <exception>

namespace {

const QString CMaster = QStringLiteral("master");
const QString CDiscovering = QStringLiteral("discovering");
constexpr int CServerTimerInterval = 1500;

void SetLabelColor(QLabel *ALabel, const QColor &AColor)
{
    QPalette palette = ALabel->palette();
    palette.setColor(QPalette::WindowText, AColor);
    ALabel->setPalette(palette);
}

}  // namespace

TMainForm::TMainForm(QWidget *AParent)
    : QMainWindow(AParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("VimoDUX Verktyg"));
    QFont font = WindowFont();
    font.setPixelSize(13);
    setFont(font);
    SetupDesign(this);
    // A fixed border: the window takes the size of its content and keeps it, and shrinks back
    // when a row (the database errors) hides again.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The services go with the window's members, and closing a database connection waits in an
    // event loop: the enabling rules must not run on a window already half taken apart.
    disconnect(FIdleHook);
    // The window listens for as long as it lives; a listener left behind a destroyed window
    // would be called on freed memory by the next message.
    for (auto id : FSubscriptions)
        vimo::MessageManager::defaultManager().unsubscribe(id);
    EndDbuRunWithWindow();
}

QEvent::Type TMainForm::ReconnectEventType()
{
    // Posted by the error handler after a refused login, once it has given the module a
    // dialog login.
    return WM_USER_RECONNECT_EVENT_TYPE;
}

// ---- service properties ------------------------------------------------------------------------

void TMainForm::SetCloudHandling(std::shared_ptr<ICloudFileTransfer> AValue)
{
    FCloudHandling = std::move(AValue);
}

void TMainForm::SetDbuHandler(std::shared_ptr<IDbuHandlingEx> AValue)
{
    FDbuHandling = std::move(AValue);
}

void TMainForm::SetFileDownload(std::shared_ptr<ILocalFileDM> AValue)
{
    FFileTransfer = std::move(AValue);
}

void TMainForm::SetMsSqlDM(std::shared_ptr<IMsSqlExDmInterface> AValue)
{
    FMsSqlDm = std::move(AValue);
    // Without a server and a common database there is nothing to connect to: start where they
    // are entered.
    if (FMsSqlDm && !FMsSqlDm->HasDbSettingsDefined())
        SetupTabs->setCurrentIndex(flikDatabas);
}

void TMainForm::SetMsSqlUtils(std::shared_ptr<IMsSqlUtilsDataEx> AValue)
{
    FMsSqlUtils = std::move(AValue);
}

void TMainForm::SetProgramSettings(std::shared_ptr<IProgramSettings> AValue)
{
    FAdminSettings = std::move(AValue);
    ShowPaths();
}

void TMainForm::SetVerktygData(std::shared_ptr<IVerktygData> AValue)
{
    FVerktygData = std::move(AValue);
}

void TMainForm::SetLabController(std::shared_ptr<ILabController> AValue)
{
    FLabController = std::move(AValue);
    if (FLabController)
        FLabController->InitLabControllerSilent();
}

// ---- creation ----------------------------------------------------------------------------------

void TMainForm::FormCreate()
{
    FVerifyCommonDb = false;
    FDbErrors.clear();
    FCurrentConnectionInfo.Init();
    SetAboutTexts();
    ResetServerField();
    SetupTabs->setCurrentIndex(flikProgram);
    DbuActivityIndicatorCaption->hide();
    ServerTimer->setInterval(CServerTimerInterval);
    ClearVersionDisplay();
    BindActions();
    BindServerField();
    SetupMessaging();
    SetHiddenItemsVisible();
    RefreshConnectionStatus();
    SetupTabs->tabBar()->installEventFilter(this);
    SetupTabs->installEventFilter(this);
    ConnectionInfoLabel->installEventFilter(this);
    // The field's focus events come to the combo box, which hands them to its text field.
    ServerComboBox->installEventFilter(this);
    // While a command waits, a close by the title bar or by "Stäng" is answered at once.
    vimo::BusySpan::watchCloseRequests(this, CloseButton);
    // A click on "Stäng" leaves the focus where it is: leaving the server field would hand a
    // typed server on and connect to it, only to have the close ask whether to save it.
    CloseButton->setFocusPolicy(Qt::TabFocus);
    // The enabling rules run whenever the application has nothing else to do.
    if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
        FIdleHook = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                            vimo::guarded([this] { UpdateActions(); }));
    UpdateActions();
}

void TMainForm::BindActions()
{
    vimo::onTriggered(ConnectAction, [this] { TestConnection(); });
    vimo::onTriggered(SaveToRegistryAction, [this] { SaveServerSetting(); });
    vimo::closeOnTriggered(CloseAction, this);
    vimo::onTriggered(ErrorExplanationAction, [this] { ErrorExplanationActionExecute(); });
    vimo::onTimeout(ServerTimer, [this] { ServerTimerTimer(); });
    vimo::connectGuarded(SetupTabs, &QTabWidget::currentChanged, this,
                         [this] { SetupTabsTabChanged(); });
    BindLaterCommands();
}

void TMainForm::BindLaterCommands()
{
    BindVersionUpdateCommands();
    BindLocalVersionCommands();
    BindMaintenanceCommands();
}

void TMainForm::BindServerField()
{
    ServerComboBox->OnInitPopup = vimo::guarded([this] { ServerComboBoxPropertiesInitPopup(); });
    ServerComboBox->OnPopup = [this] { return ServerComboBoxPropertiesPopup(); };
    vimo::connectGuarded(ServerComboBox->lineEdit(), &QLineEdit::editingFinished, this,
                         [this] { ServerFieldEditingFinished(); });
    vimo::connectGuarded(ServerComboBox, &QComboBox::textActivated, this,
                         [this] { PostServerFieldValue(); });
    vimo::connectGuarded(ServerComboBox->lineEdit(), &QLineEdit::textEdited, this,
                         [this] { ServerFieldEdited(); });
}

// Typing marks the settings changed at once, so "Spara inställning" is there while the user
// types; the reconnect waits until the name is handed on (Enter, leaving the field).
void TMainForm::ServerFieldEdited()
{
    if (FLockUpdates || ServerComboBox->currentText() == FPostedServerText)
        return;
    FServerOrDbChanged = true;
    UpdateActions();
}

void TMainForm::SetupMessaging()
{
    auto &manager = vimo::MessageManager::defaultManager();
    FSubscriptions.push_back(manager.subscribe<TFileDatamoduleErrorMessage>(
        [](QObject *, const TFileDatamoduleErrorMessage &AMessage) {
            TVimoDlgs::ShowErrorDlg(AMessage.ErrorInstr(), AMessage.ErrorContent(),
                                    AMessage.ErrorExpl());
        }));
    FSubscriptions.push_back(manager.subscribe<vimo::TextMessage>(
        [this](QObject *, const vimo::TextMessage &AMessage) { HandleDbErrorText(AMessage.Value()); }));
    FSubscriptions.push_back(manager.subscribe<vimo::IntegerMessage>(
        [this](QObject *, const vimo::IntegerMessage &AMessage) {
            HandleIntegerMessage(AMessage.Value());
        }));
}

void TMainForm::HandleIntegerMessage(int AValue)
{
    // The database module connects and disconnects from a worker during the upgrade run; the
    // window is changed only on its own thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, vimo::guarded([this, AValue] { HandleIntegerMessage(AValue); }),
                                  Qt::QueuedConnection);
        return;
    }
    switch (AValue) {
    case 1:
        TSplashForm::HideSplash();
        break;
    case 2:
        HandleConnected();
        break;
    case 3:
        RefreshConnectionStatus();
        break;
    default:
        break;
    }
}

void TMainForm::HandleConnected()
{
    FConnectedChecked = true;
    RefreshConnectionStatus();
    if (SetupTabs->currentIndex() == flikProgram)
        RefreshVersions(false);
}

void TMainForm::HandleDbErrorText(const QString &AText)
{
    FDbErrors.append(AText);
    SetDbErrorRowVisible(true);
}

void TMainForm::SetAboutTexts()
{
    const TVimoVerInfo info;
    QString notice;
    QString version;
    try {
        notice = info.FileCopyright();
        version = info.FileVersion();
    } catch (const EVimoVerInfo &) {
        // A program without version block still shows its name.
    }
    laylblAboutDUXVerktyg->setText(QStringLiteral("VimoDUX Verktyg ") + notice);
    laylblVersionInfo->setText(QStringLiteral("Version ") + version);
}

void TMainForm::ShowPaths()
{
    if (!FAdminSettings)
        return;
    vimo::setPlainToolTip(ProgramFilesLabel,
        FAdminSettings->GetProgramSettingsValue(TProgramSettingsType::ProgramPath).toString());
    vimo::setPlainToolTip(ReportFilesLabel,
        FAdminSettings->GetProgramSettingsValue(TProgramSettingsType::ReportPath).toString());
}

void TMainForm::ShowMinimizedPaths()
{
    for (QLabel *label : {ProgramFilesLabel, ReportFilesLabel}) {
        if (label->toolTip().isEmpty())
            continue;
        label->setText(label->fontMetrics().elidedText(label->toolTip(), Qt::ElideMiddle,
                                                       label->width()));
    }
}

void TMainForm::SetHiddenItemsVisible()
{
    TLOUtils::SetItmListVisible(
        {CustomerNoManuallyCheckBox, ForceFetchCheckBox, ViewScriptLogButton, UnlockImage},
        FVimoUnlocked);
}

void TMainForm::ClearVersionDisplay()
{
    UpdateLabelItem->hide();
    DbuDisplayMemo->clear();
    NewVersionExistsLabelItem->clear();
    ServerVersionInfoItem->clear();
}

// ---- showing and closing -----------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    WatchNestedCloses();
    if (!FShownOnce)
        CenterOnScreen();
}

// The first showing connects to the database, which may take a while. The window is painted
// first, so the user sees it at once rather than after the connection attempt; the first showing
// still ends, as before, only when the connect has been made.
void TMainForm::setVisible(bool AVisible)
{
    QMainWindow::setVisible(AVisible);
    if (!AVisible || FShownOnce)
        return;
    FShownOnce = true;
    // The start-up connect: busy from the first paint until it has its result. A failure
    // reaches the error handler once the span has unwound, so a close asked for while it shows
    // goes the normal way.
    vimo::guarded([this] {
        const vimo::BusySpan busy;
        PaintNow();
        FormShow();
    })();
}

// A window system may take a moment to map a new window (a round trip to the X server): wait a
// little for it, taking no input meanwhile, then paint. A close asked for meanwhile is answered.
void TMainForm::PaintNow()
{
    constexpr int CMaxWaitMs = 250;
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < CMaxWaitMs)
        vimo::BusySpan::processEvents(10);
    repaint();
}

// Runs before the window first appears, so it appears where it belongs. A window taller or
// wider than the screen keeps its top-left corner on the screen.
void TMainForm::CenterOnScreen()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    adjustSize();
    const QRect available = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    move(qMax(frame.left(), available.left()), qMax(frame.top(), available.top()));
}

void TMainForm::FormShow()
{
    // Message 1 ends the splash whether or not the connection succeeded; an error then goes on
    // to the application's error handler.
    auto publishShown = [this] {
        vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(this, 1);
    };
    try {
        LoadServerSetting();
        if (FMsSqlDm)
            ConnectToDatabase(true);
    } catch (...) {
        publishShown();
        throw;
    }
    publishShown();
}

// The close handler decides; it runs no command of its own. A save the user asks for runs
// after it, as a command of its own (SaveThenClose).
void TMainForm::closeEvent(QCloseEvent *AEvent)
{
    FInCloseHandler = true;
    const auto decided = qScopeGuard([this] { FInCloseHandler = false; });
    bool canClose = false;
    vimo::guarded([this, &canClose] { canClose = FormCloseQuery(); })();
    if (canClose)
        AEvent->accept();
    else
        AEvent->ignore();
}

bool TMainForm::FormCloseQuery()
{
    // The user has chosen to save first, and the save is about to start: a close now is one
    // during the save. The window closes once the save has shown its result.
    if (FSaveOnClosePending) {
        TCloseWhileBusy::Answer(true);
        return false;
    }
    // Work that must not be cut off: the upgrade run may have a lab's database in single-user
    // mode, the local copy program files half replaced.
    if (IsDbuRunning() || FLocalUpdateRunning) {
        RefuseCloseWhileWorking();
        return false;
    }
    // A command waits for a server, which may never answer: the user may end the tool anyway,
    // unless a database is being changed.
    if (TCloseWhileBusy::Answer(IsDbuBusy()))
        return false;
    // Asked to end from outside, nobody is there to answer: the changes go unsaved.
    if (!FEndRequested && !ConfirmUnsavedChanges(true))
        return false;
    if (FMsSqlDm)
        FMsSqlDm->Disconnect();
    return true;
}

void TMainForm::RefuseCloseWhileWorking()
{
    const bool upgrading = IsDbuRunning();
    TCloseWhileBusy::Refuse(
        upgrading ? QStringLiteral("Databaserna uppdateras") : QStringLiteral("Programfilerna uppdateras"),
        upgrading ? QStringLiteral("Fönstret kan inte stängas medan labbens databaser uppdateras: "
                                   "ett avbrott nu kan lämna en lab-databas i enanvändarläge.")
                  : QStringLiteral("Fönstret kan inte stängas medan programfilerna byts ut: ett "
                                   "avbrott nu kan lämna dem halvt utbytta."));
}

// ---- ended from outside -------------------------------------------------------------------------

void TMainForm::EndOnRequest()
{
    FEndRequested = true;
    // The upgrade run stops after the lab it upgrades now, as when the window goes away.
    if (IsDbuRunning())
        FDbuWindowGone = true;
    EndWhenWorkAllows();
}

// Nothing waits here for the window or its event loop: the copy and a maintenance command's
// database change run on the waits' worker, a lab's upgrade on the run's thread, and none asks
// the main thread for anything meanwhile.
void TMainForm::FinishWorkWithoutDisplay()
{
    // The run begins no further lab and reaches the window no more.
    FDbuWindowGone = true;
    if (!WorkRefusesEnd())
        return;
    std::fprintf(stderr, "%s\n",
                 FDbuLabUnderWay ? "Vimo Verktyg: skärmen försvann; verktyget avslutas när den lab som "
                                   "uppdateras nu är klar."
                                 : "Vimo Verktyg: skärmen försvann; verktyget avslutas när arbetet är klart.");
    std::fflush(stderr);
    vimo::BusyWait::finishWork();
    // The run's thread says when its lab is done; it asks nothing of this one meanwhile.
    FDbuLabUnderWay.wait(true);
    vimo::endProcessNow(1);
}

// What the window refuses its own close in: a lab's database being upgraded, another database
// change and the local copy, where an end now would leave a database or the program files half
// changed. A run between its labs, or reporting after them, leaves nothing half done.
bool TMainForm::WorkRefusesEnd() const
{
    return FDbuLabUnderWay || FLocalCopyWorking || vimo::DatabaseChange::isUnderWay();
}

void TMainForm::EndWhenWorkAllows()
{
    if (WorkRefusesEnd()) {
        ShowEndAfterWork();
        return;
    }
    if (FEndWatch)
        FEndWatch->stop();
    // Inside a command (a wait for a server, a dialog, the close handler's own wait), or before
    // the message loop, the window cannot close the usual way: the tool ends as the close
    // question's Ja ends it. Nothing is being changed now.
    const bool inCommand = vimo::BusySpan::isActive() || IsDbuBusy() || FSaveOnClosePending ||
                           FInCloseHandler || QApplication::activeModalWidget() || !isVisible() ||
                           QThread::currentThread()->loopLevel() != 1;
    if (inCommand || !close())
        vimo::endProcessNow(0);
    QCoreApplication::quit();
}

// Said once; then the window looks every little while whether the work is over, whichever
// command or thread it runs in.
void TMainForm::ShowEndAfterWork()
{
    if (!FEndWatch) {
        FEndWatch = new QTimer(this);
        FEndWatch->setInterval(50);
        connect(FEndWatch, &QTimer::timeout, this, [this] { EndWhenWorkAllows(); });
    }
    if (FEndWatch->isActive())
        return;
    FEndWatch->start();
    QString content;
    if (FDbuLabUnderWay)
        content = QStringLiteral("Labbens databaser uppdateras. Verktyget avslutas när den lab som "
                                 "uppdateras nu är klar, så att ingen lab-databas lämnas i "
                                 "enanvändarläge.");
    else if (FLocalCopyWorking)
        content = QStringLiteral("Programfilerna byts ut. Verktyget avslutas när de är utbytta, så "
                                 "att de inte lämnas halvt utbytta.");
    else
        content = QStringLiteral("En databas ändras. Verktyget avslutas när ändringen är klar, så "
                                 "att den inte lämnas halvt ändrad.");
    vimo::DialogPresenter::current().showMessage(
        TVimoDlgs::CreateOkDlg(QStringLiteral("Avsluta"),
                               QStringLiteral("Verktyget avslutas när arbetet är klart"), content,
                               QString(), TTaskDialogIcon::Warning));
}

// Where work that held up an end asked for from outside is over: the tool ends here, before the
// work's report, which nobody is there to read.
void TMainForm::EndNowIfRequested()
{
    if (FEndRequested)
        EndWhenWorkAllows();
}

// A close that comes while the close handler itself waits (it disconnects) would count as
// accepted in Qt, which then takes the window off the screen at once, before the handler has
// decided: it is refused, as the window is closing already.
void TMainForm::WatchNestedCloses()
{
    if (QWindow *window = windowHandle(); window && window != FWatchedWindow) {
        window->installEventFilter(this);
        FWatchedWindow = window;
    }
}

bool TMainForm::IsNestedClose(QObject *AWatched, QEvent *AEvent) const
{
    return FInCloseHandler && AWatched == windowHandle() && AEvent->type() == QEvent::Close;
}

QEvent::Type TMainForm::SaveOnCloseEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool TMainForm::event(QEvent *AEvent)
{
    if (AEvent->type() == ReconnectEventType()) {
        vimo::command(this, [this] { HandleReconnectMessage(); })();
        return true;
    }
    if (AEvent->type() == SaveOnCloseEventType()) {
        vimo::guarded([this] { SaveThenClose(); })();
        return true;
    }
    return QMainWindow::event(AEvent);
}

void TMainForm::HandleReconnectMessage()
{
    // The error handler has given the module a dialog login; connecting shows it.
    const vimo::BusySpan busy;
    if (FMsSqlDm)
        FMsSqlDm->Connect();
}

// ---- connection status -------------------------------------------------------------------------

void TMainForm::LoadServerSetting()
{
    if (FMsSqlDm && FMsSqlDm->HasDbSettingsDefined()) {
        FLockUpdates = true;
        try {
            SetServerFieldText(FMsSqlDm->GetSettingsServerName());
        } catch (...) {
            FLockUpdates = false;
            throw;
        }
        FLockUpdates = false;
    }
    lblCommonDatabase->setText(FIsConnected && FMsSqlDm ? FMsSqlDm->GetSettingsCommonDatabaseName()
                                                        : QString());
}

void TMainForm::RevertServerSetting()
{
    LoadServerSetting();
    FServerOrDbChanged = false;
}

bool TMainForm::ConnectToDatabase(bool ARaise)
{
    try {
        FMsSqlDm->Reconnect();
    } catch (...) {
        RefreshConnectionStatus();
        if (ARaise)
            throw;
        return FMsSqlDm->IsConnected();
    }
    RefreshConnectionStatus();
    return FMsSqlDm->IsConnected();
}

void TMainForm::RefreshConnectionStatus()
{
    if (FVerifyCommonDb || FShouldRestart)
        return;
    FIsConnected = FMsSqlDm && FMsSqlDm->IsConnected();
    if (FIsConnected) {
        FCurrentConnectionInfo = FMsSqlDm->GetConnectionInfo();
        ConnectionInfoLabel->setText(FCurrentConnectionInfo.FormatOneLine());
        SetLabelColor(ConnectionInfoLabel, Qt::black);
        lblCommonDatabase->setText(FMsSqlDm->GetSettingsCommonDatabaseName());
    } else {
        FCurrentConnectionInfo.Init();
        ConnectionInfoLabel->setText(QStringLiteral("Ej ansluten"));
        SetLabelColor(ConnectionInfoLabel, Qt::red);
        lblCommonDatabase->clear();
    }
}

void TMainForm::SetDbErrorRowVisible(bool AVisible)
{
    DbErrorMessageGroup->setVisible(AVisible);
    if (!AVisible)
        FDbErrors.clear();
    vimo::BusySpan::processEvents();
}

void TMainForm::ErrorExplanationActionExecute()
{
    TVimoDlgs::ConfirmDlg(QStringLiteral("Fel i databasanslutning"),
                          FDbErrors.join(QLatin1Char('\r')));
}

// ---- server field and discovery ----------------------------------------------------------------

void TMainForm::SetServerFieldText(const QString &AText)
{
    ServerComboBox->setEditText(AText);
    FPostedServerText = AText;
}

void TMainForm::ResetServerField()
{
    const bool locked = FLockUpdates;
    FLockUpdates = true;
    SetServerFieldText(QString());
    FLockUpdates = locked;
    ServerComboBox->setEnabled(true);
    FetchingServerLabelItem->hide();
}

// Leaving the field hands its value on, and so does Enter. A dialog or another window taking
// the activation, or the window being disabled, is no leaving: the value waits until the user
// leaves the field within the window, or until a command that needs it (a tab change, a save,
// the close's question) takes it.
void TMainForm::ServerFieldEditingFinished()
{
    if (!ServerComboBox->hasFocus() &&
        (FServerFieldFocusOut == Qt::ActiveWindowFocusReason || !ServerComboBox->isEnabled()))
        return;
    PostServerFieldValue();
}

void TMainForm::PostServerFieldValue()
{
    const QString text = ServerComboBox->currentText();
    if (text == FPostedServerText)
        return;
    const bool cleared = text.isEmpty() && !FPostedServerText.isEmpty();
    FPostedServerText = text;
    // Emptying the field is a change too, though there is nothing to connect to: the unsaved
    // question then offers to correct it.
    if (cleared && !FLockUpdates)
        FServerOrDbChanged = true;
    ServerComboBoxPropertiesEditValueChanged();
}

void TMainForm::ServerComboBoxPropertiesEditValueChanged()
{
    const QString text = ServerComboBox->currentText();
    if (FLockUpdates || text.isEmpty())
        return;
    FServerOrDbChanged = true;
    const vimo::BusySpan busy;
    FMsSqlDm->SetServerName(text);
    ConnectToDatabase(false);
}

void TMainForm::ServerComboBoxPropertiesInitPopup()
{
    FServerPoppingUp = true;
    SetDbErrorRowVisible(false);
    StartServerDiscovery();
}

bool TMainForm::ServerComboBoxPropertiesPopup()
{
    // The list opens by itself once the search has delivered it.
    return !FServerPoppingUp;
}

void TMainForm::StartServerDiscovery()
{
    ResetServerField();
    FetchingServerLabelItem->show();
    ServerTimer->start();
    SetHourglassCursor();
}

void TMainForm::ServerTimerTimer()
{
    QStringList list;
    FMsSqlDm->FillServersList(list);
    // An empty list is a search that has ended without an answer: stop waiting for one.
    if (list.isEmpty() || !list.first().contains(CDiscovering))
        ServerListReady(list);
}

void TMainForm::ServerListReady(const QStringList &AList)
{
    ResetCursor();
    ServerTimer->stop();
    FLockUpdates = true;
    ServerComboBox->clear();
    ServerComboBox->addItems(AList);
    FLockUpdates = false;
    ResetServerField();
    if (FServerPoppingUp) {
        FServerPoppingUp = false;
        if (!AList.isEmpty())
            ServerComboBox->OpenPopupNow();
    }
}

// ---- "Testanslut!" and "Spara inställningar" ---------------------------------------------------

void TMainForm::TestConnection()
{
    const vimo::BusySpan busy;
    vimo::BusySpan::processEvents();
    const QString server = ServerComboBox->currentText();
    const QString database = lblCommonDatabase->text();
    SetDbErrorRowVisible(false);
    if (!FMsSqlUtils->CanOpenDatabase(server, database))
        return;
    const QString network = FMsSqlUtils->GetServerTCPConnectionInformation();
    // The test leaves the main connection closed; a tool that was connected before a test that
    // succeeded stays connected.
    if (!FMsSqlDm->IsConnected())
        ConnectToDatabase(false);
    TVimoDlgs::ConfirmDlg(
        QStringLiteral("OK!"),
        vimo::Format(QStringLiteral("%s\r\r\rServer:  %s\rDatabas:  %s\rNätverk:  %s"),
                     QStringLiteral("Anslutningstest utfört med lyckat resultat"), server,
                     database, network));
}

void TMainForm::SaveServerSetting()
{
    const vimo::BusySpan busy;
    StoreServerSetting();
    ConnectToSavedServer(false);
}

void TMainForm::StoreServerSetting()
{
    FMsSqlUtils->StoreCommonSettings(ServerComboBox->currentText());
    FServerOrDbChanged = false;
    FMsSqlDm->RefreshInifileSettings();
    SetDbErrorRowVisible(false);
}

// A connect that fails is told, and the command ends with a silent abort; the settings stay
// saved. A refused login asks for another, unless the window is closing.
void TMainForm::ConnectToSavedServer(bool AClosing)
{
    try {
        ConnectToDatabase(true);
    } catch (const vimo::EAbort &) {
        throw;
    } catch (const std::exception &AError) {
        const auto *own = dynamic_cast<const vimo::Exception *>(&AError);
        TVimoDlgs::ShowInformationDialog(
            QStringLiteral("Misslyckad anslutning"),
            QStringLiteral("Kunde inte ansluta till angiven databas"),
            QStringLiteral("Har du skrivit in ett databas-namn eller en ny SQL-server instans, som "
                           "du senare skall generera data till, är detta helt normalt.\r"
                           "Verfieringen av databaser och data hanteras under fliken Övrigt."),
            own ? own->Message() : QString::fromLocal8Bit(AError.what()));
        // A refused login is not the end of it: the application's error handler asks for a
        // new one, as it does for every refused login.
        if (!AClosing && dynamic_cast<const EVimoSqlUserPasswordInvalid *>(&AError))
            vimo::handleException(AError);
        vimo::Abort();
    }
}

// Ja to "Vill du spara först?" on closing: the save is a command of its own, busy from the store
// to its result, so a close meanwhile is answered like any other. Then the window closes, as
// asked, also after a failed connect; a server that could not be stored keeps it open. It
// comes as the window's own event, which waits until any command running now is over.
void TMainForm::PostSaveThenClose()
{
    FSaveOnClosePending = true;
    QCoreApplication::postEvent(this, new QEvent(SaveOnCloseEventType()));
}

void TMainForm::SaveThenClose()
{
    FSaveOnClosePending = false;
    {
        const vimo::BusySpan busy;
        StoreServerSetting();
        try {
            ConnectToSavedServer(true);
        } catch (const vimo::EAbort &) {
            // The connect has shown its result.
        }
    }
    close();
}

bool TMainForm::ConfirmUnsavedChanges(bool AClosing)
{
    if (!FServerOrDbChanged)
        return true;
    UpdateActions();
    // Only an explicit No discards the changes: a question closed without an answer (Escape,
    // the title bar) keeps the user where they are, changes and all.
    bool result = false;
    if (SaveToRegistryAction->isEnabled()) {
        const int answer = TVimoDlgs::YesQuestionConfirmResult(
            QStringLiteral("Vill du spara först?"),
            QStringLiteral("Du har ändrat server eller databas. Ändringarna är inte sparade. "
                           "Svarar du nej, så ångras alla ändringar."),
            mrYes);
        if (answer == mrYes && AClosing)
            PostSaveThenClose();
        else if (answer == mrYes)
            SaveServerSetting();
        else if (answer == mrNo)
            RevertServerSetting();
        result = answer == mrNo || (answer == mrYes && !AClosing);
    } else {
        result = TVimoDlgs::YesQuestionConfirmResult(
                     QStringLiteral("Vill du avbryta för att korrigera inställningarna?"),
                     QStringLiteral("Du har ändrat databasinställningar, men det går inte att "
                                    "spara i nuvarande läge.  Svarar du nej, så ångras alla "
                                    "ändringar."),
                     mrYes) == mrNo;
    }
    if (result)
        RevertServerSetting();
    return result;
}

// ---- tabs --------------------------------------------------------------------------------------

bool TMainForm::SelectTab(int ANewTabIndex)
{
    if (ANewTabIndex < 0 || ANewTabIndex >= SetupTabs->count() ||
        ANewTabIndex == SetupTabs->currentIndex())
        return false;
    bool allow = false;
    vimo::guarded([this, ANewTabIndex, &allow] { allow = SetupTabsTabChanging(ANewTabIndex); })();
    if (allow)
        SetupTabs->setCurrentIndex(ANewTabIndex);
    return allow;
}

bool TMainForm::SetupTabsTabChanging(int)
{
    PostServerFieldValue();
    return ConfirmUnsavedChanges() && !IsDbuBusy();
}

void TMainForm::SetupTabsTabChanged()
{
    const int index = SetupTabs->currentIndex();
    if (index == flikAbout)
        ShowMinimizedPaths();
    else if (index == flikDatabas && ServerComboBox->currentText().isEmpty())
        LoadServerSetting();
    // The server name is what one comes to this tab to change.
    if (index == flikDatabas)
        ServerComboBox->setFocus();
}

bool TMainForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (IsNestedClose(AWatched, AEvent)) {
        AEvent->ignore();
        return true;
    }
    if (AWatched == ServerComboBox && AEvent->type() == QEvent::FocusOut) {
        FServerFieldFocusOut = static_cast<QFocusEvent *>(AEvent)->reason();
        return false;
    }
    if (AWatched == ConnectionInfoLabel && AEvent->type() == QEvent::MouseButtonRelease) {
        vimo::command(this, [this] { RefreshConnectionStatus(); })();
        return false;
    }
    // Every way the user changes tabs (click, wheel, keys) goes through SelectTab, which may
    // refuse the change.
    const int target = TabIndexForKey(AWatched, AEvent);
    if (target == -2)
        return QMainWindow::eventFilter(AWatched, AEvent);
    vimo::command(this, [this, target] { SelectTab(target); })();
    return true;
}

int TMainForm::TabIndexForKey(QObject *AWatched, QEvent *AEvent) const
{
    // The tab the event asks for; -2 when the event does not change tabs.
    const int current = SetupTabs->currentIndex();
    const int last = SetupTabs->count() - 1;
    QTabBar *bar = SetupTabs->tabBar();
    if (AWatched == bar && AEvent->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(AEvent);
        const int index = bar->tabAt(mouse->position().toPoint());
        return mouse->button() == Qt::LeftButton && index >= 0 ? index : -2;
    }
    if (AWatched == bar && AEvent->type() == QEvent::Wheel)
        return -1;  // the wheel never changes tabs here
    if (AEvent->type() != QEvent::KeyPress || (AWatched != bar && AWatched != SetupTabs))
        return -2;
    const auto *key = static_cast<QKeyEvent *>(AEvent);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_PageDown))
        return current < last ? current + 1 : 0;
    if (ctrl && (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp))
        return current > 0 ? current - 1 : last;
    if (AWatched != bar)
        return -2;
    switch (key->key()) {
    case Qt::Key_Left: return qMax(current - 1, 0);
    case Qt::Key_Right: return qMin(current + 1, last);
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return last;
    default: return -2;
    }
}

// ---- enabling rules ----------------------------------------------------------------------------

bool TMainForm::MainDatabaseIsSet()
{
    // "master" is where the common database is verified from; nothing there is a lab register.
    const QString database = FMsSqlDm ? FMsSqlDm->GetConnectionInfo().Database : QString();
    return !database.isEmpty() && database != CMaster;
}

bool TMainForm::ConnectActionUpdate()
{
    return !ServerComboBox->currentText().isEmpty() && !lblCommonDatabase->text().isEmpty() &&
           MainDatabaseIsSet();
}

bool TMainForm::SaveToRegistryActionUpdate()
{
    return FServerOrDbChanged && !ServerComboBox->currentText().isEmpty();
}

void TMainForm::UpdateActions()
{
    const bool busy = IsDbuBusy();
    const bool connected = FIsConnected;
    ConnectAction->setEnabled(ConnectActionUpdate());
    SaveToRegistryAction->setEnabled(SaveToRegistryActionUpdate());
    PickUpdateVersionUpdatesAction->setEnabled(connected && !busy);
    UpdateVersionAction->setEnabled(FMsSqlDm && FMsSqlDm->IsConnected() && !busy);
    CloseAction->setEnabled(!busy);
    UnlockAdminAction->setEnabled(DbuActivityIndicator->isHidden());
    CheckAllClinicsAction->setEnabled(connected);
    DatabaseManagerAction->setEnabled(!busy);
    VerifyDbUserAction->setEnabled(connected && !busy);
    VerifyFileDbAction->setEnabled(connected && !busy);
    LabsAction->setEnabled(connected && MainDatabaseIsSet());
    actVerifyCommonDb->setEnabled(!connected && !busy);
}
