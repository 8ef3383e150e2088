// The display goes while the tool changes something (the user logs out of the desktop it shows
// on, the X server crashes, an ssh link drops): what the window refuses to cut is finished, then
// the tool ends. The display is the test's own Xvfb, ended under the tool once the work is held
// half done at a gate of the test's: the local-copy probe, and the main window's upgrade run and
// base-data check over their real services with the scripted server, each run on that display in
// a child process of this test program.
#include "tests/shell/DisplayLossChild.h"
#include "tests/shell/VersionUpdateTestSupport.h"
#include "tests/support/ActiveMqBroker.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/FifoGate.h"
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

QString FileIn(const QString &AFolder, const char *AName)
{
    return AFolder + QLatin1Char('/') + QLatin1String(AName);
}

QByteArray ReadFile(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DisplayLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(FFolder.isValid());
        ASSERT_EQ(::mkfifo(QFile::encodeName(Path("gate")).constData(), 0600), 0);
    }

    // A display of its own for each program whose display ends.
    void NewDisplay()
    {
        FX = std::make_unique<vimo::XSession>();
        ASSERT_TRUE(FX->isUp());
        FOutput.clear();
    }

    QString Path(const char *AName) const { return FileIn(FFolder.path(), AName); }

    // The program on the display, what it writes on both streams read by the test.
    QProcess &Start(const QString &AProgram, const QStringList &AArgs, const char *AFolderVariable)
    {
        return FX->start(
            AProgram, AArgs,
            [&](QProcessEnvironment &AEnv) {
                AEnv.insert(QLatin1String(AFolderVariable), FFolder.path());
                // A child ends as the tool does, without destructors: what its fixture made in
                // the temporary folder goes with this test's folder.
                AEnv.insert(QStringLiteral("TMPDIR"), FFolder.path());
                AEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
            },
            QProcess::MergedChannels);
    }

    // Waits until the file is there; false when the program ends or the bound passes first. A
    // child gives up by its own, shorter bounds first: this one only keeps a lost child from
    // holding the test, however slowly a starved machine lets it set up (a broker, a window).
    bool AwaitFile(QProcess &AProgram, const char *AName)
    {
        const QDeadlineTimer bound(15 * kBoundMs);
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
        const QDeadlineTimer bound(6 * kBoundMs);
        while (!FOutput.contains(kBroke) && !bound.hasExpired()) {
            AProgram.waitForReadyRead(20);
            FOutput += AProgram.readAll();
        }
        return FOutput.contains(kBroke);
    }

    // Lets the held work go on. False if nobody waits at the gate any more.
    bool OpenGate() { return vimo::OpenFifoGate(Path("gate")); }

    // Qt's own status for the loss of the display, after the work.
    void ExpectEndedAfterTheWork(QProcess &AProgram)
    {
        ASSERT_TRUE(AProgram.waitForFinished(6 * kBoundMs)) << "the tool did not end after the work";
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

// The copy is held half done when the display goes: the copy and the set-up after it complete,
// then the tool ends.
TEST_F(DisplayLossTest, TheLocalCopyHeldHalfDoneCompletesThenTheToolEnds)
{
    NewDisplay();
    QProcess &tool = Start(QStringLiteral(VIMO_LOCAL_COPY_PROBE), {}, "VIMO_LOCAL_COPY_FOLDER");
    ASSERT_TRUE(AwaitFile(tool, "copying")) << "the copy never began: " << FOutput.toStdString();

    ASSERT_TRUE(EndDisplayUnder(tool)) << FOutput.toStdString();
    ASSERT_TRUE(OpenGate()) << "the tool ended with the copy half done";
    ExpectEndedAfterTheWork(tool);
    EXPECT_EQ(ReadFile(Path("program")), QByteArray("the whole program"));
    EXPECT_TRUE(QFileInfo::exists(Path("setup"))) << "the set-up after the copy was cut off";
}

// A database change held on the server when the display goes, in the main window of a child
// process: the change runs to its end, then the tool ends. Each child case writes down the
// change's last step as the server takes it.
TEST_F(DisplayLossTest, ADatabaseChangeHeldOnTheServerRunsToItsEnd)
{
    struct Case {
        const char *name;
        const char *childCase;
        bool needsMessageServer;  // the version update reports to it before its run
        const char *lastStep;     // the file the child writes
        const char *why;          // when it is missing
    };
    const Case cases[] = {
        {"an upgrade run's step", "DisplayLossChild.UpgradeRunHeldAtAStep", true, "unlocked",
         "the lab was left in single-user mode"},
        {"the base-data check of the first of two labs", "MaintenanceCommandsTest.BaseDataCheckHeldAtTheFirstLab",
         false, "checked", "the second lab was never checked"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        if (each.needsMessageServer && !ActiveMqBroker::missingReason().isEmpty())
            continue;
        QFile::remove(Path("held"));
        NewDisplay();
        QProcess &child = Start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_filter=") + QLatin1String(each.childCase)},
                                displayloss::kFolderVariable);
        ASSERT_TRUE(AwaitFile(child, "held")) << "the change never began: " << FOutput.toStdString();

        ASSERT_TRUE(EndDisplayUnder(child)) << FOutput.toStdString();
        ASSERT_TRUE(OpenGate()) << "the tool ended with the change under way";
        ExpectEndedAfterTheWork(child);
        EXPECT_FALSE(FOutput.contains("never let the held statement end")) << FOutput.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Path(each.lastStep))) << each.why;
    }
}

// ---- the children: the main window on the test's display -----------------------------------------

class DisplayLossChild : public ::testing::Test, public VersionUpdateRig {
protected:
    void SetUp() override
    {
        FFolder = displayloss::ChildFolder();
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
// to multi-user mode is written down as the server takes it.
TEST_F(DisplayLossChild, UpgradeRunHeldAtAStep)
{
    static QSemaphore started;
    static QSemaphore mayEnd;
    static std::atomic<bool> released{false};
    displayloss::WatchForEnding();
    AddLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"), 4711);
    HoldStep(QStringLiteral("DuxNorr"), 102, started, mayEnd);
    // Answered by the session as usual once the handler returns.
    Session()
        .allowMatching(QRegularExpression(QStringLiteral(R"(.*\bSET\s+MULTI_USER\b.*)"),
                                          QRegularExpression::DotMatchesEverythingOption))
        .does([this](vimo::FakeMsSqlSession &, const vimo::DbParams &) {
            if (released)
                displayloss::WriteDown(FFolder, "unlocked");
            return vimo::DbResult();
        });
    Dialogs->answer(mrYes);
    // As the tool's start does.
    vimo::DisplayLoss::install();
    vimo::DisplayLoss::setHandler([form = Form.get()] { form->FinishWorkWithoutDisplay(); });
    Form->show();
    Form->UpdateVersionAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return started.tryAcquire(); }, 6 * kBoundMs)) << "the step never began";
    std::thread([this] {
        if (!displayloss::WaitAtGate(FFolder, "held"))
            return;
        released = true;
        mayEnd.release();
    }).detach();
    // The display's loss ends the process from in here.
    (void)QTest::qWaitFor([] { return false; }, 6 * kBoundMs);
    ADD_FAILURE() << "the display's loss never reached the tool";
}

}  // namespace

// ---- what the children share ----------------------------------------------------------------------

namespace displayloss {

namespace {
std::atomic<bool> GEnding{false};
}  // namespace

QString ChildFolder()
{
    return qEnvironmentVariable(kFolderVariable);
}

void WatchForEnding()
{
    std::atexit([] { GEnding = true; });
}

bool WaitAtGate(const QString &AFolder, const char *AHeld)
{
    const int gate = ::open(QFile::encodeName(FileIn(AFolder, "gate")).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (gate < 0)
        return false;
    WriteDown(AFolder, AHeld);
    pollfd item{gate, POLLIN, 0};
    const bool opened = ::poll(&item, 1, 6 * kBoundMs) > 0;
    ::close(gate);
    return opened;
}

void WriteDown(const QString &AFolder, const char *AName)
{
    if (GEnding)
        return;
    QSaveFile file(FileIn(AFolder, AName));
    if (file.open(QIODevice::WriteOnly))
        file.commit();
}

}  // namespace displayloss
