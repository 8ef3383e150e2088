#include "tests/support/DuxSettingsFile.h"
#include "tests/support/FakeTdsServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

// The built program on a real X server (Xvfb) with a window manager (openbox), driven by real
// input (xdotool): what a window manager and the X event queue do to a close asked for while the
// program waits is not what offscreen test input does.

namespace {

constexpr int kBoundMs = 10000;  // a safety bound, never a speed requirement

class CloseUnderXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "openbox", "xdotool"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
        }
        ASSERT_TRUE(StartDisplay());
        StartProgram(QStringLiteral("openbox"), {});
        // Lets the window manager take the screen before the first window maps.
        QThread::msleep(300);
    }

    void TearDown() override
    {
        for (auto it = FProcesses.rbegin(); it != FProcesses.rend(); ++it) {
            if ((*it)->state() != QProcess::NotRunning) {
                (*it)->kill();
                (*it)->waitForFinished(kBoundMs);
            }
        }
    }

    // A display number of its own: Xvfb picks a free one and writes it out.
    bool StartDisplay()
    {
        QProcess &xvfb = StartProgram(QStringLiteral("Xvfb"),
                                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                       QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp")});
        QByteArray number;
        const QDeadlineTimer bound(kBoundMs);
        while (!number.contains('\n') && !bound.hasExpired() && xvfb.state() != QProcess::NotRunning) {
            xvfb.waitForReadyRead(100);
            number += xvfb.readAllStandardOutput();
        }
        FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return number.contains('\n');
    }

    QProcess &StartProgram(const QString &AProgram, const QStringList &AArgs,
                           const std::function<void(QProcessEnvironment &)> &AEnv = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        env.remove(QStringLiteral("XAUTHORITY"));
        if (AEnv)
            AEnv(env);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(AProgram == QLatin1String("Xvfb") ? QProcess::SeparateChannels
                                                                         : QProcess::ForwardedErrorChannel);
        process->start(AProgram, AArgs);
        EXPECT_TRUE(process->waitForStarted(kBoundMs)) << AProgram.toStdString();
        FProcesses.push_back(std::move(process));
        return *FProcesses.back();
    }

    QString XDoTool(const QStringList &AArgs)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), AArgs);
        tool.waitForFinished(kBoundMs);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // The visible window with this title, or empty.
    QString WindowNamed(const QString &ATitle)
    {
        const QString found = XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^") + ATitle + QStringLiteral("$")});
        return found.section(QLatin1Char('\n'), 0, 0);
    }

    QString AwaitWindow(const QString &ATitle)
    {
        const QDeadlineTimer bound(kBoundMs);
        QString window;
        while ((window = WindowNamed(ATitle)).isEmpty() && !bound.hasExpired())
            QThread::msleep(50);
        return window;
    }

    // Alt+F4 to the window, through the window manager, as the user closes it.
    void CloseByWindowManager(const QString &AWindow)
    {
        XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), AWindow});
        XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    }

    QString FDisplay;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};

// The first connect waits for a server that never answers (half a minute). Alt+F4 is answered at
// once by the question, which takes its letters: N and the tool waits on, its window still
// there; then J and the tool ends at once.
TEST_F(CloseUnderXTest, CloseDuringTheFirstConnectIsAskedAtOnceAndYesEndsTheTool)
{
    vimo::FakeTdsServer server;
    server.staySilent();
    vimo::DuxSettingsFile settings;
    settings.write(QStringLiteral("[Database]\nServer=%1\nCommonDatabase=Labs\nFilesDatabase=Files\n"
                                  "AdminUser_Name=boss\nAdminPassword=pw\nLoginTimeout=30\n"
                                  "ODBCAdvanced=Encryption=off\n")
                       .arg(server.serverParam())
                       .toUtf8());
    QTemporaryDir runtime;
    QProcess &tool = StartProgram(QStringLiteral(VIMO_EXE_PATH), {}, [&](QProcessEnvironment &AEnv) {
        AEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        AEnv.insert(QStringLiteral("VIMO_ODBC_DRIVER"), QStringLiteral("FreeTDS"));
        AEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    });

    const QString main = AwaitWindow(QStringLiteral("VimoDUX Verktyg"));
    ASSERT_FALSE(main.isEmpty()) << "the main window never showed";
    CloseByWindowManager(main);
    ASSERT_FALSE(AwaitWindow(QStringLiteral("Avsluta")).isEmpty()) << "the close was not answered";
    XDoTool({QStringLiteral("key"), QStringLiteral("n")});
    const QDeadlineTimer gone(kBoundMs);
    while (!WindowNamed(QStringLiteral("Avsluta")).isEmpty() && !gone.hasExpired())
        QThread::msleep(50);
    EXPECT_TRUE(WindowNamed(QStringLiteral("Avsluta")).isEmpty()) << "N did not answer the question";
    EXPECT_FALSE(WindowNamed(QStringLiteral("VimoDUX Verktyg")).isEmpty());
    EXPECT_EQ(tool.state(), QProcess::Running);

    CloseByWindowManager(main);
    ASSERT_FALSE(AwaitWindow(QStringLiteral("Avsluta")).isEmpty()) << "the second close was not answered";
    XDoTool({QStringLiteral("key"), QStringLiteral("j")});
    EXPECT_TRUE(tool.waitForFinished(kBoundMs)) << "J did not end the tool";
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
}

}  // namespace
