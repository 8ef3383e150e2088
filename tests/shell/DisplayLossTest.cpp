// The display goes while the tool changes something (the user logs out of the desktop it shows
// on, the X server crashes, an ssh link drops): what the window refuses to cut is finished, then
// the tool ends. The display is the test's own Xvfb, ended under the tool once the work is held
// half done at a gate of the test's: the local-copy probe, and the main window's upgrade run over
// its real services with the scripted server, run on that display in a child process of this
// test program.
#include "tests/shell/VersionUpdateTestSupport.h"
#include "tests/support/ActiveMqBroker.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/XSession.h"

#include "foundation/VimoDlgs.h"
#include "platform/app/DisplayLoss.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kBoundMs = vimo::XSession::kBoundMs;
const char *const kBroke = "The X11 connection broke";
const char *const kChildFolder = "VIMO_DISPLAY_LOSS_FOLDER";

QString FileIn(const QString &AFolder, const char *AName)
{
    return AFolder + QLatin1Char('/') + QLatin1String(AName);
}

QByteArray ReadFile(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &APath, const QByteArray &AContent)
{
    QSaveFile file(APath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(AContent);
        file.commit();
    }
}

// Blocks the calling thread until a byte arrives in the FIFO (at most the bound).
bool WaitAtGate(const QString &AGate)
{
    const int gate = ::open(QFile::encodeName(AGate).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (gate < 0)
        return false;
    pollfd item{gate, POLLIN, 0};
    const bool opened = ::poll(&item, 1, 6 * kBoundMs) > 0;
    ::close(gate);
    return opened;
}

class DisplayLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(FFolder.isValid());
        ASSERT_EQ(::mkfifo(QFile::encodeName(Path("gate")).constData(), 0600), 0);
        FX = std::make_unique<vimo::XSession>();
        ASSERT_TRUE(FX->isUp());
    }

    QString Path(const char *AName) const { return FileIn(FFolder.path(), AName); }

    // The program on the display, what it writes on both streams read by the test.
    QProcess &Start(const QString &AProgram, const QStringList &AArgs, const char *AFolderVariable)
    {
        return FX->start(
            AProgram, AArgs,
            [&](QProcessEnvironment &AEnv) {
                AEnv.insert(QLatin1String(AFolderVariable), FFolder.path());
                AEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
            },
            QProcess::MergedChannels);
    }

    // Waits until the file is there; false when the program ends or the bound passes first.
    bool AwaitFile(QProcess &AProgram, const char *AName)
    {
        const QDeadlineTimer bound(3 * kBoundMs);
        while (!QFileInfo::exists(Path(AName))) {
            if (bound.hasExpired() || AProgram.waitForFinished(20))
                return false;
            FOutput += AProgram.readAll();
        }
        return true;
    }

    // The display ends; true once the program has said that it lost it (it goes on from there
    // only if it lets its work finish).
    bool EndDisplayUnder(QProcess &AProgram)
    {
        FX->endDisplay();
        const QDeadlineTimer bound(kBoundMs);
        while (!FOutput.contains(kBroke) && !bound.hasExpired()) {
            AProgram.waitForReadyRead(20);
            FOutput += AProgram.readAll();
        }
        return FOutput.contains(kBroke);
    }

    // Lets the held work go on. False if nobody waits at the gate any more.
    bool OpenGate()
    {
        const int gate = ::open(QFile::encodeName(Path("gate")).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (gate < 0)
            return false;
        const bool written = ::write(gate, "go", 2) == 2;
        ::close(gate);
        return written;
    }

    // Qt's own status for the loss of the display, after the work.
    void ExpectEndedAfterTheWork(QProcess &AProgram)
    {
        ASSERT_TRUE(AProgram.waitForFinished(3 * kBoundMs)) << "the tool did not end after the work";
        FOutput += AProgram.readAll();
        EXPECT_EQ(AProgram.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(AProgram.exitCode(), 1);
        EXPECT_TRUE(FOutput.contains("Vimo Verktyg: ")) << FOutput.toStdString();
    }

    QTemporaryDir FFolder;
    QTemporaryDir FRuntime;
    vimo::DuxSettingsFile FMachine;  // VIMO_ROOT of this test's own
    std::unique_ptr<vimo::XSession> FX;
    QByteArray FOutput;
};

// The copy is held half done when the display goes: the copy completes, then the tool ends.
TEST_F(DisplayLossTest, TheLocalCopyHeldHalfDoneCompletesThenTheToolEnds)
{
    QProcess &tool = Start(QStringLiteral(VIMO_LOCAL_COPY_PROBE), {}, "VIMO_LOCAL_COPY_FOLDER");
    ASSERT_TRUE(AwaitFile(tool, "copying")) << "the copy never began: " << FOutput.toStdString();

    ASSERT_TRUE(EndDisplayUnder(tool)) << FOutput.toStdString();
    ASSERT_TRUE(OpenGate()) << "the tool ended with the copy half done";
    ExpectEndedAfterTheWork(tool);
    EXPECT_EQ(ReadFile(Path("program")), QByteArray("the whole program"));
}

// A lab's step is held on the server when the display goes: the step ends, the lab is back in
// multi-user mode, then the tool ends.
TEST_F(DisplayLossTest, AnUpgradeStepHeldOnTheServerEndsAndTheLabIsUnlocked)
{
    if (const QString missing = ActiveMqBroker::missingReason(); !missing.isEmpty())
        GTEST_SKIP() << "no message server for the version update: " << missing.toStdString();
    QProcess &child = Start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--gtest_filter=DisplayLossChild.DISABLED_UpgradeRunHeldAtAStep"),
                             QStringLiteral("--gtest_also_run_disabled_tests")},
                            kChildFolder);
    ASSERT_TRUE(AwaitFile(child, "held")) << "the step never began: " << FOutput.toStdString();

    ASSERT_TRUE(EndDisplayUnder(child)) << FOutput.toStdString();
    ASSERT_TRUE(OpenGate()) << "the tool ended with the lab's step under way";
    ExpectEndedAfterTheWork(child);
    EXPECT_FALSE(FOutput.contains("never let the held statement end")) << FOutput.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path("unlocked"))) << "the lab was left in single-user mode";
}

// ---- the child: the main window on the test's display -------------------------------------------

class DisplayLossChild : public ::testing::Test, public VersionUpdateRig {
protected:
    void SetUp() override
    {
        FFolder = qEnvironmentVariable(kChildFolder);
        if (FFolder.isEmpty())
            GTEST_SKIP() << "run by DisplayLossTest only";
        SetUpRig();
    }
    void TearDown() override
    {
        if (!FFolder.isEmpty())
            TearDownRig();
    }

    QString FFolder;
};

// Says when the step has begun; the test's word through the gate lets it end. The lab's return
// to multi-user mode is written down as the server takes it, while the tool has not begun to end.
TEST_F(DisplayLossChild, DISABLED_UpgradeRunHeldAtAStep)
{
    static QSemaphore started;
    static QSemaphore mayEnd;
    static std::atomic<bool> released{false};
    // Qt's exit() runs this first as it ends the process; a lab unlocked after it was unlocked
    // only by the luck of a slow end, and does not count. The tool's own end runs no such thing.
    static std::atomic<bool> ending{false};
    std::atexit([] { ending = true; });
    AddLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"), 4711);
    HoldStep(QStringLiteral("DuxNorr"), 102, started, mayEnd);
    // Answered by the session as usual once the handler returns.
    Session()
        .allowMatching(QRegularExpression(QStringLiteral(R"(.*\bSET\s+MULTI_USER\b.*)"),
                                          QRegularExpression::DotMatchesEverythingOption))
        .does([this](vimo::FakeMsSqlSession &, const vimo::DbParams &) {
            if (released && !ending)
                WriteFile(FileIn(FFolder, "unlocked"), QByteArray("DuxNorr"));
            return vimo::DbResult();
        });
    Dialogs->answer(mrYes);
    // As the tool's start does.
    vimo::DisplayLoss::install();
    vimo::DisplayLoss::setHandler([form = Form.get()] { form->FinishWorkWithoutDisplay(); });
    Form->show();
    Form->UpdateVersionAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return started.tryAcquire(); }, kBoundMs)) << "the step never began";
    std::thread([this] {
        if (!WaitAtGate(FileIn(FFolder, "gate")))
            return;
        released = true;
        mayEnd.release();
    }).detach();
    WriteFile(FileIn(FFolder, "held"), QByteArray());
    // The display's loss ends the process from in here.
    (void)QTest::qWaitFor([] { return false; }, 6 * kBoundMs);
    ADD_FAILURE() << "the display's loss never reached the tool";
}

}  // namespace
