#include "shell/VimoDuxVerktygMain.h"

#include "foundation/Visuals.h"
#include "foundation/VimoCsLogging.h"
#include "foundation/VimoDlgs.h"
#include "foundation/VimoOsInfo.h"
#include "foundation/VimoWinUtils.h"
#include "platform/app/ActionGuard.h"
#include "platform/app/DefaultErrorBox.h"
#include "platform/app/DisplayLoss.h"
#include "platform/app/DisplayReach.h"
#include "platform/app/ElevatedStart.h"
#include "platform/app/EndSignals.h"
#include "platform/app/GuardedApplication.h"
#include "platform/app/ProcessArguments.h"
#include "platform/app/SingleInstance.h"
#include "platform/core/Exception.h"
#include "platform/shell/OpenAsUser.h"
#include "shell/IfcRegistrations.h"
#include "shell/MachineFolderRights.h"
#include "shell/SplashForm.h"
#include "shell/VerktygMainForm.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

QString ApplicationTitle()
{
    return QStringLiteral("Vimo Verktyg");
}

namespace {

void DisableLogging()
{
    TVimoCsLogging::EnableLogging(false);
}

// Qt's own button texts (Avbryt, Ja, Nej) in Swedish. Debian ships the base catalogue as
// qtbase_sv or only as the older combined qt_sv; take whichever is there.
void LoadQtTranslation(vimo::GuardedApplication &AApp)
{
    auto *translator = new QTranslator(&AApp);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    if (translator->load(swedish, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        translator->load(swedish, QStringLiteral("qt"), QStringLiteral("_"), folder))
        AApp.installTranslator(translator);
}

void AssignHelpFile(vimo::GuardedApplication &AApp)
{
    const QString helpFile = QCoreApplication::applicationDirPath() + QStringLiteral("/VimoVerktyg.chm");
    if (QFileInfo::exists(helpFile))
        AApp.setHelpFile(helpFile);
}

void InitApplication(vimo::GuardedApplication &AApp)
{
    // The application's title names the program in the default error box; it is not Qt's
    // display name, which Qt would append to every window title.
    AApp.setTitle(ApplicationTitle());
    LoadQtTranslation(AApp);
    AssignHelpFile(AApp);
}

// Steps that run before the message loop: an error here reaches no handler of the system, so
// it ends the start in the default error box (an unknown command-line parameter above all).
std::shared_ptr<TMainForm> CreateApplicationWindows()
{
    TSplashForm::ShowSplash();
    // Shared look, pictures and styles exist before any window that refers to them.
    std::unique_ptr<TVisualsDataModule> visuals;
    if (!VisualsDataModule)
        visuals = std::make_unique<TVisualsDataModule>();
    vimo::Container &container = GetContainer();
    auto mainForm = container.resolve<TMainForm>();
    (void)visuals.release();  // kept until the application ends
    return mainForm;
}

// Stop sequence: the window (and the services it holds) first, then the error handler, then
// the container with its singletons, all while the application object still exists. Also the
// way out of a start that failed half-way, so no singleton outlives the application object.
void ReleaseApplicationWindows(std::shared_ptr<TMainForm> &AMainForm)
{
    AMainForm.reset();
    TSplashForm::HideSplash();
    delete VisualsDataModule;
    ReleaseErrorHandling();
    vimo::globalContainer().clear();
}

int RunApplication(vimo::GuardedApplication &AApp)
{
    InitApplication(AApp);
    // Before the first window and the container's services, which write the machine's folders.
    if (!CheckMachineFolderRights())
        return 1;
    std::shared_ptr<TMainForm> mainForm;
    try {
        mainForm = CreateApplicationWindows();
    } catch (const std::exception &error) {
        const auto *own = dynamic_cast<const vimo::Exception *>(&error);
        vimo::showDefaultErrorBox(own ? own->Message() : QString::fromLocal8Bit(error.what()));
        ReleaseApplicationWindows(mainForm);
        return 1;
    }
    // Handed over from the start on: a second start during the first showing's connection
    // still brings this window forward.
    TVimoWinUtils::SetSecondStartHandler([window = mainForm.get()] { BringToFront(window); });
    // Ctrl-C and a kill end the tool as a close of its window does, its first connect included.
    vimo::EndSignals::setEndHandler([window = mainForm.get()] { window->EndOnRequest(); });
    // The display's loss waits for the same work, without the window.
    vimo::DisplayLoss::setHandler([window = mainForm.get()] { window->FinishWorkWithoutDisplay(); });
    mainForm->show();
    // Qt ends the application on its last window only inside the message loop: a window closed
    // before the loop starts must end the process here, or it would run on with no window.
    const int exitCode = mainForm->isVisible() ? AApp.exec() : 0;
    vimo::EndSignals::setEndHandler({});
    vimo::DisplayLoss::setHandler({});
    TVimoWinUtils::SetSecondStartHandler({});
    ReleaseApplicationWindows(mainForm);
    return exitCode;
}

const char *const SNoDisplayText =
    "Vimo Verktyg: ingen skärm att visa fönstret på: DISPLAY (eller WAYLAND_DISPLAY) är inte satt "
    "eller går inte att nå. Starta verktyget i en skrivbordssession.";
const char *const STrialRootRefusedInstr = "VIMO_ROOT gäller inte för den här starten";
const char *const STrialRootRefusedText =
    "Verktyget startades med rättigheter som den som startade det saknar (PKEXEC_UID är satt, "
    "eller det kör som en annan användare än den som startade det). En sådan start följer inte "
    "VIMO_ROOT, och en provkörning skulle då skriva i datorns egna mappar. Ingenting har skrivits.\r\r"
    "Kör unset PKEXEC_UID i root-skalet och starta verktyget igen, eller starta det utan pkexec.";

const char *const SNeedsXLine =
    "Vimo Verktyg behöver X (XWayland) för att köra som root: skrivbordssessionen är Wayland utan X. "
    "Slå på XWayland i sessionen, eller logga in i en X11-session, och starta verktyget igen.";
const char *const SNeedsXInstr = "Vimo Verktyg behöver X (XWayland) för att köra som root";
const char *const SNeedsXText =
    "Skrivbordssessionen är Wayland utan X. Som root visar verktyget sina fönster bara genom X "
    "(XWayland), och det når inget sådant här.\r\r"
    "Slå på XWayland i sessionen, eller logga in i en X11-session, och starta verktyget igen.";
// The one argument of the tool started as the user to say the above on the user's own display.
const char *const SNeedsXNotice = "--vimo-needs-x";

// Root's start on a Wayland desktop without X: the one line goes to the session's log, which the
// user does not see. The user's own Wayland display does take a window of the user's: the tool,
// started again as the user, says there why nothing else shows. Made before the start, since
// the display check gives its verdict while Qt's application object is half made.
struct NeedsXNotice {
    vimo::InvokingUser user;
    QString program;
    QString waylandDisplay;
};
NeedsXNotice *GNeedsXNotice = nullptr;

// The user's Wayland display: the socket that WAYLAND_DISPLAY (else the compositor's first
// name, wayland-0) names in the user's runtime folder, where it is the user's own.
QString UsersWaylandDisplay(const vimo::InvokingUser &AUser)
{
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (name.contains(QLatin1Char('/')))
        return {};
    const QByteArray socket = QFile::encodeName(QStringLiteral("/run/user/%1/").arg(AUser.uid) + name);
    struct stat info {};
    if (::lstat(socket.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != AUser.uid)
        return {};
    return name;
}

// Where a root start that names no X display ends for want of a display, and the user who
// started it has a Wayland display of their own, the notice to give there; none otherwise.
void PrepareNeedsXNotice()
{
    if (::geteuid() != 0 || !qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    const std::optional<vimo::InvokingUser> user = vimo::invokingUser();
    if (!user)
        return;
    const QString display = UsersWaylandDisplay(*user);
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (display.isEmpty() || program.isEmpty())
        return;
    GNeedsXNotice = new NeedsXNotice{*user, program, display};
}

// The user's environment for the display takes the Wayland display from this run's: named here,
// at the end of a start that is over, and not before, where Qt would take it for root.
void GiveNeedsXNotice()
{
    const NeedsXNotice &notice = *GNeedsXNotice;
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(notice.waylandDisplay));
    vimo::startAsUser(notice.program, {QString::fromLatin1(SNeedsXNotice)}, notice.user.home, notice.user);
}

// The tool started as the user by the above: the notice in a box on the user's display, nothing
// else. Where that display shows nothing either, it ends without a word, as the root start has
// said it in the session's log.
int ShowNeedsXNotice(int argc, char **argv)
{
    int qtArgc = std::min(argc, 1);
    vimo::DisplayReach display(nullptr, 1);
    vimo::GuardedApplication app(qtArgc, argv);
    display.reached();
    InitApplication(app);
    TVimoDlgs::ShowWarningDialog(ApplicationTitle(), QString::fromUtf8(SNeedsXInstr),
                                 QString::fromUtf8(SNeedsXText), QString());
    return 1;
}

// The caller's trial folder is not honoured and its run is not carried onto the machine's
// folders: the start ends before anything is written, the lock included.
int RefuseCallersTrialRoot(vimo::GuardedApplication &AApp)
{
    InitApplication(AApp);
    const QString instruction = QString::fromUtf8(STrialRootRefusedInstr);
    const QString text = QString::fromUtf8(STrialRootRefusedText);
    std::fprintf(stderr, "%s: %s\n", qPrintable(instruction),
                 qPrintable(QString(text).replace(QLatin1String("\r\r"), QLatin1String(" "))));
    TVimoDlgs::ShowWarningDialog(ApplicationTitle(), instruction, text, QString());
    return 1;
}

}  // namespace

// A second start of the tool ends itself and hands over to this one: the user sees the running
// window come forward instead of nothing.
void BringToFront(QWidget *AWindow)
{
    if (AWindow->isHidden() || AWindow->isMinimized())
        AWindow->showNormal();
    AWindow->raise();
    AWindow->activateWindow();
}

int RunVimoDuxVerktyg(int argc, char **argv)
{
    if (::geteuid() != 0 && argc == 2 && std::strcmp(argv[1], SNeedsXNotice) == 0)
        return ShowNeedsXNotice(argc, argv);
    // Before the application object takes its own options out of argv.
    vimo::recordProcessArguments(argc, argv);
    // Started with rights the caller lacks, Qt sees the program's name alone and no setting that
    // would make it load the caller's code; the tool's own switches come from the recorded
    // arguments, and Qt's options are unknown parameters there. The library registrar's variable
    // names a program too. A trial folder of the caller's is looked at before it goes with them.
    const bool trialRootRefused = vimo::refusesCallersTrialRoot();
    int qtArgc = argc;
    if (vimo::runsWithRightsCallerLacks()) {
        vimo::dropCallerCodeSettings({"VIMO_REGSVR"});
        qtArgc = std::min(argc, 1);
    }
    // Before the application object, which connects to the buses and the display and picks its
    // theme.
    vimo::keepRootOffDisplayedBuses();
    vimo::keepRootOffDesktopsChoices();
    // Qt asks for the session's runtime folder while it makes the application object, and warns
    // on standard error where none is named.
    vimo::SingleInstance::nameRuntimeFolderWhereUnset();
    // Qt's own verdict on the display, given while it makes the application object: where it
    // finds none, the one line and status 1 instead of Qt's abort.
    PrepareNeedsXNotice();
    vimo::DisplayReach display(GNeedsXNotice ? SNeedsXLine : SNoDisplayText, 1, vimo::DisplayReach::CAnswerTime,
                               GNeedsXNotice ? GiveNeedsXNotice : nullptr);
    vimo::GuardedApplication app(qtArgc, argv);
    display.reached();
    // From here on a closed terminal, Ctrl-C or a kill reach the event loop (see EndSignals).
    vimo::EndSignals::install();
    vimo::DisplayLoss::install();
    // Before the lock and the registry: a refused start writes nothing.
    if (trialRootRefused)
        return RefuseCallersTrialRoot(app);
    // What the units' start-up reads once: the terminal-server mode from the registry.
    TTSUtils::ReloadTerminalServerSettings();
    TVimoWinUtils::CheckUniqueApp(QStringLiteral("Vimo_DUX_Verktyg"));
    DisableLogging();
    return RunApplication(app);
}
