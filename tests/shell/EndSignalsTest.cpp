// The tool started from a terminal: the terminal closed (SIGHUP), Ctrl-C (SIGINT), a kill or the
// system's shutdown (SIGTERM). Real starts in the foreground of a shell in a real pseudo-terminal,
// the signals from the kernel or from kill(2). The local copy is the probe's, held at a gate of
// the test's; the idle window is the built program's own, on a real X server.
#include "platform/app/SingleInstance.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/FifoGate.h"
#include "tests/support/FakeTdsServer.h"
#include "tests/support/ProcessSignals.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kBoundMs = vimo::XSession::kBoundMs;

// Whether the process APid exists and has not ended (a zombie has ended).
bool Runs(pid_t APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// What the descriptor AFd of APid refers to.
QString DescriptorTarget(pid_t APid, int AFd)
{
    return QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(APid).arg(AFd)).symLinkTarget();
}

// Whether a process other than APid reads the pipe that APid's standard output writes to.
bool OutputPipeRead(pid_t APid)
{
    const QString pipe = DescriptorTarget(APid, 1);
    if (!pipe.startsWith(QLatin1String("pipe:")))
        return false;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t other = pid_t(entry.toLongLong(&number));
        if (number && other != APid && Runs(other) && DescriptorTarget(other, 0) == pipe)
            return true;
    }
    return false;
}

// A shell (sh -c) in a pseudo-terminal of its own, running a command in its foreground, as
// someone runs the tool from a terminal window; with AThroughCat its output goes through a
// pipe to cat, a program in the same terminal. The shell writes the command's exit status to a
// file once the command has ended (if the shell itself is still there).
class TerminalShell {
public:
    TerminalShell(const QString &ACommand, const QStringList &AArgs, const QString &AStatusFile,
                  bool AThroughCat = false)
    {
        // "$@" runs the command with its arguments; the status goes where the test looks.
        const QByteArray script = QByteArray(AThroughCat ? "\"$@\" | cat" : "\"$@\"") + "; echo $? > " +
                                  QFile::encodeName(AStatusFile);
        QList<QByteArray> args{"sh", "-c", script, "sh", QFile::encodeName(ACommand)};
        for (const QString &arg : AArgs)
            args << QFile::encodeName(arg);
        std::vector<char *> argv;
        for (QByteArray &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        FShell = ::forkpty(&FMaster, nullptr, nullptr, nullptr);
        if (FShell == 0) {
            ::execv("/bin/sh", argv.data());
            ::_exit(127);
        }
        FGroup = FShell;
    }
    // What the shell started goes with it, also a tool that outlived it (a failed case): they
    // all are in the process group of the shell, which forkpty made a session leader.
    ~TerminalShell()
    {
        Hangup();
        if (FGroup > 0)
            ::kill(-FGroup, SIGKILL);
        if (FShell > 0)
            ::waitpid(FShell, nullptr, 0);
    }
    TerminalShell(const TerminalShell &) = delete;
    TerminalShell &operator=(const TerminalShell &) = delete;

    bool started() const { return FShell > 0 && FMaster >= 0; }

    // The terminal window closes: the pseudo-terminal's master side goes.
    void Hangup()
    {
        if (FMaster >= 0)
            ::close(FMaster);
        FMaster = -1;
    }

    // One step of a wait: what the terminal shows is read (so the programs never block on a full
    // terminal), for at most a few milliseconds. The shell is reaped once it ends.
    void Step()
    {
        if (FMaster >= 0) {
            pollfd item{FMaster, POLLIN, 0};
            if (::poll(&item, 1, 20) > 0) {
                char buffer[4096];
                if (::read(FMaster, buffer, sizeof buffer) <= 0)
                    Hangup();
            }
        } else {
            ::poll(nullptr, 0, 20);
        }
        if (FShell > 0 && ::waitpid(FShell, nullptr, WNOHANG) == FShell)
            FShell = -1;
    }

    // Waits until ACondition holds; false when the bound passes first.
    template <typename Condition>
    bool Await(Condition ACondition, int ABoundMs = kBoundMs)
    {
        const QDeadlineTimer bound(ABoundMs);
        while (!ACondition()) {
            if (bound.hasExpired())
                return false;
            Step();
        }
        return true;
    }

private:
    int FMaster = -1;
    pid_t FShell = -1;
    pid_t FGroup = -1;
};

// The sockets left in a runtime folder: the single instance's is the tool's while it runs, and
// goes with it however it ends but a kill that cannot be handled.
QStringList SocketsIn(const QString &AFolder)
{
    return QDir(AFolder).entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Hidden);
}

// The one instance's lock of the tool, as a second start of it in this session looks for it.
vimo::SingleInstance::Outcome ToolLock()
{
    vimo::SingleInstance lock(QStringLiteral("Vimo_DUX_Verktyg"));
    return lock.tryAcquire();
}

// ---- during the local copy ------------------------------------------------------------------------

class SignalDuringLocalCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFolder.isValid());
        ASSERT_EQ(::mkfifo(QFile::encodeName(Path("gate")).constData(), 0600), 0);
    }

    QString Path(const char *AName) const { return FFolder.filePath(QString::fromLatin1(AName)); }

    // The probe, run through env with its folder named in the environment, as the tool is run:
    // without an argument of the test's.
    QStringList ProbeWithFolder() const
    {
        return {QStringLiteral("VIMO_LOCAL_COPY_FOLDER=") + FFolder.path(), QStringLiteral(VIMO_LOCAL_COPY_PROBE)};
    }

    // The probe's process id, once its copy waits at the gate; 0 if it never got there.
    pid_t AwaitCopying(TerminalShell &AShell)
    {
        if (!AShell.Await([this] { return QFileInfo::exists(Path("copying")); }))
            return 0;
        QFile marker(Path("copying"));
        return marker.open(QIODevice::ReadOnly) ? pid_t(marker.readAll().toLongLong()) : 0;
    }

    // Lets the copy go on. False if nobody waits at the gate any more.
    bool OpenGate() { return vimo::OpenFifoGate(Path("gate")); }

    QByteArray Copied() const
    {
        QFile copied(Path("program"));
        return copied.open(QIODevice::ReadOnly) ? copied.readAll() : QByteArray();
    }

    QTemporaryDir FFolder;
    QTemporaryDir FRuntime;
    vimo::DuxSettingsFile FMachine;  // VIMO_ROOT of this test's own
    vimo::ScopedEnv FPlatform{"QT_QPA_PLATFORM", "offscreen"};
    vimo::ScopedEnv FRuntimeDir{"XDG_RUNTIME_DIR", FRuntime.path().toLocal8Bit()};
    vimo::ScopedEnv FDisplay{"DISPLAY"};
    vimo::ScopedEnv FWayland{"WAYLAND_DISPLAY"};
};

// The terminal window is closed while the copy runs: the shell goes, and the kernel sends the
// tool SIGHUP. The tool goes on, its standard streams that were the terminal now /dev/null, and
// the copy completes (it writes to the lost terminal meanwhile, or to a pipe whose reader went
// with the terminal). It ends only when asked to, and then lets go of its lock.
TEST_F(SignalDuringLocalCopyTest, AClosedTerminalLetsTheCopyCompleteAndTheToolGoOn)
{
    for (const bool throughCat : {false, true}) {
        SCOPED_TRACE(throughCat ? "output through a pipe to cat" : "output to the terminal");
        QFile::remove(Path("copying"));
        QFile::remove(Path("program"));
        TerminalShell shell(QStringLiteral("/usr/bin/env"), ProbeWithFolder(), Path("status"), throughCat);
        ASSERT_TRUE(shell.started());
        const pid_t tool = AwaitCopying(shell);
        ASSERT_GT(tool, 0) << "the copy never began";
        EXPECT_EQ(ToolLock(), vimo::SingleInstance::Outcome::HeldElsewhere);

        shell.Hangup();
        ASSERT_TRUE(shell.Await([tool] { return !Runs(tool) || DescriptorTarget(tool, 2) == QStringLiteral("/dev/null"); }));
        ASSERT_TRUE(Runs(tool)) << "the closed terminal ended the tool";
        EXPECT_EQ(DescriptorTarget(tool, 0), QStringLiteral("/dev/null"));
        if (throughCat)
            ASSERT_TRUE(shell.Await([tool] { return !OutputPipeRead(tool); })) << "cat outlived the terminal";
        else
            EXPECT_EQ(DescriptorTarget(tool, 1), QStringLiteral("/dev/null"));

        ASSERT_TRUE(OpenGate());
        ASSERT_TRUE(shell.Await([this, tool] { return !Copied().isEmpty() || !Runs(tool); }));
        EXPECT_EQ(Copied(), QByteArray("the whole program"));
        // The copy's report waits for someone to read it: the tool is still there.
        EXPECT_TRUE(Runs(tool)) << "the tool ended after the copy";

        ::kill(tool, SIGTERM);
        EXPECT_TRUE(shell.Await([tool] { return !Runs(tool); })) << "a kill did not end the tool";
        // The last of its threads lets go of it a moment after the process shows as ended.
        EXPECT_TRUE(shell.Await([] { return ToolLock() == vimo::SingleInstance::Outcome::Acquired; }))
            << "the lock was not released";
    }
}

// A kill (SIGTERM, as at shutdown) or Ctrl-C (SIGINT) while the copy runs: the copy completes,
// and then the tool ends as a close ends it (exit status 0, not a death by the signal), before
// the copy's report, and lets go of its lock.
TEST_F(SignalDuringLocalCopyTest, AKillOrCtrlCLetsTheCopyCompleteAndThenEndsTheTool)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        QFile::remove(Path("copying"));
        QFile::remove(Path("program"));
        QFile::remove(Path("status"));
        TerminalShell shell(QStringLiteral("/usr/bin/env"), ProbeWithFolder(), Path("status"));
        ASSERT_TRUE(shell.started());
        const pid_t tool = AwaitCopying(shell);
        ASSERT_GT(tool, 0) << "the copy never began";

        ::kill(tool, signal);
        // Taken while the copy waits at the gate.
        ASSERT_TRUE(shell.Await([tool] { return !Runs(tool) || !vimo::signalPending(tool); }));
        ASSERT_TRUE(OpenGate()) << "the tool did not wait for the copy";
        ASSERT_TRUE(shell.Await([this] { return QFileInfo::exists(Path("status")); }))
            << "the tool did not end after the copy";
        EXPECT_EQ(Copied(), QByteArray("the whole program"));
        QFile status(Path("status"));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        EXPECT_EQ(status.readAll().trimmed(), QByteArray("0"));
        // The last of its threads lets go of it a moment after the process shows as ended.
        EXPECT_TRUE(shell.Await([] { return ToolLock() == vimo::SingleInstance::Outcome::Acquired; }))
            << "the lock was not released";
        EXPECT_EQ(SocketsIn(FRuntime.path()).join(QLatin1Char(' ')).toStdString(), "");
    }
}

// ---- the built program, idle ------------------------------------------------------------------------

class SignalToIdleToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        FX = std::make_unique<vimo::XSession>();
        ASSERT_TRUE(FX->isUp());
        // No server: the window opens on its settings and waits for the user.
        FSettings.write("[Database]\nServer=\nCommonDatabase=Labs\nFilesDatabase=Files\n");
    }

    QString WindowNamed(const QString &ATitle)
    {
        return FX->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                            QStringLiteral("^") + ATitle + QStringLiteral("$")})
            .section(QLatin1Char('\n'), 0, 0);
    }

    // The main window, once it is there and takes input; empty if the tool ended first.
    QString AwaitIdleWindow(QProcess &ATool)
    {
        const QDeadlineTimer bound(kBoundMs);
        QString main = WindowNamed(QStringLiteral("VimoDUX Verktyg"));
        while (main.isEmpty() && !bound.hasExpired() && !ATool.waitForFinished(20))
            main = WindowNamed(QStringLiteral("VimoDUX Verktyg"));
        if (main.isEmpty() || !FX->awaitIdleCursor(main, &ATool))
            return {};
        return main;
    }

    QProcess &StartTool()
    {
        return FX->start(QStringLiteral(VIMO_EXE_PATH), {}, [this](QProcessEnvironment &AEnv) {
            AEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        });
    }

    vimo::DuxSettingsFile FSettings;
    QTemporaryDir FRuntime;
    std::unique_ptr<vimo::XSession> FX;
};

// Nothing is changing: a kill ends the tool at once as a close does (exit status 0), its lock and
// its socket are gone, and the next start shows its window; Ctrl-C ends that one the same way.
TEST_F(SignalToIdleToolTest, AKillOrCtrlCEndsTheToolAtOnceAndTheNextStartWorks)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        QProcess &tool = StartTool();
        ASSERT_FALSE(AwaitIdleWindow(tool).isEmpty()) << "the window never took input";
        ::kill(pid_t(tool.processId()), signal);
        ASSERT_TRUE(tool.waitForFinished(kBoundMs)) << "the signal did not end the tool";
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 0);
        EXPECT_EQ(SocketsIn(FRuntime.path()).join(QLatin1Char(' ')).toStdString(), "");
    }
}

// The first connect waits for a server that never answers (half a minute): a kill ends the tool
// as Ja to the close's question does, at once and with status 0, without waiting for the server,
// and its socket goes with it.
TEST_F(SignalToIdleToolTest, AKillDuringTheFirstConnectEndsTheToolWithoutWaitingForTheServer)
{
    vimo::FakeTdsServer server;
    server.staySilent();
    FSettings.write(QStringLiteral("[Database]\nServer=%1\nCommonDatabase=Labs\nFilesDatabase=Files\n"
                                   "AdminUser_Name=boss\nAdminPassword=pw\nLoginTimeout=30\n"
                                   "ODBCAdvanced=Encryption=off\n")
                        .arg(server.serverParam())
                        .toUtf8());
    QProcess &tool = FX->start(QStringLiteral(VIMO_EXE_PATH), {}, [this](QProcessEnvironment &AEnv) {
        AEnv.insert(QStringLiteral("VIMO_ODBC_DRIVER"), QStringLiteral("FreeTDS"));
        AEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    });
    const QDeadlineTimer bound(kBoundMs);
    while (WindowNamed(QStringLiteral("VimoDUX Verktyg")).isEmpty() && !bound.hasExpired() && !tool.waitForFinished(20)) {
    }
    ASSERT_EQ(tool.state(), QProcess::Running) << "the tool ended before its window showed";
    QElapsedTimer elapsed;
    elapsed.start();
    ::kill(pid_t(tool.processId()), SIGTERM);
    ASSERT_TRUE(tool.waitForFinished(kBoundMs)) << "the kill did not end the tool";
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_LT(elapsed.elapsed(), 20000) << "ended after the server's time-out, not at once";
    EXPECT_EQ(SocketsIn(FRuntime.path()).join(QLatin1Char(' ')).toStdString(), "") << "the single instance's socket was left";
}

// A terminal closed under the idle tool: it goes on, its window still there, and what it wrote
// to the terminal now goes to /dev/null.
TEST_F(SignalToIdleToolTest, AClosedTerminalLeavesTheWindowOpen)
{
    const vimo::ScopedEnv display("DISPLAY", FX->display().toLocal8Bit());
    const vimo::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const vimo::ScopedEnv runtime("XDG_RUNTIME_DIR", FRuntime.path().toLocal8Bit());
    const vimo::ScopedEnv authority("XAUTHORITY");
    QTemporaryDir folder;
    TerminalShell shell(QStringLiteral(VIMO_EXE_PATH), {}, folder.filePath(QStringLiteral("status")));
    ASSERT_TRUE(shell.started());
    QString main;
    ASSERT_TRUE(shell.Await([&] { return !(main = WindowNamed(QStringLiteral("VimoDUX Verktyg"))).isEmpty(); }))
        << "the window never showed";
    const QString pid = FX->xdotool({QStringLiteral("getwindowpid"), main}).trimmed();
    const pid_t tool = pid_t(pid.toLongLong());
    ASSERT_GT(tool, 0);

    shell.Hangup();
    ASSERT_TRUE(shell.Await([tool] { return !Runs(tool) || DescriptorTarget(tool, 1) == QStringLiteral("/dev/null"); }));
    ASSERT_TRUE(Runs(tool)) << "the closed terminal ended the tool";
    EXPECT_FALSE(WindowNamed(QStringLiteral("VimoDUX Verktyg")).isEmpty());
    ::kill(tool, SIGTERM);
    EXPECT_TRUE(shell.Await([tool] { return !Runs(tool); }));
}

}  // namespace
