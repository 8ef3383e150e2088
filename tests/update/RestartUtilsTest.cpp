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

    // The instruction and message of the error AStep raises; empty when it raises none.
    static std::pair<QString, QString> Raised(const std::function<void()> &AStep)
    {
        try {
            AStep();
        } catch (const EVimoInfo &AError) {
            return {AError.Instr(), AError.Message()};
        }
        return {};
    }
    static std::pair<QString, QString> Restart(const QString &ANewFile)
    {
        return Raised([&] { TRestartUtils::DoRestart(ANewFile); });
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

// The restart in two steps, for a caller that tells the user in between: the preparation makes
// every check and writes the restart program, but starts nothing and leaves the tool running;
// only the start starts it and ends the tool. Each step raises its own failure.
TEST_F(RestartUtils, ThePreparationStartsNothingAndOnlyTheStartEndsTheTool)
{
    const QString restartExe = TRestartUtils::GetRestartExePath();
    const struct {
        const char *what;
        QString source;            // the new file's content
        bool restartExeBlocked;    // a folder stands where the restart program is written
        QString startError;
        QString preparationError;  // part of the preparation's message; empty: it succeeds
        QString startMessage;      // the start's message; empty: it succeeds
    } cases[] = {
        {"both steps succeed", kProbe, false, {}, {}, {}},
        {"a new file this machine cannot run", QStringLiteral(VIMO_TEST_DATA_DIR "/pe/full64.exe"),
         false, {}, QStringLiteral("inte bytts ut"), {}},
        {"the restart program cannot be written", kProbe, true, {},
         QStringLiteral("\rRestarter: ") + restartExe, {}},
        {"the system refuses the start", kProbe, false, QStringLiteral("Åtkomst nekad"), {},
         QStringLiteral("Åtkomst nekad\rRestarter: ") + restartExe},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(restartExe);
        if (c.restartExeBlocked)
            WriteFile(restartExe + QStringLiteral("/in the way"), "a folder");
        FStartError = c.startError;
        FStartedProgram.clear();
        FQuitCalls = 0;
        const QString newFile = NewFileFrom(c.source);

        const auto preparation = Raised([&] { TRestartUtils::PrepareRestart(newFile); });
        EXPECT_TRUE(FStartedProgram.isEmpty());
        EXPECT_EQ(FQuitCalls, 0);
        if (!c.preparationError.isEmpty()) {
            EXPECT_EQ(preparation.first, QStringLiteral("Omstart misslyckades"));
            EXPECT_TRUE(preparation.second.contains(c.preparationError))
                << preparation.second.toStdString();
            EXPECT_TRUE(QFileInfo::exists(newFile));
            QDir(restartExe).removeRecursively();
            continue;
        }
        EXPECT_EQ(preparation.first, QString());
        EXPECT_EQ(vimo::checkExecutable(restartExe), vimo::ExecutableCheck::Runnable);

        const auto start = Raised([&] { TRestartUtils::StartRestart(newFile); });
        EXPECT_EQ(start.first, c.startMessage.isEmpty() ? QString() : QStringLiteral("Omstart misslyckades"));
        EXPECT_EQ(start.second, c.startMessage);
        EXPECT_EQ(FStartedProgram, restartExe);
        EXPECT_EQ(FStartedArgs, (QStringList{QStringLiteral("4242"), newFile, FOwnPath,
                                             QStringLiteral("1")}));
        EXPECT_EQ(FQuitCalls, c.startMessage.isEmpty() ? 1 : 0);
        EXPECT_TRUE(QFileInfo::exists(newFile));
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
