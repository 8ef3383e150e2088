// The main window's "Uppdatera version": download of a new version into the files database, the
// report to the message server and the background upgrade run over every lab.

#include "shell/VerktygMainForm.h"

#include "platform/app/ActionGuard.h"
#include "platform/ui/LazyIconEngine.h"
#include "platform/core/Format.h"
#include "platform/odbc/OdbcError.h"
#include "platform/tasks/Synchronize.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/TaskDialog.h"

#include "foundation/MsSqlErrorUtils.h"
#include "foundation/VimoCommonStringUtils.h"
#include "foundation/VimoDlgs.h"
#include "foundation/VimoWaitCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QIcon>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace {

const QString CProgramName = QStringLiteral("VIMO Dentorvik");
const QString CRetry = QStringLiteral("Försök igen!");
const QString CLockOut = QStringLiteral("Stäng ute andra användare");
const QString CClickHint = QStringLiteral(" - klicka här för att se mer information");

// SQL Server's refusal of a database in single-user mode whose one place another connection
// has: a lab computer's Dux program that took it after an upgrade was ended in the middle (a
// kill, a power cut), before the upgrade could return the database to multi-user mode.
constexpr int CErrHeldInSingleUser = 924;
const QString CHeldInSingleUser =
    QStringLiteral("Lab %s: databasen %s är i enanvändarläge och någon annan använder den.\r"
                   "En tidigare uppdatering som avbröts kan ha lämnat den så.\r"
                   "Stäng programmen som använder labbets databas och kör sedan uppdateringen igen!");
const QString CServerSays = QStringLiteral("Serverns meddelande: %s");

// The server's words when AError is its refusal of a database held in single-user mode by
// another, else empty.
QString HeldInSingleUserRefusal(const std::exception_ptr &AError)
{
    try {
        std::rethrow_exception(AError);
    } catch (const vimo::OdbcError &error) {
        for (const vimo::DbDiagRecord &record : error.records())
            if (record.nativeError == CErrHeldInSingleUser)
                return TMsSqlErrorUtil(record.message).GetMessageText();
    } catch (...) {
    }
    return QString();
}

// Kinds of the result picture; any other kind clears it.
constexpr int CImageSuccess = 2;
constexpr int CImageFailure = 3;
constexpr int CImageNone = 0;
// Places in the window's picture list.
constexpr int CPictureFailure = 0;
constexpr int CPictureSuccess = 1;

// Answers of the question about other connected computers.
constexpr int CAskAgain = 0;
constexpr int CProceed = 1;
constexpr int CCancel = 2;

// The heading of a driver's message and the server's own words, one per line.
QString GetErrorDisplayText(const QString &AMessage)
{
    return TMsSqlErrorUtil(AMessage).GetDisplayText();
}

// Picture AIndex of the result pictures (0 failure, 1 success), at both scales; read when first
// shown, at the end of a version update, not at start.
QIcon ResultPicture(int AIndex)
{
    const QString base = QStringLiteral(":/vimo/pictures/results/result%1").arg(AIndex);
    return vimo::LazyIconEngine::icon({{base + QStringLiteral(".png"), QSize(48, 48)},
                                       {base + QStringLiteral("@2x.png"), QSize(96, 96)}});
}

// Runs a click on a widget that has no click of its own (the result picture).
class TClickFilter : public QObject {
public:
    TClickFilter(QObject *AParent, std::function<void()> AOnClick)
        : QObject(AParent), FOnClick(std::move(AOnClick))
    {
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::MouseButtonRelease)
            FOnClick();
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    std::function<void()> FOnClick;
};

}  // namespace

void TMainForm::BindVersionUpdateCommands()
{
    ImageList.Add(ResultPicture(CPictureFailure));
    ImageList.Add(ResultPicture(CPictureSuccess));
    vimo::onTriggered(UpdateVersionAction, [this] { UpdateVersion(); });
    DbuResultImage->installEventFilter(
        new TClickFilter(DbuResultImage, vimo::command(this, [this] { GetDbuErrorDisplayClick(); })));
}

void TMainForm::SetWebDownloadKomSettings(const TWebDownloadKomSettings &AValue)
{
    FWebDownloadKomSettings = AValue;
}

bool TMainForm::IsDbuRunning() const
{
    const auto running = [](const ITaskExPtr &ATask) {
        if (!ATask)
            return false;
        const vimo::TaskStatus status = ATask->GetStatus();
        return status != vimo::TaskStatus::Completed && status != vimo::TaskStatus::Canceled &&
               status != vimo::TaskStatus::Exception;
    };
    return running(FDbuRunTask) || running(FDbuFailTask);
}

bool TMainForm::IsDbuBusy() const
{
    // The run clears FUpdating before its final reconnection, whose failure is still to be
    // reported by the run's continuation.
    return FUpdating || IsDbuRunning();
}

// The window is going away. The worker uses the window's services until the run has ended, so
// the window waits for that; meanwhile it lets the run's calls in (the worker waits for each),
// but each one finds the window gone and stops the run instead of touching it.
void TMainForm::EndDbuRunWithWindow()
{
    FDbuWindowGone = true;
    if (!IsDbuRunning())
        return;
    // The run's end posts nothing: the timer wakes the wait to look again.
    QTimer wake;
    wake.start(10);
    const vimo::BusySpan busy;
    while (IsDbuRunning()) {
        // Released from inside the delivery of a posted event, the event loop does not deliver
        // the events posted before it (a call of the run among them) until that delivery
        // returns: hand them over here, or the run and this wait would wait for each other.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Pool thread: AWork on the main thread, waited for. A window that has gone (or lost its
// display) is not waited for.
void TMainForm::SyncWithWindow(const std::function<void()> &AWork)
{
    if (FDbuWindowGone)
        vimo::Abort();
    vimo::synchronize([this, &AWork] {
        if (FDbuWindowGone)
            vimo::Abort();
        AWork();
    });
}

// ---- the command --------------------------------------------------------------------------------

void TMainForm::UpdateVersion()
{
    if (IsDbuBusy())
        return;
    // Busy until the run has started in the background (or the command has told its result).
    const vimo::BusySpan busy;
    const TIntegerList numbers = GetCustomerNumbers();
    FUpdating = true;
    FDbuRunTask.reset();
    FDbuFailTask.reset();
    try {
        // The client stays connected until the command's handler ends; the background run
        // does not need it.
        std::unique_ptr<TWebDownloadKom> client;
        {
            // Connecting may take as long as the message server's time-out.
            TVimoWaitCursor busy;
            client = std::make_unique<TWebDownloadKom>(numbers.first(), FWebDownloadKomSettings);
        }
        if (ConfirmVersionUpdate())
            RunVersionUpdate(*client);
        else
            FUpdating = false;
    } catch (...) {
        // Once the background run has started, it ends the busy state itself.
        if (!FDbuRunTask)
            FUpdating = false;
        throw;
    }
}

TIntegerList TMainForm::GetCustomerNumbers()
{
    return CustomerNoManuallyCheckBox->isChecked() ? FVerktygData->GetManualLabNrs()
                                                   : FVerktygData->GetLabNrs();
}

bool TMainForm::ConfirmVersionUpdate()
{
    return TVimoDlgs::YesQuestionEx(
        QStringLiteral("Uppdatera version"), QStringLiteral("Vill du uppdatera versionen?"),
        QStringLiteral("Programmet kommer att hämta filer till den nya version och uppdatera "
                       "databasen. Detta kan ta tid, och du måste sen uppdatera alla andra datorer "
                       "i ett nätverk. Förbered dig och ta god tid på dig!"),
        mrNo, TTaskDialogIcon::Warning);
}

void TMainForm::RunVersionUpdate(TWebDownloadKom &AClient)
{
    PrepareUpdateLog();
    DownloadVersionGuarded(AClient);
    UpgradeAfterDownload();
}

void TMainForm::PrepareUpdateLog()
{
    // A new run: the error texts of an earlier one are no longer what the picture tells.
    FDbuError.clear();
    DbuDisplayMemo->clear();
    DbUpdatesGroup->show();
    SetDbuResultImage(CImageNone);
    vimo::BusySpan::processEvents();
}

// ---- the download -------------------------------------------------------------------------------

void TMainForm::DownloadVersionGuarded(TWebDownloadKom &AClient)
{
    try {
        SearchAndDownload(AClient);
    } catch (const std::exception &AError) {
        FUpdating = false;
        AddUpdateLogLine(QStringLiteral("Fel i filhämtning: ") + GetErrorDisplayText(QString::fromUtf8(AError.what())));
        SetDbuResultImage(CImageFailure);
        // The log line is the whole report: no dialog, no upgrade.
        vimo::Abort();
    }
}

void TMainForm::SearchAndDownload(TWebDownloadKom &AClient)
{
    AddUpdateLogLine(QStringLiteral("Letar uppdateringar"));
    vimo::BusySpan::processEvents();
    FMsSqlDm->Connect();
    DoVersionDownload(AClient);
}

void TMainForm::DoVersionDownload(TWebDownloadKom &AClient)
{
    // Its row counts as visible whichever tab is in front.
    const bool force = ForceFetchCheckBox->isVisibleTo(VersionFlikGroup) && ForceFetchCheckBox->isChecked();
    FCloudHandling->SetForceUpdate(force);
    const IFileInfoListPtr list = FCloudHandling->UpdateFileStorage([this](const QString &AText) {
        AddUpdateLogLine(AText);
        vimo::BusySpan::processEvents();
    });
    AClient.SendWebDownloadInfo(list);
    LogDownloadResult(list->SentCount());
}

void TMainForm::LogDownloadResult(int ACount)
{
    AddUpdateLogLine(QStringLiteral("Hämtning klar - ") +
                     (ACount != 0 ? vimo::Format(QStringLiteral("%d paket uppdaterades"), ACount)
                                  : QStringLiteral("Ingenting fanns att uppdatera")));
}

void TMainForm::AddUpdateLogLine(const QString &AText)
{
    // An error's heading and message are joined by a carriage return: shown as two lines.
    DbuDisplayMemo->appendPlainText(vimo::displayText(AText));
}

// ---- other users ----------------------------------------------------------------------------------

void TMainForm::UpgradeAfterDownload()
{
    int answer = CAskAgain;
    do {
        answer = CheckConnectedComputers();
        if (answer == CProceed)
            RunDbu();
    } while (answer == CAskAgain);
    if (answer == CCancel) {
        TVimoDlgs::ConfirmDlg(QStringLiteral("Du bör göra om uppdateringen"),
                              QStringLiteral("Du har hämtat hem nya filer, men inte kört "
                                             "databasuppdatering. Uppdatera inte dina lokala filer "
                                             "förrän detta är gjort!"));
        FUpdating = false;
    }
}

int TMainForm::CheckConnectedComputers()
{
    const QString connected = FMsSqlUtils->GetConnectedComputersInfoForProgram(CProgramName);
    return connected.isEmpty() ? CProceed : AskAboutConnections(connected);
}

int TMainForm::AskAboutConnections(const QString &AConnected)
{
    int choice = 0;
    if (!TVimoTaskDlgs::CustomButtonDlgCancel(
            QStringLiteral("Kontrollfråga"), QStringLiteral("Vill du köra uppdateringen?"),
            vimo::Format(QStringLiteral("Det finns aktiva anslutningar till databasen:\r\r%s\r\r"
                                        "Du bör stänga alla innan du fortsätter!"),
                         AConnected),
            {CRetry, CLockOut}, 0, choice,
            QStringLiteral("Väljer du att stänga ute andra användare, riskerar du att osparad data "
                           "försvinner! Använd detta endast i nödfall!")))
        return CCancel;
    if (choice != 1)
        return CAskAgain;
    return TVimoDlgs::YesQuestionWarn(
               QStringLiteral("Kontrollfråga"), QStringLiteral("Vill du verkligen fortsätta?"),
               QStringLiteral("Om du stänger ute andra användare, kan deras pågående arbete påverkas"),
               QString())
               ? CProceed
               : CAskAgain;
}

// ---- the background run ---------------------------------------------------------------------------

void TMainForm::RunDbu()
{
    StartDbuDisplay();
    QList<ILabInfoPtr> labs;
    try {
        labs = CreateLabList();
    } catch (...) {
        // No run starts: the indicator stops, and with it the lock on "Lås upp".
        DbuActivityIndicator->hide();
        throw;
    }
    FDbuRunTask = TTaskEx::Run([this, labs] { RunLabLoop(labs); });
    // The failure report runs on the main thread; an error of its own reconnection reaches the
    // application's error handler there.
    FDbuFailTask = FDbuRunTask->ContinueWith(
        [this](ITaskExPtr ATask) {
            const auto error = ATask->GetExceptObj();
            const QString failure = error ? error->Message() : QString();
            SyncWithWindow(vimo::guarded([this, failure] { FailDbuRun(failure); }));
        },
        TTaskContinuationOptions::OnlyOnFaulted);
}

QList<ILabInfoPtr> TMainForm::CreateLabList()
{
    QList<ILabInfoPtr> labs;
    FLabController->IterateLabs([&labs](const ILabInfoPtr &ALab) { labs.append(ALab); });
    return labs;
}

void TMainForm::StartDbuDisplay()
{
    DbuActivityIndicator->show();
    SetDbuResultImage(CImageNone);
    vimo::BusySpan::processEvents();
}

void TMainForm::RunLabLoop(const QList<ILabInfoPtr> &ALabs)
{
    for (const ILabInfoPtr &lab : ALabs)
        UpgradeLab(*lab);
    SyncWithWindow([this] {
        // What follows belongs to no lab: a failing reconnection must not repeat the last
        // lab's report.
        FDbuLabName.clear();
        FDbuEngineRan = false;
        FDbuHeldAdvice.clear();
        FDbuHeldRefusal.clear();
        FDbuSuccessCount = 0;
        FinishDbuRun();
    });
}

// Pool thread. Every change of the window and the switch of the main connection's database
// happen on the main thread; only the upgrade itself runs here.
void TMainForm::UpgradeLab(const ILabInfo &ALab)
{
    const QString name = ALab.GetLabName();
    const QString database = ALab.GetDbName();
    SyncWithWindow([this, &name] {
        FDbuLabName = name;
        FDbuEngineRan = false;
        FDbuHeldAdvice.clear();
        FDbuHeldRefusal.clear();
        FDbuSuccessCount = 0;
        AddUpdateLogLine(QString());
        AddUpdateLogLine(vimo::Format(QStringLiteral("Uppdaterar lab: %s"), name));
    });
    // An end of the tool that waits for the lab (FinishWorkWithoutDisplay) hears of it at once.
    const auto labOver = [this] {
        FDbuLabUnderWay = false;
        FDbuLabUnderWay.notify_all();
    };
    try {
        SyncWithWindow([this, &database] {
            FMsSqlDm->UseDatabase(database);
            FDbuEngineRan = true;
            FDbuLabUnderWay = true;
        });
        FDbuSuccessCount = FDbuHandling->ExecuteDbu([this](const QString &AText) {
            // Handed over, not waited for: the lab's upgrade never waits for the window, which
            // may be going away, or have lost its display.
            QMetaObject::invokeMethod(
                this,
                [this, AText] {
                    if (!FDbuWindowGone)
                        AddUpdateLogLine(AText);
                },
                Qt::QueuedConnection);
        });
    } catch (...) {
        // The failure report tells how far this lab got, and what to do about a lab that
        // another program holds in single-user mode: the server refuses the switch to its
        // database, or the engine's switch to single-user mode.
        if (FDbuEngineRan)
            FDbuSuccessCount = FDbuHandling->GetDbuCounter();
        FDbuHeldRefusal = HeldInSingleUserRefusal(std::current_exception());
        if (!FDbuHeldRefusal.isEmpty())
            FDbuHeldAdvice = vimo::Format(CHeldInSingleUser, name, database);
        labOver();
        throw;
    }
    labOver();
    SyncWithWindow([this] { ReportDbuResult(false); });
}

void TMainForm::ReportDbuResult(bool AFailed, const QString &AFailure)
{
    DbuActivityIndicator->hide();
    if (AFailed)
        FUpdating = false;
    AddUpdateLogLine(FDbuSuccessCount != 0
                         ? vimo::Format(QStringLiteral("Databasuppdatering klar - %d uppdateringar gjorda"),
                                        FDbuSuccessCount)
                         : QStringLiteral("Inga uppdateringar körda"));
    // The engine's texts describe this lab only when it ran for it.
    QString labError = FDbuEngineRan ? FDbuHandling->GetErrorString() : QString();
    if (labError.isEmpty() && AFailed)
        labError = AFailure;
    FScriptSpool = FDbuHandling->GetSpool();
    if (!AFailed && labError.isEmpty())
        return;
    if (labError.isEmpty()) {
        AddUpdateLogLine(QStringLiteral("Det har blivit fel i databasuppdateringen"));
    } else {
        AddLabError(FDbuHeldAdvice.isEmpty() ? labError : FDbuHeldAdvice + QLatin1Char('\r') + labError);
        if (!FDbuHeldAdvice.isEmpty()) {
            AddUpdateLogLine(FDbuHeldAdvice);
            AddUpdateLogLine(vimo::Format(CServerSays, FDbuHeldRefusal));
        }
        AddUpdateLogLine((FDbuEngineRan && FDbuHandling->GetDbLocked()
                              ? QStringLiteral("Databasen är låst - någon annan använder den!")
                              : QStringLiteral("Det har blivit fel i databasuppdateringen")) +
                         CClickHint);
    }
    SetDbuResultImage(CImageFailure);
}

void TMainForm::AddLabError(const QString &AError)
{
    // Every lab's text stays, under its lab's name, until the next run.
    const QString entry = FDbuLabName.isEmpty()
                              ? AError
                              : vimo::Format(QStringLiteral("%s:\r%s"), FDbuLabName, AError);
    FDbuError = TVimoStrObj::AddToString(FDbuError, entry, QStringLiteral("\r\r"));
}

void TMainForm::FinishDbuRun()
{
    FUpdating = false;
    DbuActivityIndicator->hide();
    // A lab that reported an error keeps the run from ending as a success.
    SetDbuResultImage(FDbuError.isEmpty() ? CImageSuccess : CImageFailure);
    FMsSqlDm->Reconnect();
}

void TMainForm::FailDbuRun(const QString &AFailure)
{
    try {
        ReportDbuResult(true, GetErrorDisplayText(AFailure));
    } catch (...) {
        FMsSqlDm->Reconnect();
        throw;
    }
    FMsSqlDm->Reconnect();
}

void TMainForm::SetDbuResultImage(int AKind)
{
    FDbuResultImageKind = AKind == CImageSuccess || AKind == CImageFailure ? AKind : CImageNone;
    QPixmap picture;
    if (FDbuResultImageKind != CImageNone)
        LoadImageListBitmap(picture, ImageList,
                            FDbuResultImageKind == CImageSuccess ? CPictureSuccess : CPictureFailure);
    DbuResultImage->setPixmap(picture);
    // The log's "klicka här" points at the picture.
    DbuResultImage->setCursor(FDbuError.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TMainForm::GetDbuErrorDisplayClick()
{
    if (!FDbuError.isEmpty())
        TVimoDlgs::ConfirmDlg(QStringLiteral("Fel i databasuppdatering"), FDbuError);
}
