// The main window's commands for this computer's version: the local update with the tool's own
// restart, the version rows, news, the file list of a version and the update instructions.

#include "shell/VerktygMainForm.h"

#include "foundation/ShellUtils.h"
#include "foundation/VimoDlgs.h"
#include "foundation/VimoWaitCursor.h"
#include "platform/app/ActionGuard.h"
#include "platform/ui/LazyIconEngine.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/BusyWait.h"
#include "shell/CmdParamsHandling.h"
#include "shell/FileListingForm.h"
#include "update/NewsForm.h"
#include "update/RestartUtils.h"
#include "update/WebInfoFetching.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QTabWidget>

#include <exception>

namespace {

// Results of comparing this computer's version with the server's.
enum TLocalCompare { lcUndecided = 0, lcDiffers = 1, lcSame = 2, lcNoProgram = 3, lcNoVersion = 4 };
// Results of comparing the server's version with the maker's.
enum TWebCompare { wcUndecided = 0, wcDiffers = 1, wcSame = 2 };
// Pictures of the tab captions.
enum TIndicator { iiAllWell = 0, iiShield = 1, iiNews = 2, iiTestServices = 3 };

const char *const SMissing = "<uppgift saknas>";

// Calls back when a watched widget changes size: the folder texts follow their labels' width.
class TResizeWatcher : public QObject {
public:
    TResizeWatcher(QObject *AParent, std::function<void()> AOnResize)
        : QObject(AParent), FOnResize(std::move(AOnResize))
    {
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::Resize)
            FOnResize();
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    std::function<void()> FOnResize;
};

}  // namespace

void TMainForm::SetProgFunctions(std::shared_ptr<IProgFunctions> AValue)
{
    FProgFunctions = std::move(AValue);
}

void TMainForm::BindLocalVersionCommands()
{
    LoadIndicatorImages();
    WatchPathLabelWidths();
    vimo::onTriggered(FetchLocalFilesAction, [this] { FetchLocalFilesActionExecute(); });
    vimo::onTriggered(PickUpdateVersionUpdatesAction, [this] {
        FMsSqlDm->Connect();
        ShowFileList();
    });
    vimo::onTriggered(SeeNewsAction, [this] { ShowNews(); });
    vimo::onTriggered(UpdateInstrAction, [this] { OpenUpdateInstructions(); });
    // Whatever the link's target, it opens the update instructions.
    connect(UpdateInfoLabel, &QLabel::linkActivated, UpdateInstrAction, &QAction::trigger);
}

void TMainForm::LoadIndicatorImages()
{
    // Read when a tab first shows one: the window's start does not wait for them.
    for (int index = 0; index < 4; ++index) {
        const QString base = QStringLiteral(":/vimo/pictures/indicators/indicator%1").arg(index);
        IndicatorImageList << vimo::LazyIconEngine::icon(
            {{base + QStringLiteral(".png"), QSize(24, 24)},
             {base + QStringLiteral("@2x.png"), QSize(48, 48)}});
    }
}

void TMainForm::WatchPathLabelWidths()
{
    // The labels take the width the layout gives them, whatever their text, so that the
    // shortened text cannot feed back into the width it is shortened to.
    auto *watcher = new TResizeWatcher(this, vimo::guarded([this] { ShowMinimizedPaths(); }));
    for (QLabel *label : {ProgramFilesLabel, ReportFilesLabel}) {
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
        label->installEventFilter(watcher);
    }
}

// ---- versions ----------------------------------------------------------------------------------

void TMainForm::RefreshVersions(bool AReconnect)
{
    // This runs inside every connect of the main connection: a date on the maker's page that
    // cannot be read must not make the connect fail. It counts as not published.
    try {
        FDownloadVersionDate = TVimoWebFetcher::GetVimoVersionDate();
    } catch (const vimo::Exception &) {
        FDownloadVersionDate = QDateTime();
    }
    FDowloadVersionString = TVimoWebFetcher::GetVimoLongVersion();
    FCurrentVersionString = FFileTransfer ? FFileTransfer->GetCurrentVersion(AReconnect) : QString();
    RefreshVersionLabels();
}

void TMainForm::RefreshVersionLabels()
{
    CurrentVersionLabel->setText(FCurrentVersionString.isEmpty() ? QString::fromUtf8(SMissing)
                                                                  : FCurrentVersionString);
    DownloadVersionLabel->setText(FDowloadVersionString);
    // A date that was never published shows nothing rather than the calendar's day zero.
    DownloadVersionDateLabel->setText(FDownloadVersionDate.toString(QStringLiteral("yyyy-MM-dd")));
    NewVersionExistsLabelItem->setText(GetLocalVersionText());
    ServerVersionInfoItem->setText(GetServerVersionText());
    const int image = GetVersionTabImageIndex();
    SetupTabs->setTabIcon(flikVersion, image < 0 ? QIcon() : IndicatorImageList.value(image));
}

int TMainForm::CompareLocalVersion()
{
    const QString programPath =
        FAdminSettings
            ? FAdminSettings->GetProgramSettingsValue(TProgramSettingsType::ProgramPath).toString()
            : QString();
    const TLocalVersionResult local =
        FFileTransfer ? FFileTransfer->GetLocalVersion(programPath) : TLocalVersionResult{};
    switch (local.ResultType) {
    case TLocalVersionType::NoExeFound: return lcNoProgram;
    case TLocalVersionType::NoVersionInExe: return lcNoVersion;
    case TLocalVersionType::VersionFound: break;
    }
    if (local.Version.isEmpty() || FCurrentVersionString.isEmpty())
        return lcUndecided;
    return local.Version == FCurrentVersionString ? lcSame : lcDiffers;
}

QString TMainForm::GetLocalVersionText()
{
    switch (CompareLocalVersion()) {
    case lcNoProgram: return QStringLiteral("Hittar inget program att testa version på");
    case lcNoVersion: return QStringLiteral("Ditt program innehåller ingen versionsinformation");
    case lcDiffers:
        return QStringLiteral("Den här datorn har inte samma version som din server. Hämta den "
                              "snarast genom att trycka knappen \"Uppdatera lokal version\"");
    case lcSame:
        return QStringLiteral("Den här datorn har samma version som din server. Allt verkar ok!");
    default:
        return QStringLiteral("Programmet kan inte avgöra versioner. Försök logga in igen eller "
                              "verifiera fildatabasen!");
    }
}

int TMainForm::CompareWebVersion() const
{
    if (FDowloadVersionString.isEmpty() || FCurrentVersionString.isEmpty())
        return wcUndecided;
    return FDowloadVersionString == FCurrentVersionString ? wcSame : wcDiffers;
}

QString TMainForm::GetServerVersionText() const
{
    if (CompareWebVersion() != wcDiffers)
        return QString();
    return QStringLiteral("Vimo har en ny version, som du bör uppdatera till! Gå till fliken "
                          "\"Din server\" och uppdatera versionen");
}

int TMainForm::GetVersionTabImageIndex() const
{
    if (TCmdParamsHandling::UseTestDownload())
        return iiTestServices;
    switch (CompareWebVersion()) {
    case wcSame: return iiAllWell;
    case wcDiffers: return iiNews;
    default: return -1;
    }
}

// ---- "Uppdatera lokal version" -----------------------------------------------------------------

void TMainForm::FetchLocalFilesActionExecute()
{
    // The progress texts are painted while the copy runs; the user's clicks and keys are
    // ignored until it is done, so no command starts inside it, and a close is refused.
    if (FLocalUpdateRunning)
        return;
    const vimo::BusySpan busy;
    FLocalUpdateRunning = true;
    try {
        const TLocalCopyingResult result = DownloadLocalFiles();
        if (result.TempReloadFile.isEmpty())
            ReportLocalCopy(result, false);
        else
            RestartWithNewProgram(result);
    } catch (...) {
        FLocalUpdateRunning = false;
        if (!FShouldRestart)
            RefreshVersionLabels();
        throw;
    }
    FLocalUpdateRunning = false;
    if (!FShouldRestart)
        RefreshVersionLabels();
}

TLocalCopyingResult TMainForm::DownloadLocalFiles()
{
    TLocalCopyingResult result;
    std::exception_ptr setupError;
    {
        // The tool asked to end meanwhile ends once the copy and the set-up are over, whether
        // they succeeded or not, and before their report.
        FLocalCopyWorking = true;
        const auto worked = qScopeGuard([this] {
            FLocalCopyWorking = false;
            EndNowIfRequested();
        });
        result = CopyAndSetUp(setupError);
    }
    // The copy's report comes first; then the set-up's error goes on, and no restart.
    if (setupError) {
        ReportLocalCopy(result, false);
        std::rethrow_exception(setupError);
    }
    // Single files that were not copied: that error is the whole report, and no restart.
    result.RaiseErrorStringIfExists();
    return result;
}

// The report announces the restart only once nothing but the start itself can stop it; a
// restart that cannot be prepared reports the copy alone, and its reason follows. The restart
// program waits only a while for the tool to end, so it starts when the user has closed the
// report, however long that took.
void TMainForm::RestartWithNewProgram(const TLocalCopyingResult &AResult)
{
    FTempReloadFile = AResult.TempReloadFile;
    try {
        TRestartUtils::PrepareRestart(FTempReloadFile);
    } catch (...) {
        ReportLocalCopy(AResult, false);
        throw;
    }
    ReportLocalCopy(AResult, true);
    // A start that fails raises "Omstart misslyckades"; the tool then carries on as before.
    TRestartUtils::StartRestart(FTempReloadFile);
    // From here on the window no longer refreshes itself: the tool is ending.
    FShouldRestart = true;
}

// The copy, then the set-up, whose error is handed back: the copy's report comes first. Both run
// off the main thread, which waits meanwhile: the display can go at any moment, and Qt then ends
// the main thread's work where it stands. Neither asks anything of the window, so they can be
// finished without it (FinishWorkWithoutDisplay).
TLocalCopyingResult TMainForm::CopyAndSetUp(std::exception_ptr &ASetupError)
{
    const auto waitCursor = TVimoWaitCursor::Create();
    UpdateLabelItem->show();
    const auto hideRow = qScopeGuard([this] { UpdateLabelItem->hide(); });
    return vimo::BusyWait::run([this, &ASetupError] {
        TLocalCopyingResult result =
            FProgFunctions->DownloadLocalFiles([label = UpdateLabel](const QString &AText) {
                QMetaObject::invokeMethod(label, [label, AText] { label->setText(AText); }, Qt::QueuedConnection);
            });
        try {
            FProgFunctions->CheckLocalSetup();
        } catch (...) {
            ASetupError = std::current_exception();
        }
        return result;
    });
}

void TMainForm::ReportLocalCopy(const TLocalCopyingResult &AResult, bool ARestarting)
{
    AResult.RaiseErrorStringIfExists();
    QString text = vimo::Format(QStringLiteral("%d paket hämtade och uppackade"), AResult.Count);
    if (ARestarting)
        text += QStringLiteral("\r") +
                QStringLiteral("Administrationsprogrammet har uppdaterats - programmet kommer nu "
                               "att starta om!");
    TVimoDlgs::ConfirmDlg(QStringLiteral("Hämtningen klar"), text);
}

// ---- "Vad ingår?" and "Nyheter" ------------------------------------------------------------------

void TMainForm::ShowFileList()
{
    // A fresh list from the download server that keeps the earlier ticks; the user's ticks are
    // what the next version update downloads.
    TFileListingForm::Execute(this, FCloudHandling->GetFileInfoList());
}

void TMainForm::ShowNews()
{
    // The version and date of the last refresh; before the first one they are empty.
    TNewsForm::DisplayNews(FCloudHandling->GetDownloadNewsInfo(), FDowloadVersionString,
                           FDownloadVersionDate);
}

// ---- "Uppdateringsinstruktioner" ---------------------------------------------------------------

void TMainForm::OpenUpdateInstructions()
{
    // The document opens in the program the desktop associates with it.
    const QString fileName = FCloudHandling->GetUpdateInstrFileName();
    TShellUtilObj::ShellExecEx(fileName, QString(), QString(), false);
}
