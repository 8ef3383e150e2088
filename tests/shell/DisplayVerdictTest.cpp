// The built tool started where Qt finds no display to show its window on, or a display that takes
// the connection and never answers: one line on standard error and status 1, never Qt's abort and
// never a wait without end. Where Qt does reach a display, the window shows, also when the display
// answers late. Where Qt cannot load its platform, Qt's words say so, not the line.
#include "tests/support/OrdinaryUserScratch.h"
#include "tests/support/SilentDisplay.h"
#include "tests/support/SlowDisplay.h"
#include "tests/support/UnloadablePlugin.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>

#include <functional>
#include <optional>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tool gives a display 20 s to answer; this only keeps a tool that never ends from holding
// the suite.
constexpr int kEndBoundMs = 120000;
// A window over a far link comes after many round trips; the bound only ends a wait for nothing.
constexpr int kSlowWindowBoundMs = 240000;

const QByteArray kNoDisplayLine =
    "Vimo Verktyg: ingen skärm att visa fönstret på: DISPLAY (eller WAYLAND_DISPLAY) är inte satt "
    "eller går inte att nå. Starta verktyget i en skrivbordssession.\n";

const QByteArray kNeedsXLine =
    "Vimo Verktyg behöver X (XWayland) för att köra som root: skrivbordssessionen är Wayland utan X. "
    "Slå på XWayland i sessionen, eller logga in i en X11-session, och starta verktyget igen.\n";

bool RunToEnd(const QString &AProgram, const QStringList &AArgs)
{
    QProcess process;
    process.start(AProgram, AArgs);
    return process.waitForFinished(kEndBoundMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A user made for the test, with a home in a folder the user can reach, and a runtime folder of
// the user's own under /run/user as a login makes it; both go with the object, the user too.
class DesktopUser {
public:
    DesktopUser() : FName(QStringLiteral("vimodv%1").arg(QCoreApplication::applicationPid()))
    {
        const QString scratch = vimo::ordinaryUserScratchRoot();
        if (scratch.isEmpty() || !QFileInfo(QStringLiteral("/run/user")).isDir()) {
            FWhyNot = "no folder an ordinary user can reach, or no /run/user";
            return;
        }
        FHome.emplace(scratch + QStringLiteral("/vimo-desktop-user-XXXXXX"));
        if (!FHome->isValid() || !RunToEnd(QStringLiteral("useradd"), {"--no-create-home", "--home-dir", FHome->path(),
                                                                       "--shell", "/bin/sh", "--user-group", FName}))
            return;
        FMade = true;
        const passwd *entry = ::getpwnam(FName.toLocal8Bit().constData());
        if (!entry)
            return;
        FUid = entry->pw_uid;
        FRuntime = QStringLiteral("/run/user/%1").arg(FUid);
        if (QFileInfo::exists(FRuntime)) {
            FWhyNot = "/run/user has an entry for the new user's number already";
            FRuntime.clear();
            return;
        }
        if (!QDir().mkdir(FRuntime)) {
            FRuntime.clear();
            return;
        }
        const QByteArray runtime = QFile::encodeName(FRuntime);
        const QByteArray home = QFile::encodeName(FHome->path());
        FUp = ::chmod(runtime.constData(), 0700) == 0 && ::chown(runtime.constData(), FUid, entry->pw_gid) == 0 &&
              ::chown(home.constData(), FUid, entry->pw_gid) == 0;
    }
    ~DesktopUser()
    {
        if (!FRuntime.isEmpty())
            QDir(FRuntime).removeRecursively();
        // Forced: a program of the user's may not have ended yet.
        if (FMade)
            RunToEnd(QStringLiteral("userdel"), {"--force", FName});
        if (FHome)
            QDir(FHome->path()).removeRecursively();
    }

    bool isUp() const { return FUp; }
    // Why the machine has no place for such a user; empty when it has.
    QString whyNot() const { return FWhyNot; }
    QString name() const { return FName; }
    uid_t uid() const { return FUid; }
    QString runtime() const { return FRuntime; }

private:
    QString FName;
    std::optional<QTemporaryDir> FHome;
    bool FMade = false;
    bool FUp = false;
    uid_t FUid = 0;
    QString FRuntime;
    QString FWhyNot;
};

// The processes of AUid that run the program AExe.
QList<pid_t> ProcessesOf(uid_t AUid, const QString &AExe)
{
    QList<pid_t> found;
    const QString exe = QFileInfo(AExe).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        struct stat info {};
        if (number && ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) == 0 &&
            info.st_uid == AUid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == exe)
            found << pid;
    }
    return found;
}

// A headless Wayland compositor (weston) for the time of a test, started by the command given
// (weston itself, or runuser starting it as a user) in AEnv, its standard error to AErrorFile;
// up once its socket ASocket is there.
class Weston {
public:
    Weston(const QString &AProgram, const QStringList &AArgs, const QProcessEnvironment &AEnv,
           const QString &AErrorFile, const QString &ASocket)
    {
        FProcess.setProcessEnvironment(AEnv);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.setStandardErrorFile(AErrorFile);
        FProcess.start(AProgram, AArgs);
        if (!FProcess.waitForStarted(kEndBoundMs))
            return;
        const QDeadlineTimer up(kEndBoundMs);
        while (!QFileInfo::exists(ASocket) && !up.hasExpired() && !FProcess.waitForFinished(50)) {
        }
        FUp = QFileInfo::exists(ASocket);
    }
    ~Weston()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(kEndBoundMs))
            FProcess.kill();
        FProcess.waitForFinished(kEndBoundMs);
    }
    Weston(const Weston &) = delete;
    Weston &operator=(const Weston &) = delete;

    bool isUp() const { return FUp; }
    // Waits up to AMs for the compositor to end; true when it has.
    bool ended(int AMs) { return FProcess.waitForFinished(AMs); }

private:
    QProcess FProcess;
    bool FUp = false;
};

// An X display number nobody serves: no socket, no server's lock file.
QString UnservedDisplay()
{
    int number = 4000;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    return QStringLiteral(":%1").arg(number);
}

class DisplayVerdictTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    void TearDown() override
    {
        if (FTool.state() != QProcess::NotRunning) {
            FTool.kill();
            FTool.waitForFinished(kEndBoundMs);
        }
    }

    QString RuntimeDir() const { return FDir.path(); }

    // The tool with its folders in the test's own, and no display, platform or session kind of
    // the test's environment; AEnv names what the case gives it.
    void StartTool(const QStringList &AArgs, const std::function<void(QProcessEnvironment &)> &AEnv)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                 "XAUTHORITY", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH", "PKEXEC_UID"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("VIMO_ROOT"), FDir.filePath(QStringLiteral("root")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir());
        env.insert(QStringLiteral("TMPDIR"), FDir.path());
        env.insert(QStringLiteral("HOME"), FDir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        AEnv(env);
        FTool.setProcessEnvironment(env);
        FTool.start(QStringLiteral(VIMO_EXE_PATH), AArgs);
        ASSERT_TRUE(FTool.waitForStarted(kEndBoundMs));
    }

    // The start ended as one without a display does: the one line, nothing else, status 1.
    // AQtsOwnWords: what Qt's platform said of its own failure, written before the line.
    void ExpectNoDisplayEnd(const QByteArray &AQtsOwnWords = {})
    {
        ASSERT_TRUE(FTool.waitForFinished(kEndBoundMs)) << "the tool did not end";
        EXPECT_EQ(FTool.exitStatus(), QProcess::NormalExit) << "the tool was ended by a signal";
        EXPECT_EQ(FTool.exitCode(), 1);
        EXPECT_EQ(FTool.readAllStandardError().toStdString(), (AQtsOwnWords + kNoDisplayLine).toStdString());
    }

    // Waits for the tool's main window to show, seen by the window probe in the tool.
    void ExpectMainWindow(int ABoundMs)
    {
        QByteArray said;
        const QDeadlineTimer bound(ABoundMs);
        while (!said.contains("vimo-window-probe\tTMainForm") && !bound.hasExpired() &&
               FTool.state() != QProcess::NotRunning) {
            FTool.waitForReadyRead(100);
            said += FTool.readAllStandardError();
        }
        said += FTool.readAllStandardError();
        EXPECT_TRUE(said.contains("vimo-window-probe\tTMainForm")) << said.toStdString();
        FTool.kill();
        FTool.waitForFinished(kEndBoundMs);
    }

    QTemporaryDir FDir;
    QProcess FTool;
};

}  // namespace

// Qt cannot start the platform that the session or the environment names; before the window,
// Qt would abort after its own advice to reinstall the program. Each case ends by Qt's own
// verdict: nothing here takes a connection and then keeps silent, so no clock decides.
TEST_F(DisplayVerdictTest, WhereQtFindsNoDisplayTheToolSaysSoInOneLine)
{
    // A session that says it is Wayland's, whose compositor has gone: Qt tries its wayland plugin
    // (where qt6-wayland is installed; it says that it found no compositor) and then X, which is
    // not there.
    const bool waylandPlugin = QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                                 QStringLiteral("/platforms/libqwayland-generic.so"));
    struct Case {
        const char *name;
        std::function<void(QProcessEnvironment &)> env;
        QByteArray qtsOwnWords;
    };
    const Case cases[] = {
        {"a Wayland session without its compositor, no X",
         [](QProcessEnvironment &AEnv) {
             AEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-vimo-gone"));
             AEnv.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
         },
         waylandPlugin ? QByteArray("Failed to create wl_display (No such file or directory)\n") : QByteArray()},
        {"X named in capitals, no X",
         [](QProcessEnvironment &AEnv) { AEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("XCB")); },
         {}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        StartTool({}, tc.env);
        ExpectNoDisplayEnd(tc.qtsOwnWords);
    }
}

// The display is there, but Qt's X plugin cannot load (its library missing): the user is told
// Qt's reason, and no word of a missing display, with status 1 and no abort.
TEST_F(DisplayVerdictTest, APlatformPluginThatCannotLoadIsToldInQtsWords)
{
    if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const vimo::XSession x;
    ASSERT_TRUE(x.isUp());
    ASSERT_TRUE(vimo::MakeUnloadableXcbPlugin(FDir.filePath(QStringLiteral("plugins"))));
    StartTool({}, [&](QProcessEnvironment &AEnv) {
        AEnv.insert(QStringLiteral("DISPLAY"), x.display());
        AEnv.insert(QStringLiteral("QT_PLUGIN_PATH"), FDir.filePath(QStringLiteral("plugins")));
    });
    ASSERT_TRUE(FTool.waitForFinished(kEndBoundMs)) << "the tool did not end";
    EXPECT_EQ(FTool.exitStatus(), QProcess::NormalExit) << "the tool was ended by a signal";
    EXPECT_EQ(FTool.exitCode(), 1);
    const QByteArray said = FTool.readAllStandardError();
    EXPECT_TRUE(said.contains("Qt platform plugin \"xcb\"")) << said.toStdString();
    EXPECT_FALSE(said.contains("ingen skärm")) << said.toStdString();
}

// An X server (or anything listening where one would) that takes the connection and never sends
// its answer: Qt would wait for ever, and so would the tool.
TEST_F(DisplayVerdictTest, ADisplayThatNeverAnswersEndsTheStartInOneLine)
{
    const vimo::SilentDisplay silent;
    ASSERT_TRUE(silent.isListening());
    StartTool({}, [&](QProcessEnvironment &AEnv) { AEnv.insert(QStringLiteral("DISPLAY"), silent.display()); });
    ExpectNoDisplayEnd();
}

// A display far away, each round trip slow: Qt takes longer than the tool's 20 s to make its
// application object, but the display answers all along, and the window shows.
TEST_F(DisplayVerdictTest, ADisplayThatAnswersLateGetsTheWindow)
{
    if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const vimo::XSession x;
    ASSERT_TRUE(x.isUp());
    const vimo::SlowDisplay slow(x.display(), std::chrono::milliseconds(300));
    ASSERT_TRUE(slow.isListening());
    StartTool({}, [&](QProcessEnvironment &AEnv) {
        AEnv.insert(QStringLiteral("DISPLAY"), slow.display());
        // The X server sees the relay as a local client and offers shared memory, whose
        // descriptor the relay cannot carry; a display far away shares none.
        AEnv.insert(QStringLiteral("QT_XCB_NO_MITSHM"), QStringLiteral("1"));
        AEnv.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VIMO_WINDOW_PROBE));
    });
    ExpectMainWindow(kSlowWindowBoundMs);
}

// Qt's -display option counts, not DISPLAY: one that names a dead display ends in the one line
// though DISPLAY names a live one, and one that names a live display shows the window though
// DISPLAY is unset.
TEST_F(DisplayVerdictTest, QtsDisplayOptionDecidesWhereTheWindowGoes)
{
    if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const vimo::XSession x;
    ASSERT_TRUE(x.isUp());

    StartTool({QStringLiteral("-display"), UnservedDisplay()},
              [&](QProcessEnvironment &AEnv) { AEnv.insert(QStringLiteral("DISPLAY"), x.display()); });
    ExpectNoDisplayEnd();

    StartTool({QStringLiteral("-display"), x.display()}, [](QProcessEnvironment &) {});
    const QString pid = QString::number(FTool.processId());
    const QDeadlineTimer bound(kEndBoundMs);
    QString window;
    while (window.isEmpty() && !bound.hasExpired() && !FTool.waitForFinished(50))
        window = x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid});
    EXPECT_FALSE(window.isEmpty()) << "no window shown; the tool wrote: "
                                   << FTool.readAllStandardError().toStdString();
}

// A root start (pkexec) on a desktop that is Wayland's without X: Qt finds no display for root,
// and the user, who started it from the menu, would see nothing; the session's log gets the line.
// The user's own Wayland display shows a window of the user's that says why: the tool needs X.
TEST_F(DisplayVerdictTest, ARootStartOnWaylandWithoutXTellsTheUserOnTheirDisplay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the start is root's for a user of its own";
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so")))
        GTEST_SKIP() << "no Qt Wayland plugin (qt6-wayland)";
    for (const char *tool : {"weston", "runuser", "useradd"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << "no " << tool;
    }
    const DesktopUser user;
    if (!user.whyNot().isEmpty())
        GTEST_SKIP() << user.whyNot().toStdString();
    ASSERT_TRUE(user.isUp()) << "could not make a user with a runtime folder";
    // The user's compositor, run as the user, logging what its clients ask of it.
    QProcessEnvironment compositorEnv = QProcessEnvironment::systemEnvironment();
    compositorEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), user.runtime());
    compositorEnv.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("server"));
    const QString log = FDir.filePath(QStringLiteral("weston.log"));
    Weston compositor(QStringLiteral("runuser"),
                      {QStringLiteral("-u"), user.name(), QStringLiteral("--"), QStringLiteral("weston"),
                       QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-0"),
                       QStringLiteral("--idle-time=0")},
                      compositorEnv, log, user.runtime() + QStringLiteral("/wayland-0"));
    ASSERT_TRUE(compositor.isUp()) << "weston did not come up";

    // As pkexec starts it: the user's number, no display variable (pkexec passes no Wayland one).
    StartTool({}, [&](QProcessEnvironment &AEnv) {
        AEnv.remove(QStringLiteral("VIMO_ROOT"));
        AEnv.insert(QStringLiteral("PKEXEC_UID"), QString::number(user.uid()));
    });
    ASSERT_TRUE(FTool.waitForFinished(kEndBoundMs)) << "the tool did not end";
    EXPECT_EQ(FTool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FTool.exitCode(), 1);
    EXPECT_EQ(FTool.readAllStandardError().toStdString(), kNeedsXLine.toStdString());

    // A window titled as the tool's on the user's display, from a program run as the user.
    QByteArray said;
    const QDeadlineTimer shown(kEndBoundMs);
    do {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            said = file.readAll();
    } while (!said.contains(".set_title(\"Vimo Verktyg\")") && !shown.hasExpired() &&
             !compositor.ended(50));
    EXPECT_TRUE(said.contains(".set_title(\"Vimo Verktyg\")")) << "no window on the user's display";
    const QList<pid_t> usersTool = ProcessesOf(user.uid(), QStringLiteral(VIMO_EXE_PATH));
    EXPECT_EQ(usersTool.size(), 1) << "the window is not the user's";
    for (const pid_t pid : usersTool)
        ::kill(pid, SIGKILL);
}

// A Wayland compositor (weston, headless) and no X, in a session that does not call itself
// Wayland's: Qt shows the window on Wayland, and so does the tool.
TEST_F(DisplayVerdictTest, OnAWaylandCompositorWithoutXTheWindowShows)
{
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFileInfo::exists(plugin))
        GTEST_SKIP() << "no Qt Wayland plugin (qt6-wayland)";
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        GTEST_SKIP() << "no weston";
    QProcessEnvironment compositorEnv = QProcessEnvironment::systemEnvironment();
    compositorEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir());
    const Weston compositor(QStringLiteral("weston"),
                            {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-vimo"),
                             QStringLiteral("--idle-time=0")},
                            compositorEnv, QProcess::nullDevice(), FDir.filePath(QStringLiteral("wayland-vimo")));
    ASSERT_TRUE(compositor.isUp()) << "weston did not come up";

    for (const char *sessionType : {"", "tty"}) {
        SCOPED_TRACE(std::string("XDG_SESSION_TYPE=") + sessionType);
        StartTool({}, [&](QProcessEnvironment &AEnv) {
            AEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-vimo"));
            if (*sessionType)
                AEnv.insert(QStringLiteral("XDG_SESSION_TYPE"), QString::fromLatin1(sessionType));
            AEnv.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VIMO_WINDOW_PROBE));
        });
        ExpectMainWindow(kEndBoundMs);
    }
}
