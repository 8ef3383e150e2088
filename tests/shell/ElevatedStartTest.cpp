#include "platform/app/SingleInstance.h"
#include "tests/support/OrdinaryUserScratch.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The tool started as pkexec starts it: as root for an ordinary user (PKEXEC_UID), the
// environment cleared but for pkexec's short list. A platform plugin in a folder of the
// caller's leaves a marker when it is loaded (and ends the process that loaded it): whether it
// is there tells whether Qt took the caller's options or settings. Bus addresses that the display
// hands out leave a marker when a process connects to them; a start refused for a trial folder
// runs in a mount namespace where the machine's folders are empty file systems. Last, a start
// with no display at all.

namespace {

constexpr int kBoundMs = vimo::XSession::kBoundMs;
const QString CPlatform = QStringLiteral("vimomarker");
const QString CInvokingUid = QStringLiteral("65534");  // an ordinary user (nobody)
// A parameter the tool refuses: every start of the tool here ends before it writes anything of
// the machine's.
const QString CRefused = QStringLiteral("STOPP");
const QString CErrorTitle = QStringLiteral("Vimo Verktyg");
// How the marker plugin ends a process that loads it.
constexpr int kMarkerLoadedExitCode = 77;

// A start of the tool as root, named, and the environment it gets.
struct RootStart {
    const char *name;
    std::function<void(QProcessEnvironment &)> env;
};

// A folder of the caller's: platforms/ holds the marker plugin.
class PluginFolder {
public:
    // Below ABase: the temporary folder, or a folder that an ordinary user can reach too.
    explicit PluginFolder(const QString &ABase = QDir::tempPath())
        : FDir(ABase + QStringLiteral("/vimo-plugins-XXXXXX"))
    {
        QDir(FDir.path()).mkpath(QStringLiteral("platforms"));
        FLibrary = platforms() + QLatin1Char('/') + QFileInfo(QStringLiteral(VIMO_MARKER_PLATFORM)).fileName();
        FValid = FDir.isValid() && QFile::copy(QStringLiteral(VIMO_MARKER_PLATFORM), FLibrary);
    }

    bool isValid() const { return FValid; }
    QString library() const { return FLibrary; }
    QString parent() const { return FDir.path(); }
    QString platforms() const { return FDir.filePath(QStringLiteral("platforms")); }
    bool loaded() const { return QFileInfo::exists(marker()); }
    void forgetLoad() const { QFile::remove(marker()); }

private:
    QString marker() const { return FLibrary + QStringLiteral(".loaded"); }

    QTemporaryDir FDir;
    QString FLibrary;
    bool FValid = false;
};

// What the caller gives: arguments and environment, "{platforms}" and "{parent}" standing for
// the plugin folder's paths.
struct Case {
    const char *name;
    QStringList args;
    std::vector<std::pair<QString, QString>> env;
    QString refused;  // the parameter that the tool started with rights must refuse
};

QString Resolve(QString AText, const PluginFolder &AFolder)
{
    return AText.replace(QStringLiteral("{platforms}"), AFolder.platforms())
        .replace(QStringLiteral("{parent}"), AFolder.parent());
}

class ElevatedStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        if (::geteuid() != 0)
            GTEST_SKIP() << "pkexec starts the tool as root: the test runs as root";
        const QStringList before =
            QDir(QStringLiteral("/tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        FTmpBefore = QSet<QString>(before.begin(), before.end());
        FX = std::make_unique<vimo::XSession>();
        ASSERT_TRUE(FX->isUp());
    }

    // Started as pkexec starts it, a program has no XDG_RUNTIME_DIR: the bare window's Qt makes
    // /tmp/runtime-<user>, the tool's single-instance lock (and its socket, should the tool not
    // end by itself) go to the tool's folder below /tmp, which it names for Qt too. What the
    // starts left there goes again; what was there stays.
    void TearDown() override
    {
        FX.reset();
        if (FDisplay.isEmpty())
            return;
        for (const bool underPkexec : {true, false})
            RemoveLock(underPkexec);
        RemoveIfMade(QStringLiteral("/tmp/runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    }

    // The lock of a start on this display under pkexec, or from root's own shell as `su -` leaves it.
    void RemoveLock(bool AUnderPkexec) const
    {
        const vimo::ScopedEnv uid = AUnderPkexec ? vimo::ScopedEnv("PKEXEC_UID", CInvokingUid.toLocal8Bit())
                                                 : vimo::ScopedEnv("PKEXEC_UID");
        const vimo::ScopedEnv display("DISPLAY", FDisplay.toLocal8Bit());
        const vimo::ScopedEnv runtime("XDG_RUNTIME_DIR");
        const vimo::SingleInstance lock(QStringLiteral("Vimo_DUX_Verktyg"));
        QFile::remove(lock.lockFilePath());
        QFile::remove(lock.socketPath());
        RemoveIfMade(QFileInfo(lock.lockFilePath()).path());
    }

    void RemoveIfMade(const QString &AFolder) const
    {
        if (!FTmpBefore.contains(QFileInfo(AFolder).fileName()) && QFileInfo(AFolder).path() == QLatin1String("/tmp"))
            QDir().rmdir(AFolder);  // only when empty: another start may be using it
    }

    static void Apply(const Case &ACase, const PluginFolder &AFolder, QProcessEnvironment &AEnv)
    {
        for (const auto &[name, value] : ACase.env)
            AEnv.insert(name, Resolve(value, AFolder));
    }

    static QStringList Args(const Case &ACase, const PluginFolder &AFolder)
    {
        QStringList args;
        for (const QString &arg : ACase.args)
            args << Resolve(arg, AFolder);
        return args;
    }

    // Root's environment and nothing else: the display kept, the given PATH.
    void RootEnvironment(QProcessEnvironment &AEnv, const QString &APath)
    {
        FDisplay = AEnv.value(QStringLiteral("DISPLAY"));
        AEnv = QProcessEnvironment();
        AEnv.insert(QStringLiteral("DISPLAY"), FDisplay);
        AEnv.insert(QStringLiteral("HOME"), QStringLiteral("/root"));
        AEnv.insert(QStringLiteral("USER"), QStringLiteral("root"));
        AEnv.insert(QStringLiteral("LOGNAME"), QStringLiteral("root"));
        AEnv.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        AEnv.insert(QStringLiteral("PATH"), APath);
    }

    // The environment pkexec gives the program it starts: its short list, the invoking user and
    // the display, nothing else of the caller's.
    void AsPkexecGives(QProcessEnvironment &AEnv)
    {
        RootEnvironment(AEnv, QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        AEnv.insert(QStringLiteral("PKEXEC_UID"), CInvokingUid);
        AEnv.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    }

    // The environment `su -` gives root, and the display the administrator then names.
    void AsSuDashGives(QProcessEnvironment &AEnv)
    {
        RootEnvironment(AEnv, QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
    }

    // As pkexec starts the tool. Where real and effective user differ the caller's environment
    // comes as it is: the case's settings come along either way.
    QProcess &StartAsPkexec(const Case &ACase, const PluginFolder &AFolder)
    {
        return FX->start(
            QStringLiteral(VIMO_EXE_PATH), Args(ACase, AFolder) << CRefused,
            [&](QProcessEnvironment &AEnv) {
                AsPkexecGives(AEnv);
                Apply(ACase, AFolder, AEnv);
            },
            QProcess::SeparateChannels);
    }

    // Started with the refused parameter, the tool shows its error window: answered, it ends.
    void AwaitRefusedStart(QProcess &ATool, const QString &AErrorText)
    {
        const QString errors = AwaitErrors(ATool, AErrorText);
        EXPECT_TRUE(errors.contains(AErrorText)) << errors.toStdString();
        if (ATool.state() != QProcess::NotRunning)
            AnswerErrorWindow(ATool);
        EXPECT_TRUE(AwaitEnd(ATool));
        EXPECT_EQ(ATool.exitCode(), 1);
    }

    static void Stop(QProcess &AProcess)
    {
        AProcess.terminate();
        if (!AProcess.waitForFinished(kBoundMs))
            AProcess.kill();
        AProcess.waitForFinished(kBoundMs);
    }

    // The tool's single-instance lock as a start under pkexec on this display names it.
    QString PkexecLockFile() const
    {
        const vimo::ScopedEnv uid("PKEXEC_UID", CInvokingUid.toLocal8Bit());
        const vimo::ScopedEnv display("DISPLAY", FDisplay.toLocal8Bit());
        const vimo::ScopedEnv runtime("XDG_RUNTIME_DIR");
        return vimo::SingleInstance(QStringLiteral("Vimo_DUX_Verktyg")).lockFilePath();
    }

    // What the program wrote to its standard error once AText is among it or the program has
    // ended.
    static QString AwaitErrors(QProcess &AProcess, const QString &AText)
    {
        const QDeadlineTimer bound(kBoundMs);
        QByteArray errors;
        for (;;) {
            const bool ended = AProcess.state() == QProcess::NotRunning;
            errors += AProcess.readAllStandardError();
            if (QString::fromLocal8Bit(errors).contains(AText) || ended || bound.hasExpired())
                return QString::fromLocal8Bit(errors);
            AProcess.waitForFinished(50);
        }
    }

    static bool AwaitEnd(QProcess &AProcess)
    {
        const QDeadlineTimer bound(kBoundMs);
        while (AProcess.state() != QProcess::NotRunning && !bound.hasExpired())
            AProcess.waitForFinished(50);
        return AProcess.state() == QProcess::NotRunning;
    }

    // The start's error window, answered with Return as its user would. It takes the input focus
    // (the splash, of the same title, never does), and the key goes to the window that has it.
    void AnswerErrorWindow(QProcess &AProcess, const QString &ATitle = CErrorTitle)
    {
        const QStringList focused{QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")};
        const QDeadlineTimer bound(kBoundMs);
        while (FX->xdotool(focused) != ATitle && AProcess.state() != QProcess::NotRunning && !bound.hasExpired())
            AProcess.waitForFinished(50);
        ASSERT_EQ(FX->xdotool(focused), ATitle) << "no error window";
        FX->xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
    }

    // The restart program run as root (through AWrapper when given), for a tool AEndedPid that has
    // ended, its copy failing: a folder stands in AFolder where the tool should be. Its box is a
    // Qt window too.
    QProcess &StartRestartWhoseCopyFails(const QString &AFolder, const QString &AEndedPid, const QStringList &AWrapper,
                                         const std::function<void(QProcessEnvironment &)> &AEnv)
    {
        const QString newTool = AFolder + QStringLiteral("/newtool");
        const QString target = AFolder + QStringLiteral("/VimoDuxVerktyg");
        EXPECT_TRUE(QFile(newTool).open(QIODevice::WriteOnly) && QDir().mkpath(target));
        const QStringList command =
            QStringList(AWrapper) << QStringLiteral(VIMO_RESTART_EXE) << AEndedPid << newTool << target << QStringLiteral("0");
        return FX->start(command.first(), command.mid(1), AEnv, QProcess::SeparateChannels);
    }

    // The restart program's box on the failed copy, answered as its user would: it ends.
    void AnswerCopyFailure(QProcess &ARestart)
    {
        const QString errors = AwaitErrors(ARestart, QStringLiteral("Fel i kopiering"));
        EXPECT_TRUE(errors.contains(QStringLiteral("Fel i kopiering"))) << errors.toStdString();
        if (ARestart.state() != QProcess::NotRunning)
            AnswerErrorWindow(ARestart, QStringLiteral("Fel i kopiering"));
        EXPECT_TRUE(AwaitEnd(ARestart));
    }

    std::unique_ptr<vimo::XSession> FX;
    QString FDisplay;
    QSet<QString> FTmpBefore;
};

}  // namespace

// Qt's options and the settings that name its plugins make a program load a library from a
// folder of the caller's; the tool started with rights its caller lacks takes none of them and
// refuses the options as unknown parameters, while root from its own shell keeps them all.
TEST_F(ElevatedStartTest, LoadsNoPlatformPluginThatTheCallerNames)
{
    const std::vector<Case> cases = {
        {"command line", {"-platformpluginpath", "{platforms}", "-platform", CPlatform}, {}, "-PLATFORMPLUGINPATH"},
        {"platform plugin folder in the environment",
         {},
         {{"QT_QPA_PLATFORM_PLUGIN_PATH", "{platforms}"}, {"QT_QPA_PLATFORM", CPlatform}},
         CRefused},
        {"plugin path in the environment",
         {},
         {{"QT_PLUGIN_PATH", "{parent}"}, {"QT_QPA_PLATFORM", CPlatform}},
         CRefused},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const PluginFolder folder;
        ASSERT_TRUE(folder.isValid());

        // A bare Qt program takes them: the plugin is loaded.
        QProcess &bare = FX->start(QStringLiteral(VIMO_BARE_WINDOW), Args(tc, folder),
                                   [&](QProcessEnvironment &AEnv) { Apply(tc, folder, AEnv); });
        EXPECT_TRUE(AwaitEnd(bare));
        EXPECT_TRUE(folder.loaded()) << "the bare program did not load the plugin";
        folder.forgetLoad();

        // Root from its own shell: nothing changes.
        QProcess &own = FX->start(QStringLiteral(VIMO_EXE_PATH), Args(tc, folder) << CRefused,
                                  [&](QProcessEnvironment &AEnv) {
                                      AEnv.remove(QStringLiteral("PKEXEC_UID"));
                                      Apply(tc, folder, AEnv);
                                  });
        EXPECT_TRUE(AwaitEnd(own));
        EXPECT_TRUE(folder.loaded()) << "root's own start did not load the plugin";
        folder.forgetLoad();

        // As pkexec starts it: nothing of the caller's is loaded, the option is an unknown parameter.
        QProcess &elevated = StartAsPkexec(tc, folder);
        const QString message = QStringLiteral("Parameter %1 okänd").arg(tc.refused);
        const QString errors = AwaitErrors(elevated, message);
        EXPECT_FALSE(folder.loaded()) << "the tool loaded the caller's plugin";
        EXPECT_TRUE(errors.contains(message)) << errors.toStdString();
        if (elevated.state() != QProcess::NotRunning)
            AnswerErrorWindow(elevated);
        EXPECT_TRUE(AwaitEnd(elevated));
        EXPECT_EQ(elevated.exitCode(), 1);
    }
}

namespace {

// The machine's id as libdbus reads it: its own file first, else the system's.
QString MachineId()
{
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            if (const QByteArray id = file.readAll().trimmed(); !id.isEmpty())
                return QString::fromLatin1(id);
        }
    }
    return {};
}

// A bus address whose connecting process runs a shell that leaves AMarker: the address is
// connected only once the shell has ended, so the marker is there before the connection fails.
QString TouchingAddress(const QString &AMarker)
{
    const QByteArray command = "touch " + AMarker.toLocal8Bit();
    return QStringLiteral("unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=") +
           QString::fromLatin1(command.toPercentEncoding("/", "~"));
}

// The first line AProcess writes that holds AText, or empty once it ends or the bound passes.
QString AwaitLine(QProcess &AProcess, const QString &AText)
{
    const QDeadlineTimer bound(kBoundMs);
    while (!bound.hasExpired()) {
        while (AProcess.canReadLine()) {
            const QString line = QString::fromLocal8Bit(AProcess.readLine()).trimmed();
            if (line.contains(AText))
                return line;
        }
        if (!AProcess.waitForReadyRead(50) && AProcess.state() == QProcess::NotRunning && !AProcess.canReadLine())
            return {};
    }
    return {};
}

// AFile appears, or AProcess ends or the bound passes first.
bool AwaitFile(const QString &AFile, QProcess &AProcess)
{
    const QDeadlineTimer bound(kBoundMs);
    while (!QFileInfo::exists(AFile) && AProcess.state() != QProcess::NotRunning && !bound.hasExpired())
        AProcess.waitForFinished(50);
    return QFileInfo::exists(AFile);
}

}  // namespace

// libdbus, asked for the session bus with no address set, runs dbus-launch, which takes the
// address from whatever window of the display owns the session bus's selection; Qt's
// accessibility takes the accessibility bus's address from the display's root window once it has
// a session bus. Any program on the display can set both, to an address that makes the
// connecting process run a program of its choosing. The tool run as root takes neither.
TEST_F(ElevatedStartTest, RootTakesNoBusAddressFromTheDisplay)
{
    const QString machineId = MachineId();
    if (machineId.isEmpty())
        GTEST_SKIP() << "no /etc/machine-id: dbus-launch looks for no session bus on the display without one";
    for (const char *tool : {"dbus-launch", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs dbus-x11)";
    }
    QTemporaryDir markers;
    ASSERT_TRUE(markers.isValid());
    const QString session = markers.filePath(QStringLiteral("session-bus-ran"));
    const QString accessibility = markers.filePath(QStringLiteral("accessibility-bus-ran"));
    QProcess &display = FX->start(QStringLiteral(VIMO_BUS_ADDRESS_PROBE),
                                  {QStringLiteral("root"), machineId, TouchingAddress(session),
                                   TouchingAddress(accessibility)},
                                  {}, QProcess::SeparateChannels);
    ASSERT_FALSE(AwaitLine(display, QStringLiteral("ready")).isEmpty()) << "the probe did not set the addresses";
    // A session bus of root's own, in a folder of the test's.
    QProcess &rootsBus = FX->start(QStringLiteral("dbus-daemon"),
                                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                    QStringLiteral("--print-address=1"),
                                    QStringLiteral("--address=unix:dir=") + markers.path()},
                                   {}, QProcess::SeparateChannels);
    const QString rootsAddress = AwaitLine(rootsBus, QStringLiteral("unix:"));
    ASSERT_FALSE(rootsAddress.isEmpty()) << "root's session bus did not start";
    const auto withRootsBus = [&](QProcessEnvironment &AEnv) {
        AsSuDashGives(AEnv);
        AEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), rootsAddress);
    };

    // A bare Qt window takes both: the session bus's address when none is set, and the
    // accessibility bus's once it has a session bus.
    QProcess &bareAsPkexec =
        FX->start(QStringLiteral(VIMO_BARE_WINDOW), {}, [&](QProcessEnvironment &AEnv) { AsPkexecGives(AEnv); });
    EXPECT_TRUE(AwaitFile(session, bareAsPkexec)) << "the bare window did not run the session bus's address";
    Stop(bareAsPkexec);
    QProcess &bareWithBus = FX->start(QStringLiteral(VIMO_BARE_WINDOW), {}, withRootsBus);
    EXPECT_TRUE(AwaitFile(accessibility, bareWithBus)) << "the bare window did not run the accessibility address";
    Stop(bareWithBus);
    QFile::remove(session);
    QFile::remove(accessibility);

    const RootStart starts[] = {
        {"as pkexec starts it", [&](QProcessEnvironment &AEnv) { AsPkexecGives(AEnv); }},
        {"from root's shell as su - leaves it", [&](QProcessEnvironment &AEnv) { AsSuDashGives(AEnv); }},
        {"with root's own session bus", withRootsBus},
    };
    for (const RootStart &start : starts) {
        SCOPED_TRACE(start.name);
        QProcess &tool = FX->start(QStringLiteral(VIMO_EXE_PATH), {CRefused}, start.env, QProcess::SeparateChannels);
        AwaitRefusedStart(tool, QStringLiteral("Parameter %1 okänd").arg(CRefused));
        EXPECT_FALSE(QFileInfo::exists(session)) << "the tool ran the session bus address of the display";
        EXPECT_FALSE(QFileInfo::exists(accessibility)) << "the tool ran the accessibility address of the display";
        QFile::remove(session);
        QFile::remove(accessibility);
    }
}

namespace {

// The desktops whose name makes Qt choose its GTK 3 platform theme, which loads the modules the
// display's settings manager names.
const char *const CGtkDesktops[] = {"GNOME", "XFCE", "MATE"};

bool GtkThemeInstalled()
{
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platformthemes/libqgtk3.so"));
}

// The id of a process that has ended and been reaped.
QString EndedPid()
{
    QProcess done;
    done.start(QStringLiteral("/bin/true"), {});
    done.waitForStarted(kBoundMs);
    const qint64 pid = done.processId();  // Qt forgets it once the process has ended
    done.waitForFinished(kBoundMs);
    return QString::number(pid);
}

}  // namespace

// A desktop's name in XDG_CURRENT_DESKTOP (which sudo keeps) makes Qt choose the GTK 3 platform
// theme, and GTK loads every module that the display's settings manager names in Gtk/Modules, by
// absolute path: any program of the user's can be that manager. Run as root, the tool and the
// restart program it starts take no theme, style or module from the desktop: the module (the
// marker library in a folder of the user's) is never loaded.
TEST_F(ElevatedStartTest, RootLoadsNoModuleThatTheDesktopsSettingsManagerNames)
{
    if (!GtkThemeInstalled())
        GTEST_SKIP() << "Qt's GTK 3 platform theme is not installed (scripts/install-deps.sh installs "
                        "qt6-gtk-platformtheme)";
    if (QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty())
        GTEST_SKIP() << "sudo is not installed (scripts/install-deps.sh installs it)";
    // The user's start at the end loads the module and keeps its trial beside it.
    const QString userScratch = vimo::ordinaryUserScratchRoot();
    if (userScratch.isEmpty())
        GTEST_SKIP() << "neither the temporary folder nor /tmp lets an ordinary user through";
    const PluginFolder module(userScratch);
    ASSERT_TRUE(module.isValid());
    QProcess &manager = FX->start(QStringLiteral(VIMO_XSETTINGS_PROBE), {module.library()}, {},
                                  QProcess::SeparateChannels);
    ASSERT_FALSE(AwaitLine(manager, QStringLiteral("ready")).isEmpty()) << "the probe did not own the settings";
    FDisplay = FX->display();

    struct Start {
        const char *name;
        QString program;
        QStringList args;
        std::function<void(QProcessEnvironment &)> env;
    };
    for (const char *desktop : CGtkDesktops) {
        SCOPED_TRACE(desktop);
        const auto inDesktop = [desktop](QProcessEnvironment &AEnv) {
            AEnv.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QLatin1String(desktop));
        };
        // A bare Qt window of the user's loads it.
        QProcess &bare = FX->start(QStringLiteral(VIMO_BARE_WINDOW), {}, inDesktop);
        EXPECT_TRUE(AwaitFile(module.library() + QStringLiteral(".loaded"), bare))
            << "the bare window did not load the settings manager's module";
        Stop(bare);
        module.forgetLoad();

        const Start starts[] = {
            // The advised line, typed in the user's session: sudo resets the environment but
            // keeps the desktop's name.
            {"sudo vimoduxverktyg", QStringLiteral("sudo"), {QStringLiteral(VIMO_EXE_PATH), CRefused}, inDesktop},
            // A root shell that kept the desktop's variables (su without -l, sudo -s).
            {"from a root shell",
             QStringLiteral(VIMO_EXE_PATH),
             {CRefused},
             [&](QProcessEnvironment &AEnv) {
                 AsSuDashGives(AEnv);
                 inDesktop(AEnv);
             }},
        };
        for (const Start &start : starts) {
            SCOPED_TRACE(start.name);
            QProcess &tool = FX->start(start.program, start.args, start.env, QProcess::SeparateChannels);
            AwaitRefusedStart(tool, QStringLiteral("Parameter %1 okänd").arg(CRefused));
            EXPECT_FALSE(module.loaded()) << "the tool run as root loaded the module the display's settings name";
            module.forgetLoad();
        }
    }

    // Run as a user (a trial below VIMO_ROOT) the tool keeps the desktop's look, and with it what
    // the desktop's settings load into the user's own programs: the module ends it as it loads.
    QTemporaryDir trial(userScratch + QStringLiteral("/vimo-trial-XXXXXX"));
    ASSERT_TRUE(trial.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(trial.path()).constData(), 65534, 65534), 0);
    ASSERT_TRUE(QFile::setPermissions(module.parent(), QFile::permissions(module.parent()) | QFile::ReadOther |
                                                           QFile::ExeOther));
    QProcess &asUser = FX->start(QStringLiteral("setpriv"),
                                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                  QStringLiteral(VIMO_EXE_PATH), CRefused},
                                 [&](QProcessEnvironment &AEnv) {
                                     AEnv.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
                                     AEnv.insert(QStringLiteral("VIMO_ROOT"), trial.path());
                                     AEnv.remove(QStringLiteral("XDG_RUNTIME_DIR"));
                                 },
                                 QProcess::SeparateChannels);
    EXPECT_TRUE(AwaitEnd(asUser));
    EXPECT_EQ(asUser.exitCode(), kMarkerLoadedExitCode) << "the tool run as a user did not take the desktop's theme";

    // The restart program run as root, its copy failing.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess &restart = StartRestartWhoseCopyFails(folder.path(), EndedPid(), {}, [&](QProcessEnvironment &AEnv) {
        AsSuDashGives(AEnv);
        AEnv.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    });
    AnswerCopyFailure(restart);
    EXPECT_FALSE(module.loaded()) << "the restart program run as root loaded the module the display's settings name";
    EXPECT_EQ(restart.exitCode(), 0);
}

namespace {

// A cursor theme in a folder of the user's: index.theme and the cursors a Qt window shows first,
// copied from the system's theme where it has them.
bool MakeCursorTheme(const QString &AFolder)
{
    if (!QDir().mkpath(AFolder + QStringLiteral("/cursors")))
        return false;
    QFile index(AFolder + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly) || index.write("[Icon Theme]\nName=Användarens\n") < 0)
        return false;
    for (const char *name : {"left_ptr", "default", "arrow", "watch", "wait", "left_ptr_watch"}) {
        const QString own = AFolder + QStringLiteral("/cursors/") + QLatin1String(name);
        if (!QFile::copy(QStringLiteral("/usr/share/icons/Adwaita/cursors/") + QLatin1String(name), own)) {
            QFile stub(own);
            if (!stub.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

// strace, tracing every file operation of the program it runs and of what that starts into ALog.
QStringList Traced(const QString &ALog)
{
    return {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
            QStringLiteral("trace=%file"), QStringLiteral("-o"), ALog};
}

// The lines of an strace log that name AName in a path.
QStringList TracedPathsWith(const QString &ALog, const QString &AName)
{
    QFile log(ALog);
    if (!log.open(QIODevice::ReadOnly))
        return {QStringLiteral("no trace: ") + ALog};
    QStringList lines;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.contains(AName.toLocal8Bit()))
            lines << QString::fromLocal8Bit(line);
    }
    return lines;
}

// Those of them whose path the system followed to its end: a path that leads through a file
// that is no folder stops there (ENOTDIR), before any folder it names further on.
QStringList TracedPathsReaching(const QString &ALog, const QString &AName)
{
    QStringList lines = TracedPathsWith(ALog, AName);
    lines.removeIf([](const QString &ALine) { return ALine.endsWith(QLatin1String("ENOTDIR (Not a directory)")); });
    return lines;
}

}  // namespace

// libXcursor takes the cursor theme from the display's resources (RESOURCE_MANAGER,
// Xcursor.theme), which any program of the user's can set, and a theme name with "../" leads
// out of the icon folders into the user's folder. Run as root, the tool and the restart program
// take their cursors from the X server: no file of the user's theme is looked for, and no cursor
// file at all is opened. Every file operation of the start is traced.
TEST_F(ElevatedStartTest, RootOpensNoCursorThemeThatTheDisplaysResourcesName)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "xprop is not installed (x11-utils)";
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    const QString theme = user.filePath(QStringLiteral("xres-cursors"));
    ASSERT_TRUE(MakeCursorTheme(theme));
    FDisplay = FX->display();
    QProcess &xprop = FX->start(QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("RESOURCE_MANAGER"),
                                 QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                                 QStringLiteral("Xcursor.theme:\t../../../../../../../..") + theme + QLatin1Char('\n')});
    ASSERT_TRUE(AwaitEnd(xprop));
    ASSERT_EQ(xprop.exitCode(), 0);

    // As pkexec starts the tool; it shows its error window, with the cursor of a window.
    const QString toolTrace = user.filePath(QStringLiteral("tool.trace"));
    const QStringList tracedTool = Traced(toolTrace) << QStringLiteral(VIMO_EXE_PATH) << CRefused;
    QProcess &tool = FX->start(tracedTool.first(), tracedTool.mid(1), [&](QProcessEnvironment &AEnv) { AsPkexecGives(AEnv); },
                               QProcess::SeparateChannels);
    AwaitRefusedStart(tool, QStringLiteral("Parameter %1 okänd").arg(CRefused));
    EXPECT_EQ(TracedPathsWith(toolTrace, QStringLiteral("xres-cursors")).join('\n').toStdString(), "");
    EXPECT_EQ(TracedPathsReaching(toolTrace, QStringLiteral("/cursors/")).join('\n').toStdString(), "")
        << "the tool read a cursor theme";

    // The restart program from root's shell, its copy failing. It gets no bus, as from the tool:
    // a bus that D-Bus's autolaunch started would outlive it, and the trace with it.
    const QString restartTrace = user.filePath(QStringLiteral("restart.trace"));
    QProcess &restart = StartRestartWhoseCopyFails(user.path(), EndedPid(), Traced(restartTrace), [&](QProcessEnvironment &AEnv) {
        AsSuDashGives(AEnv);
        AEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    });
    AnswerCopyFailure(restart);
    EXPECT_EQ(TracedPathsWith(restartTrace, QStringLiteral("xres-cursors")).join('\n').toStdString(), "");
}

namespace {

// The folders of the machine the tool writes (program data, program files, the all-users menu
// entries and documents).
const QStringList CMachineFolders = {QStringLiteral("/var/lib"), QStringLiteral("/var/local"),
                                     QStringLiteral("/opt"), QStringLiteral("/usr/local/share")};

// A shell script that, in a mount namespace of its own, puts an empty file system over each of
// the machine's folders, runs the program of its arguments and lists into $0 what that program
// made there.
QString InEmptyMachineFolders()
{
    const QString folders = CMachineFolders.join(QLatin1Char(' '));
    return QStringLiteral("for d in %1; do mount -t tmpfs tmpfs \"$d\" || exit 99; done; "
                          "[ $# -eq 0 ] && exit 0; \"$@\"; status=$?; find %1 -mindepth 1 >\"$0\"; exit $status")
        .arg(folders);
}

QStringList PrivateMountArgs()
{
    return {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
            QStringLiteral("/bin/sh"), QStringLiteral("-c"), InEmptyMachineFolders()};
}

bool CanMountPrivately()
{
    QProcess unshare;
    unshare.start(QStringLiteral("unshare"), PrivateMountArgs() << QStringLiteral("/dev/null"));
    return unshare.waitForFinished(kBoundMs) && unshare.exitStatus() == QProcess::NormalExit &&
           unshare.exitCode() == 0;
}

}  // namespace

// A root shell that pkexec left (`pkexec bash` keeps PKEXEC_UID), VIMO_ROOT set for a trial: a
// start with rights its caller lacks honours no VIMO_ROOT, and a trial must not write the
// machine instead. The tool refuses, saying what to do, and writes nothing: not below the
// machine's folders (empty file systems of a namespace of the test's own here, so that a start
// that writes them writes nothing real), not below VIMO_ROOT, no single-instance lock.
TEST_F(ElevatedStartTest, TrialRootWithRightsTheCallerLacksIsRefusedBeforeAnythingIsWritten)
{
    if (!CanMountPrivately())
        GTEST_SKIP() << "no mount namespace of the test's own (unshare --mount): the start could write the machine";
    QTemporaryDir trial;
    QTemporaryDir listing;
    QTemporaryDir home;
    ASSERT_TRUE(trial.isValid() && listing.isValid() && home.isValid());
    const QString made = listing.filePath(QStringLiteral("made"));
    FDisplay = FX->display();  // the lock's name holds it
    const bool lockBefore = QFileInfo::exists(PkexecLockFile());
    QProcess &tool = FX->start(QStringLiteral("unshare"),
                               PrivateMountArgs() << made << QStringLiteral(VIMO_EXE_PATH) << CRefused,
                               [&](QProcessEnvironment &AEnv) {
                                   AsPkexecGives(AEnv);
                                   AEnv.insert(QStringLiteral("HOME"), home.path());
                                   AEnv.insert(QStringLiteral("VIMO_ROOT"), trial.path());
                               },
                               QProcess::SeparateChannels);
    const QString errors = AwaitErrors(tool, QStringLiteral("unset PKEXEC_UID"));
    EXPECT_TRUE(errors.contains(QStringLiteral("VIMO_ROOT")) && errors.contains(QStringLiteral("unset PKEXEC_UID")) &&
                errors.contains(QStringLiteral("pkexec")))
        << "says why and what to do:\n" << errors.toStdString();
    if (tool.state() != QProcess::NotRunning)
        AnswerErrorWindow(tool);
    EXPECT_TRUE(AwaitEnd(tool));
    EXPECT_EQ(tool.exitCode(), 1);

    QFile list(made);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << "the machine's folders were not listed";
    EXPECT_EQ(QString::fromLocal8Bit(list.readAll()).toStdString(), "") << "made in the machine's folders";
    EXPECT_TRUE(QDir(trial.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "made below VIMO_ROOT";
    EXPECT_EQ(QFileInfo::exists(PkexecLockFile()), lockBefore) << "the single-instance lock was written";
}

namespace {

// The processes AParent started that still run.
QList<pid_t> Children(qint64 AParent)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(AParent));
    QList<pid_t> children;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &pid : file.readAll().split(' '))
            if (!pid.trimmed().isEmpty())
                children << pid_t(pid.trimmed().toInt());
    }
    return children;
}

}  // namespace

// pkexec, su -l and sudo give root no XDG_RUNTIME_DIR. A root start that goes well, up to the
// main window, writes nothing on standard error: a terminal or the session's log gets no line
// from it (Qt would say of every start that it made a runtime folder of its own). The machine's
// folders are empty file systems of a namespace of the test's own, so the start may write them.
TEST_F(ElevatedStartTest, RootStartThatGoesWellWritesNothingOnStandardError)
{
    if (!CanMountPrivately())
        GTEST_SKIP() << "no mount namespace of the test's own (unshare --mount): the start would write the machine";
    FDisplay = FX->display();  // the lock's name holds it
    const RootStart starts[] = {
        {"as pkexec starts it", [&](QProcessEnvironment &AEnv) { AsPkexecGives(AEnv); }},
        {"as su -l and sudo leave it", [&](QProcessEnvironment &AEnv) { AsSuDashGives(AEnv); }},
    };
    const QStringList mainWindow = {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^VimoDUX Verktyg$")};
    for (const RootStart &start : starts) {
        SCOPED_TRACE(start.name);
        QTemporaryDir listing;
        QTemporaryDir home;
        ASSERT_TRUE(listing.isValid() && home.isValid());
        // The tool's runtime folder below /tmp is one of the namespace's own too: the killed
        // start's lock and socket stay in no folder the machine shares.
        const QString privateRuntime =
            QStringLiteral("d=/tmp/vimo-%1; mkdir -p $d && mount -t tmpfs -o mode=0700 tmpfs $d && exec \"$0\"")
                .arg(::getuid());
        QProcess &shell = FX->start(QStringLiteral("unshare"),
                                    PrivateMountArgs() << listing.filePath(QStringLiteral("made"))
                                                       << QStringLiteral("/bin/sh") << QStringLiteral("-c")
                                                       << privateRuntime << QStringLiteral(VIMO_EXE_PATH),
                                    [&](QProcessEnvironment &AEnv) {
                                        start.env(AEnv);
                                        AEnv.insert(QStringLiteral("HOME"), home.path());
                                    },
                                    QProcess::SeparateChannels);
        // Seen once is enough: a window being shown can be off the screen again for a moment.
        const QDeadlineTimer bound(kBoundMs);
        bool shown = false;
        while (!(shown = !FX->xdotool(mainWindow).isEmpty()) && shell.state() != QProcess::NotRunning &&
               !bound.hasExpired())
            shell.waitForFinished(50);
        ASSERT_TRUE(shown) << "no main window:\n" << QString::fromLocal8Bit(shell.readAllStandardError()).toStdString();
        const QString errors = QString::fromLocal8Bit(shell.readAllStandardError());
        for (const pid_t tool : Children(shell.processId()))
            ::kill(tool, SIGKILL);
        EXPECT_TRUE(AwaitEnd(shell));
        EXPECT_EQ(errors.toStdString(), "");
        // Gone from the screen before the next start looks for its own.
        while (!FX->xdotool(mainWindow).isEmpty() && !bound.hasExpired())
            shell.waitForFinished(50);
        EXPECT_TRUE(FX->xdotool(mainWindow).isEmpty()) << "the window stayed after its tool had ended";
    }
}

namespace {

// What a machine's cursor themes are: the system's as installed (the default theme that a
// cursor theme package registers lacks some shape Qt asks for), or no default theme at all, in
// the mount namespace of the start.
struct CursorMachine {
    const char *name;
    QString hide;  // shell commands run before the start
};

const CursorMachine CCursorMachines[] = {
    {"the system's cursor themes", QStringLiteral(":")},
    {"no default cursor theme", QStringLiteral("mount -t tmpfs tmpfs /usr/share/icons/default || exit 98")},
};

}  // namespace

// For a shape that the cursor theme does not give, Qt's X platform takes the cursor theme that the
// display's settings manager names (XSETTINGS Gtk/CursorThemeName, which any program of the
// user's can publish) and hands it to libXcursor, and a name with "../" leads out of the icon
// folders into the user's folder. Run as root, a program that starts as the tool and the
// restart program do asks for every cursor shape: nothing of the user's theme is opened, on a
// machine with the system's cursor themes and on one without a default theme. Every file
// operation is traced.
TEST_F(ElevatedStartTest, RootOpensNoCursorThemeThatTheDesktopsSettingsManagerNames)
{
    if (!CanMountPrivately())
        GTEST_SKIP() << "no mount namespace of the test's own (unshare --mount)";
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    const QString theme = user.filePath(QStringLiteral("gtk-cursors"));
    ASSERT_TRUE(MakeCursorTheme(theme));
    QProcess &manager =
        FX->start(QStringLiteral(VIMO_XSETTINGS_PROBE),
                  {QStringLiteral("Gtk/CursorThemeName"), QStringLiteral("../../../../../../../..") + theme}, {},
                  QProcess::SeparateChannels);
    ASSERT_FALSE(AwaitLine(manager, QStringLiteral("ready")).isEmpty()) << "the probe did not own the settings";
    for (const CursorMachine &machine : CCursorMachines) {
        SCOPED_TRACE(machine.name);
        QTemporaryDir own;
        ASSERT_TRUE(own.isValid());
        const QString trace = own.filePath(QStringLiteral("probe.trace"));
        const QStringList traced = Traced(trace) << QStringLiteral(VIMO_CURSOR_SHAPE_PROBE);
        QProcess &probe = FX->start(QStringLiteral("unshare"),
                                    QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                                QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                                                QStringLiteral("-c"), machine.hide + QStringLiteral(" && exec \"$0\" \"$@\"")}
                                        << traced,
                                    [&](QProcessEnvironment &AEnv) { AsPkexecGives(AEnv); }, QProcess::SeparateChannels);
        EXPECT_FALSE(AwaitLine(probe, QStringLiteral("shown")).isEmpty())
            << QString::fromLocal8Bit(probe.readAllStandardError()).toStdString();
        EXPECT_TRUE(AwaitEnd(probe));
        EXPECT_EQ(TracedPathsReaching(trace, QStringLiteral("gtk-cursors")).join('\n').toStdString(), "");
        // A shape that no cursor of the X server's own stands in for: looked up, and not found.
        EXPECT_FALSE(TracedPathsWith(trace, QStringLiteral("/up_arrow")).isEmpty())
            << "the probe looked up no cursor: the trace tells nothing";
    }
}

// Without a display to show its window on (over ssh, on a console) the tool says so in one line
// and ends, instead of Qt's abort. Qt's own choice counts: a caller's platform setting is not
// taken under pkexec.
TEST(StartWithoutDisplay, SaysSoInOneLineAndEndsWithOne)
{
    // A display number nobody serves: no socket, no lock file of an X server.
    int unserved = 4000;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unserved)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(unserved)))
        ++unserved;
    struct Case {
        const char *name;
        std::vector<std::pair<QString, QString>> env;
    };
    const std::vector<Case> cases = {
        {"no DISPLAY", {}},
        {"a display nobody serves", {{"DISPLAY", QStringLiteral(":%1").arg(unserved)}}},
        {"under pkexec, the caller's platform setting not taken",
         {{"PKEXEC_UID", CInvokingUid}, {"QT_QPA_PLATFORM", "offscreen"}}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        QTemporaryDir trial;  // should the tool get past the check, nothing real is written
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                 "XDG_SESSION_TYPE", "PKEXEC_UID", "XAUTHORITY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("VIMO_ROOT"), trial.path());
        for (const auto &[name, value] : tc.env)
            env.insert(name, value);
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(VIMO_EXE_PATH));
        ASSERT_TRUE(tool.waitForFinished(kBoundMs)) << "the tool did not end";
        const QStringList lines =
            QString::fromLocal8Bit(tool.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << "aborted";
        EXPECT_EQ(tool.exitCode(), 1);
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("DISPLAY"))) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("skärm"))) << lines.first().toStdString();
    }
}

// A root shell that pkexec left (PKEXEC_UID still set) puts the tool's standard error where its
// user says; the tool's input is that shell's terminal, open for reading and writing, and the
// shell's own standard error. Only the vimoduxverktyg command hands the tool its caller's
// standard error as input, and the tool must not take a terminal for it.
TEST(StartWithoutDisplay, StandardErrorGoesWhereARootShellPutsIt)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int shellsSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(shellsSide, 0);
    QTemporaryDir folder;
    const QString errorFile = folder.filePath(QStringLiteral("error"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("PKEXEC_UID"), CInvokingUid);
    env.insert(QStringLiteral("VIMO_ROOT"), folder.path());  // refused, should the start get that far
    QProcess shell;
    shell.setProcessEnvironment(env);
    shell.setChildProcessModifier([shellsSide] {
        ::dup2(shellsSide, STDIN_FILENO);
        ::dup2(shellsSide, STDERR_FILENO);
    });
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("\"$0\" 2>\"$1\"; echo status=$?"),
                                         QStringLiteral(VIMO_EXE_PATH), errorFile});
    ::close(shellsSide);
    ASSERT_TRUE(shell.waitForFinished(kBoundMs)) << "the tool did not end";
    ::close(terminal);
    EXPECT_EQ(shell.readAllStandardOutput().trimmed().toStdString(), "status=1");
    QFile error(errorFile);
    ASSERT_TRUE(error.open(QIODevice::ReadOnly));
    const QString written = QString::fromLocal8Bit(error.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("skärm"))) << "the tool wrote elsewhere: " << written.toStdString();
}
