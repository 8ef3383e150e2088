// The real restart program against real processes: a tool that has ended, one that ends while
// the program waits, one that never ends, and copies that succeed or fail.
#include "tests/support/ProcessSignals.h"
#include "tests/support/TestFiles.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kRestartExe = QStringLiteral(VIMO_RESTART_EXE);
const QString kProbe = QStringLiteral(VIMO_RESTARTED_PROBE);

struct RunResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

class RestartProgram : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        // The folder name the case is about: with or without blanks.
        const QString folder = QString::fromUtf8(GetParam());
        FDir = FTmp.filePath(folder);
        ASSERT_TRUE(QDir().mkpath(FDir));
        FNewFile = FDir + (folder.contains(QLatin1Char(' ')) ? QStringLiteral("/new tool")
                                                              : QStringLiteral("/newtool"));
        FTarget = FDir + QStringLiteral("/VimoDuxVerktyg");
        FMarker = FDir + QStringLiteral("/started.txt");
        ASSERT_TRUE(QFile::copy(kProbe, FNewFile));
        QFile(FNewFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        WriteFile(FTarget, "old tool");
        QFile(FTarget).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup);
    }
    void TearDown() override
    {
        if (FChild.state() != QProcess::NotRunning) {
            FChild.kill();
            FChild.waitForFinished();
        }
    }

    static void WriteFile(const QString &APath, const QByteArray &AContent)
    {
        ASSERT_TRUE(writeTestFile(APath, AContent));
    }
    static QByteArray ReadFile(const QString &APath) { return readTestFile(APath); }

    // Starts the restart program and lets the caller act while it waits; then waits for it.
    // AEnv changes the program's environment after the test's own settings.
    RunResult Run(const QStringList &AArgs, const std::function<void()> &AWhileRunning = {},
                  const QByteArray &AWaitMs = QByteArray(),
                  const std::function<void(QProcessEnvironment &)> &AEnv = {})
    {
        QProcess restart;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIMO_RESTARTED_MARKER"), FMarker);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (AWaitMs.isEmpty())
            env.remove(QStringLiteral("VIMO_RESTART_WAIT_MS"));
        else
            env.insert(QStringLiteral("VIMO_RESTART_WAIT_MS"), QString::fromLatin1(AWaitMs));
        if (AEnv)
            AEnv(env);
        restart.setProcessEnvironment(env);
        restart.start(kRestartExe, AArgs);
        EXPECT_TRUE(restart.waitForStarted());
        if (AWhileRunning)
            AWhileRunning();
        EXPECT_TRUE(restart.waitForFinished(30000));
        return {restart.exitCode(), QString::fromLocal8Bit(restart.readAllStandardOutput()),
                QString::fromLocal8Bit(restart.readAllStandardError())};
    }

    // The id of a process that has ended and been reaped: no such process exists any more.
    static QString EndedPid()
    {
        QProcess done;
        done.start(QStringLiteral("/bin/true"), {});
        EXPECT_TRUE(done.waitForStarted());
        const qint64 pid = done.processId();
        EXPECT_TRUE(done.waitForFinished());
        return QString::number(pid);
    }

    // A stand-in for the tool that runs until its input is closed.
    QString StartChildTool()
    {
        FChild.start(QStringLiteral("/bin/cat"), {});
        EXPECT_TRUE(FChild.waitForStarted());
        return QString::number(FChild.processId());
    }

    // The restarted program writes its marker after the restart program has ended.
    QString WaitForMarker()
    {
        for (int i = 0; i < 500 && !QFileInfo::exists(FMarker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return QString::fromLocal8Bit(ReadFile(FMarker)).trimmed();
    }

    QList<QString> OtherFilesIn(const QString &AFolder) const
    {
        QList<QString> names = QDir(AFolder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(FNewFile).fileName());
        names.removeAll(QFileInfo(FTarget).fileName());
        names.removeAll(QFileInfo(FMarker).fileName());
        return names;
    }

    QTemporaryDir FTmp;
    QString FDir;
    QString FNewFile;
    QString FTarget;
    QString FMarker;
    QProcess FChild;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Folders, RestartProgram,
                         ::testing::Values("plain", "Program Files/Kestrova DUX"),
                         [](const auto &AInfo) {
                             return std::string(AInfo.param) == "plain" ? "NoBlanks" : "Blanks";
                         });

TEST_P(RestartProgram, ToolThatHasAlreadyEndedIsReplacedAndStartedAgain)
{
    const QByteArray probe = ReadFile(kProbe);
    const RunResult result = Run({EndedPid(), FNewFile, FTarget, QStringLiteral("1")});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(ReadFile(FTarget), probe);
    EXPECT_FALSE(QFileInfo::exists(FNewFile));
    EXPECT_EQ(WaitForMarker(), FTarget);
    // Written beside the target and renamed over it: nothing else is left in the folder.
    EXPECT_TRUE(OtherFilesIn(FDir).isEmpty()) << OtherFilesIn(FDir).join(", ").toStdString();
}

TEST_P(RestartProgram, WaitsForTheToolToEndThenReplacesIt)
{
    const QString pid = StartChildTool();
    const RunResult result = Run({pid, FNewFile, FTarget, QStringLiteral("1")}, [this] {
        // Still waiting: nothing is touched while the tool runs.
        QThread::msleep(100);
        EXPECT_EQ(ReadFile(FTarget), QByteArray("old tool"));
        FChild.closeWriteChannel();
        FChild.waitForFinished();
    });
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(ReadFile(FTarget), ReadFile(kProbe));
    EXPECT_EQ(WaitForMarker(), FTarget);
}

TEST_P(RestartProgram, ToolThatDoesNotEndKeepsEverythingAsItWas)
{
    const QString pid = StartChildTool();
    const RunResult result =
        Run({pid, FNewFile, FTarget, QStringLiteral("1")}, {}, QByteArrayLiteral("300"));
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(FChild.state(), QProcess::Running);
    EXPECT_EQ(ReadFile(FTarget), QByteArray("old tool"));
    EXPECT_TRUE(QFileInfo::exists(FNewFile));
    EXPECT_FALSE(QFileInfo::exists(FMarker));
}

TEST_P(RestartProgram, ReplacedToolKeepsItsPermissionsAndARunBit)
{
    // The new file arrives without any run bit; the replaced tool can still be started.
    EXPECT_EQ(Run({EndedPid(), FNewFile, FTarget, QStringLiteral("0")}).ExitCode, 0);
    const QFile::Permissions permissions = QFileInfo(FTarget).permissions();
    EXPECT_TRUE(permissions & QFile::ExeOwner);
    EXPECT_TRUE(permissions & QFile::ExeGroup);
    EXPECT_TRUE(permissions & QFile::ReadGroup);
    EXPECT_FALSE(permissions & QFile::ReadOther);
}

TEST_P(RestartProgram, WithoutTheStartArgumentTheToolIsReplacedButNotStarted)
{
    for (const QStringList &tail : {QStringList(), QStringList{QStringLiteral("0")},
                                    QStringList{QStringLiteral("ja")}}) {
        SCOPED_TRACE(tail.join(QLatin1Char(' ')).toStdString());
        QFile::remove(FTarget);
        QFile::copy(kProbe, FNewFile);
        EXPECT_EQ(Run(QStringList{EndedPid(), FNewFile, FTarget} + tail).ExitCode, 0);
        EXPECT_EQ(ReadFile(FTarget), ReadFile(kProbe));
        EXPECT_FALSE(QFileInfo::exists(FNewFile));
    }
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(FMarker));
}

TEST_P(RestartProgram, FailedCopyNamesTheFileAndStillDeletesTheNewOne)
{
    // A folder where the tool should be: no file can be renamed over it.
    QFile::remove(FTarget);
    ASSERT_TRUE(QDir().mkpath(FTarget));
    const RunResult result = Run({EndedPid(), FNewFile, FTarget, QStringLiteral("0")});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_TRUE(result.Err.contains(QStringLiteral("Fel i kopiering"))) << result.Err.toStdString();
    EXPECT_TRUE(result.Err.contains(QStringLiteral("Fil: ") + FTarget + QStringLiteral("  Medd: ")))
        << result.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(FNewFile));
    EXPECT_TRUE(OtherFilesIn(FDir).isEmpty()) << OtherFilesIn(FDir).join(", ").toStdString();
}

// The box of a failed copy where Qt finds no display: Qt would abort the program before it
// removed the new file. The line on standard error is all that is said, and the run goes on.
TEST_P(RestartProgram, FailedCopyWithoutADisplayWritesOnlyItsLineAndGoesOn)
{
    struct Case {
        const char *name;
        std::function<void(QProcessEnvironment &)> env;
    };
    const Case cases[] = {
        {"X named in capitals, no X",
         [](QProcessEnvironment &AEnv) {
             AEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("XCB"));
             AEnv.remove(QStringLiteral("DISPLAY"));
         }},
        {"a display nobody serves",
         [](QProcessEnvironment &AEnv) {
             AEnv.remove(QStringLiteral("QT_QPA_PLATFORM"));
             AEnv.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4999"));
         }},
    };
    QFile::remove(FTarget);
    ASSERT_TRUE(QDir().mkpath(FTarget));
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        ASSERT_TRUE(QFile::exists(FNewFile) || QFile::copy(kProbe, FNewFile));
        const RunResult result = Run({EndedPid(), FNewFile, FTarget, QStringLiteral("0")}, {}, {}, [&](QProcessEnvironment &AEnv) {
            AEnv.remove(QStringLiteral("WAYLAND_DISPLAY"));
            AEnv.remove(QStringLiteral("XDG_SESSION_TYPE"));
            tc.env(AEnv);
        });
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_TRUE(result.Err.startsWith(QStringLiteral("Fel i kopiering: Fil: ") + FTarget)) << result.Err.toStdString();
        EXPECT_EQ(result.Err.count(QLatin1Char('\n')), 1) << result.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(FNewFile));
    }
}

TEST_P(RestartProgram, WrongArgumentsChangeNothing)
{
    struct Case {
        const char *Name;
        QStringList Args;
        int ExitCode;
        const char *Out;
        const char *Err;
    };
    const Case cases[] = {
        {"two arguments", {QStringLiteral("1"), FNewFile}, 0, "Fel antal parametrar", ""},
        {"no arguments", {}, 0, "Fel antal parametrar", ""},
        {"process id not a number", {QStringLiteral("12a"), FNewFile, FTarget, QStringLiteral("1")},
         1, "", "12a"},
        {"process group instead of a process", {QStringLiteral("0"), FNewFile, FTarget}, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const RunResult result = Run(c.Args);
        EXPECT_EQ(result.ExitCode, c.ExitCode);
        EXPECT_TRUE(result.Out.contains(QString::fromUtf8(c.Out))) << result.Out.toStdString();
        EXPECT_TRUE(result.Err.contains(QString::fromUtf8(c.Err))) << result.Err.toStdString();
        EXPECT_EQ(ReadFile(FTarget), QByteArray("old tool"));
        EXPECT_TRUE(QFileInfo::exists(FNewFile));
    }
}

// ---- ended from outside: Ctrl-C, a kill, a closed terminal -----------------------------------------

namespace {

// Waits until the restart program has its handler for ASignal, or has ended.
bool AwaitsSignal(QProcess &AProcess, int ASignal)
{
    while (!vimo::catchesSignal(pid_t(AProcess.processId()), ASignal)) {
        if (AProcess.waitForFinished(10))
            return false;
    }
    return true;
}

// Waits until the signal sent to the restart program has been taken.
void AwaitSignalTaken(QProcess &AProcess)
{
    while (vimo::signalPending(pid_t(AProcess.processId()))) {
        if (AProcess.waitForFinished(10))
            return;
    }
}

// A program that dies with the FIFO open would end the test with SIGPIPE on the next write
// instead of failing it.
class PipeWritesFail {
public:
    PipeWritesFail()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &FBefore);
    }
    ~PipeWritesFail() { ::sigaction(SIGPIPE, &FBefore, nullptr); }
    PipeWritesFail(const PipeWritesFail &) = delete;
    PipeWritesFail &operator=(const PipeWritesFail &) = delete;

private:
    struct sigaction FBefore {};
};

// Opens the FIFO for writing once the restart program has opened it for reading: from then on it
// is copying. -1 when it ended first.
int OpenWhenCopying(const QString &AFifo, QProcess &ARestart)
{
    for (;;) {
        const int fd = ::open(QFile::encodeName(AFifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (ARestart.waitForFinished(10))
            return -1;
    }
}

}  // namespace

// The new file comes through a FIFO, so the copy goes on for as long as the test writes: the
// signal strikes in the middle of it. SIGINT and SIGTERM let the copy finish and end the program
// without starting the tool; SIGHUP changes nothing. Either way the tool's file is whole.
TEST_P(RestartProgram, ASignalDuringTheCopyLetsItFinish)
{
    struct Case {
        int Signal;
        const char *Name;
    };
    const PipeWritesFail pipeWritesFail;
    for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.Name);
        const QByteArray probe = ReadFile(kProbe);
        QFile::remove(FNewFile);
        WriteFile(FTarget, "old tool");
        ASSERT_EQ(::mkfifo(QFile::encodeName(FNewFile).constData(), 0600), 0);
        QProcess restart;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIMO_RESTARTED_MARKER"), FMarker);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("VIMO_RESTART_WAIT_MS"));
        restart.setProcessEnvironment(env);
        restart.start(kRestartExe, {EndedPid(), FNewFile, FTarget, QStringLiteral("0")});
        ASSERT_TRUE(restart.waitForStarted());
        const int fifo = OpenWhenCopying(FNewFile, restart);
        ASSERT_GE(fifo, 0) << restart.readAllStandardError().toStdString();
        const qsizetype half = probe.size() / 2;
        ASSERT_EQ(::write(fifo, probe.constData(), size_t(half)), ssize_t(half));
        ::kill(pid_t(restart.processId()), c.Signal);
        AwaitSignalTaken(restart);
        ASSERT_EQ(::write(fifo, probe.constData() + half, size_t(probe.size() - half)),
                  ssize_t(probe.size() - half))
            << "the restart program ended in the middle of its copy";
        ::close(fifo);
        ASSERT_TRUE(restart.waitForFinished(30000));
        EXPECT_EQ(restart.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(restart.exitCode(), 0);
        EXPECT_EQ(ReadFile(FTarget), probe);
        EXPECT_FALSE(QFileInfo::exists(FNewFile));
        EXPECT_TRUE(OtherFilesIn(FDir).isEmpty()) << OtherFilesIn(FDir).join(", ").toStdString();
    }
}

// Still waiting for the tool, nothing has been changed: a kill ends the program at once, and the
// tool's file and the new one stay as they were.
TEST_P(RestartProgram, AKillWhileWaitingForTheToolEndsAtOnceAndChangesNothing)
{
    const QString pid = StartChildTool();
    QProcess restart;
    restart.start(kRestartExe, {pid, FNewFile, FTarget, QStringLiteral("1")});
    ASSERT_TRUE(restart.waitForStarted());
    ASSERT_TRUE(AwaitsSignal(restart, SIGTERM)) << restart.readAllStandardError().toStdString();
    ::kill(pid_t(restart.processId()), SIGTERM);
    // Far less than the ten seconds it would otherwise wait for the tool.
    ASSERT_TRUE(restart.waitForFinished(5000));
    EXPECT_EQ(restart.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(restart.exitCode(), 0);
    EXPECT_EQ(FChild.state(), QProcess::Running);
    EXPECT_EQ(ReadFile(FTarget), QByteArray("old tool"));
    EXPECT_TRUE(QFileInfo::exists(FNewFile));
}

namespace {

// The visible window of that title on the display, once there; empty if AProgram ended first.
QString AwaitWindow(vimo::XSession &AX, const QString &ATitle, QProcess &AProgram)
{
    const QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("^") + ATitle + QStringLiteral("$")};
    const QDeadlineTimer bound(vimo::XSession::kBoundMs);
    QString window = AX.xdotool(search);
    while (window.isEmpty() && !bound.hasExpired() && !AProgram.waitForFinished(20))
        window = AX.xdotool(search);
    return window.section(QLatin1Char('\n'), 0, 0);
}

// The X server takes a window away when it reads its client's end, in its own time.
bool AwaitWindowGone(vimo::XSession &AX, const QString &AWindow)
{
    const QStringList visible{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")};
    const QDeadlineTimer bound(vimo::XSession::kBoundMs);
    while (AX.xdotool(visible).split(QLatin1Char('\n')).contains(AWindow)) {
        if (bound.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool AwaitEnd(QProcess &AProcess)
{
    const QDeadlineTimer bound(vimo::XSession::kBoundMs);
    while (AProcess.state() != QProcess::NotRunning && !bound.hasExpired())
        AProcess.waitForFinished(50);
    return AProcess.state() == QProcess::NotRunning;
}

}  // namespace

// The box of a failed copy on a display nobody looks at (the machine going down, a service
// manager, Ctrl-C in the terminal that started it): the copy is over, so SIGTERM or SIGINT closes
// the box and the program goes on as after a click, removing the new file, and ends.
TEST_P(RestartProgram, AnEndSignalClosesTheCopyFailureBoxAndTheRunGoesOn)
{
    if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    vimo::XSession x;
    ASSERT_TRUE(x.isUp());
    // A folder where the tool should be: no file can be renamed over it.
    QFile::remove(FTarget);
    ASSERT_TRUE(QDir().mkpath(FTarget));
    for (const auto &[signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QFile::exists(FNewFile) || QFile::copy(kProbe, FNewFile));
        QProcess &restart = x.start(kRestartExe, {EndedPid(), FNewFile, FTarget, QStringLiteral("1")},
                                    [this](QProcessEnvironment &AEnv) {
                                        AEnv.insert(QStringLiteral("VIMO_RESTARTED_MARKER"), FMarker);
                                        AEnv.remove(QStringLiteral("VIMO_RESTART_WAIT_MS"));
                                    },
                                    QProcess::SeparateChannels);
        const QString box = AwaitWindow(x, QStringLiteral("Fel i kopiering"), restart);
        ASSERT_FALSE(box.isEmpty()) << "no box: " << restart.readAllStandardError().toStdString();
        ::kill(pid_t(restart.processId()), signal);
        ASSERT_TRUE(AwaitEnd(restart)) << "the box kept the restart program after " << name;
        EXPECT_EQ(restart.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(restart.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(FNewFile)) << "the run did not go on after the box";
        EXPECT_TRUE(AwaitWindowGone(x, box)) << "the box outlived the program";
    }
}
