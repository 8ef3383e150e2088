// The tool's side of a restart, up to the point where it would end itself: the process hooks
// stand in for this process (its id, its path, its end), so no test process ends and no test
// binary is replaced.
#include "update/RestartUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/ExecutableFile.h"
#include "platform/core/PrivateTemp.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace {

const QString kProbe = QStringLiteral(VIMO_RESTARTED_PROBE);

class RestartUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        // A temporary folder whose path has blanks, as a user's may.
        FRoot = FTmp.filePath(QStringLiteral("Användare med blanksteg"));
        ASSERT_TRUE(QDir().mkpath(FRoot));
        FOldRoot = qgetenv("VIMO_ROOT");
        qputenv("VIMO_ROOT", FRoot.toUtf8());
        FOwnPath = FRoot + QStringLiteral("/Program Files/VimoDuxVerktyg");
        QDir().mkpath(QFileInfo(FOwnPath).path());
        WriteFile(FOwnPath, "old tool");
        TRestartUtils::SetProcessHooks({
            [this] { return FOwnPath; },
            [] { return qint64(4242); },
            [this](const QString &AProgram, const QStringList &AArgs, QString &AError) {
                FStartedProgram = AProgram;
                FStartedArgs = AArgs;
                AError = FStartError;
                return FStartError.isEmpty();
            },
            [this] { ++FQuitCalls; },
        });
    }
    void TearDown() override
    {
        TRestartUtils::ResetProcessHooks();
        if (FOldRoot.isNull())
            qunsetenv("VIMO_ROOT");
        else
            qputenv("VIMO_ROOT", FOldRoot);
    }

    static void WriteFile(const QString &APath, const QByteArray &AContent)
    {
        ASSERT_TRUE(writeTestFile(APath, AContent));
    }
    static QByteArray ReadFile(const QString &APath) { return readTestFile(APath); }

    // The new executable as the local copy leaves it: in the private temporary folder.
    QString NewFileFrom(const QString &ASource)
    {
        const QString path = vimo::privateTempFolder() + QStringLiteral("/tmp new exe");
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(ASource, path));
        return path;
    }

    // The raised error's instruction and message; empty when nothing was raised.
    std::pair<QString, QString> Restart(const QString &ANewFile)
    {
        try {
            TRestartUtils::DoRestart(ANewFile);
        } catch (const EVimoInfo &AError) {
            return {AError.Instr(), AError.Message()};
        }
        return {};
    }

    QTemporaryDir FTmp;
    QString FRoot;
    QByteArray FOldRoot;
    QString FOwnPath;
    QString FStartError;
    QString FStartedProgram;
    QStringList FStartedArgs;
    int FQuitCalls = 0;
};

}  // namespace

TEST_F(RestartUtils, WritesTheRestartProgramStartsItWithItsArgumentsAndEndsTheTool)
{
    const QString newFile = NewFileFrom(kProbe);
    EXPECT_EQ(Restart(newFile).first, QString());

    const QString restartExe = TRestartUtils::GetRestartExePath();
    EXPECT_EQ(FStartedProgram, restartExe);
    EXPECT_TRUE(restartExe.startsWith(vimo::privateTempFolder() + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(restartExe).permissions() & QFile::ExeOwner);
    EXPECT_EQ(vimo::checkExecutable(restartExe), vimo::ExecutableCheck::Runnable);
    // Paths with blanks travel as whole arguments, not as a command line a shell would split.
    EXPECT_EQ(FStartedArgs, (QStringList{QStringLiteral("4242"), newFile, FOwnPath,
                                         QStringLiteral("1")}));
    EXPECT_EQ(FQuitCalls, 1);
}

TEST_F(RestartUtils, AnEarlierRestartProgramIsReplaced)
{
    const QString restartExe = TRestartUtils::GetRestartExePath();
    WriteFile(restartExe, "left from last time");
    EXPECT_EQ(Restart(NewFileFrom(kProbe)).first, QString());
    EXPECT_EQ(vimo::checkExecutable(restartExe), vimo::ExecutableCheck::Runnable);

    TRestartUtils::DeleteRestartExe();
    EXPECT_FALSE(QFileInfo::exists(restartExe));
}

TEST_F(RestartUtils, ANewFileThisMachineCannotRunReplacesNothing)
{
    struct Case {
        const char *Name;
        QString Source;
    };
    const Case cases[] = {
        {"the Windows program the server delivers", QStringLiteral(VIMO_TEST_DATA_DIR "/pe/full64.exe")},
        {"a text file", QStringLiteral(VIMO_SOURCE_DIR "/README.md")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString newFile = NewFileFrom(c.Source);
        const auto [instruction, message] = Restart(newFile);
        EXPECT_EQ(instruction, QStringLiteral("Omstart misslyckades"));
        EXPECT_TRUE(message.contains(newFile)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("inte bytts ut"))) << message.toStdString();
        EXPECT_TRUE(QFileInfo::exists(newFile));
        EXPECT_EQ(ReadFile(FOwnPath), QByteArray("old tool"));
        EXPECT_TRUE(FStartedProgram.isEmpty());
        EXPECT_EQ(FQuitCalls, 0);
    }
    const auto [instruction, message] = Restart(vimo::privateTempFolder() + QStringLiteral("/gone"));
    EXPECT_EQ(instruction, QStringLiteral("Omstart misslyckades"));
    EXPECT_EQ(FQuitCalls, 0);
}

TEST_F(RestartUtils, ARestartProgramThatCannotStartKeepsTheToolRunning)
{
    FStartError = QStringLiteral("Åtkomst nekad");
    const QString newFile = NewFileFrom(kProbe);
    const auto [instruction, message] = Restart(newFile);
    EXPECT_EQ(instruction, QStringLiteral("Omstart misslyckades"));
    EXPECT_EQ(message, QStringLiteral("Åtkomst nekad\rRestarter: ") + TRestartUtils::GetRestartExePath());
    EXPECT_EQ(FQuitCalls, 0);
    EXPECT_TRUE(QFileInfo::exists(newFile));
}

// What the caller does once the restart program runs (announcing the restart) comes after the
// start and before the end; a restart that never started does not announce itself, and one whose
// announcement fails still ends the tool, for the restart program is waiting for that end.
TEST_F(RestartUtils, TheStartedStepRunsBetweenTheStartAndTheEnd)
{
    const struct {
        const char *what;
        QString startError;
        bool stepRaises;
        int stepCalls;
        int quitCalls;
        bool raises;
    } cases[] = {
        {"started", {}, false, 1, 1, false},
        {"not started", QStringLiteral("Åtkomst nekad"), false, 0, 0, true},
        {"announcement fails", {}, true, 1, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FStartError = c.startError;
        FStartedProgram.clear();
        FQuitCalls = 0;
        int stepCalls = 0;
        bool raised = false;
        try {
            TRestartUtils::DoRestart(NewFileFrom(kProbe), [&] {
                ++stepCalls;
                EXPECT_FALSE(FStartedProgram.isEmpty());
                EXPECT_EQ(FQuitCalls, 0);
                if (c.stepRaises)
                    throw vimo::Exception(QStringLiteral("rapporten kunde inte visas"));
            });
        } catch (const vimo::Exception &) {
            raised = true;
        }
        EXPECT_EQ(stepCalls, c.stepCalls);
        EXPECT_EQ(FQuitCalls, c.quitCalls);
        EXPECT_EQ(raised, c.raises);
    }
}

TEST_F(RestartUtils, TheWrittenRestartProgramReplacesAndRestartsTheTool)
{
    // The whole road with the real restart program: the tool (here a stand-in that has already
    // ended) is replaced by the new file and started again from its own path.
    const QString marker = FRoot + QStringLiteral("/started");
    TRestartUtils::SetProcessHooks({
        [this] { return FOwnPath; },
        [] {
            QProcess ended;
            ended.start(QStringLiteral("/bin/true"), {});
            ended.waitForStarted();
            const qint64 pid = ended.processId();
            ended.waitForFinished();
            return pid;
        },
        [marker](const QString &AProgram, const QStringList &AArgs, QString &) {
            QProcess restart;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VIMO_RESTARTED_MARKER"), marker);
            restart.setProcessEnvironment(env);
            restart.start(AProgram, AArgs);
            return restart.waitForFinished() && restart.exitCode() == 0;
        },
        [this] { ++FQuitCalls; },
    });
    const QString newFile = NewFileFrom(kProbe);
    EXPECT_EQ(Restart(newFile).first, QString());
    EXPECT_EQ(FQuitCalls, 1);
    EXPECT_EQ(ReadFile(FOwnPath), ReadFile(kProbe));
    EXPECT_FALSE(QFileInfo::exists(newFile));
    for (int i = 0; i < 500 && !QFileInfo::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(QString::fromLocal8Bit(ReadFile(marker)).trimmed(), FOwnPath);
}
