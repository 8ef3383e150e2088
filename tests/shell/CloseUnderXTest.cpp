#include "database/MsSqlDbSettingsDUX.h"
#include "platform/ui/TaskDialog.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/FakeTdsServer.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The built program on a real X server (Xvfb) with a window manager (openbox), driven by real
// input (xdotool): what a window manager and the X event queue do to a close asked for while the
// program waits is not what offscreen test input does.

namespace {

constexpr int kBoundMs = vimo::XSession::kBoundMs;

class CloseUnderXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        FX = std::make_unique<vimo::XSession>();
        ASSERT_TRUE(FX->isUp());
    }

    QString XDoTool(const QStringList &AArgs) { return FX->xdotool(AArgs); }

    // The visible window with this title, or empty.
    QString WindowNamed(const QString &ATitle)
    {
        const QString found = XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^") + ATitle + QStringLiteral("$")});
        return found.section(QLatin1Char('\n'), 0, 0);
    }

    // One step of a wait: over at once when the tool ends. True if it has ended.
    bool ToolEnded() { return !FTool || FTool->state() == QProcess::NotRunning || FTool->waitForFinished(50); }

    // Whether the tool runs now: its end is looked for, not taken from what was last seen.
    bool ToolRuns() { return FTool && FTool->state() != QProcess::NotRunning && !FTool->waitForFinished(0); }

    // Why a wait came to nothing, when the tool has ended.
    std::string EndOfTool() const
    {
        if (!FTool || FTool->state() != QProcess::NotRunning)
            return {};
        return " (the tool ended, exit code " + std::to_string(FTool->exitCode()) + ")";
    }

    QString AwaitWindow(const QString &ATitle, int ABoundMs = kBoundMs)
    {
        const QDeadlineTimer bound(ABoundMs);
        QString window = WindowNamed(ATitle);
        while (window.isEmpty() && !bound.hasExpired() && !ToolEnded())
            window = WindowNamed(ATitle);
        return window;
    }

    // Alt+F4 to the window, through the window manager, as the user closes it.
    void CloseByWindowManager(const QString &AWindow)
    {
        XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), AWindow});
        XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    }

    QString AwaitWindowGone(const QString &ATitle)
    {
        const QDeadlineTimer bound(kBoundMs);
        QString window = WindowNamed(ATitle);
        while (!window.isEmpty() && !bound.hasExpired() && !ToolEnded())
            window = WindowNamed(ATitle);
        return window;
    }

    // The start-up is over and the main window takes input, as the user sees it: the splash is
    // gone, and the window shows no busy cursor. What is typed before that is ignored. The splash
    // goes inside the start-up's busy span, after its busy cursor was set: the cursor seen once
    // the splash is gone is that span's or the one after it.
    bool AwaitTakesInput(const QString &AMain)
    {
        return AwaitWindowGone(QStringLiteral("Vimo Verktyg")).isEmpty() && FX->awaitIdleCursor(AMain, FTool);
    }

    // The server the settings file names, once the tool has stored one there.
    QString AwaitStoredServer()
    {
        const QDeadlineTimer bound(kBoundMs);
        const auto stored = [] { return TMsSqlDbSettingsDUX(QStringLiteral("Dux")).GetServerName(); };
        QString server = stored();
        while (server.isEmpty() && !bound.hasExpired() && !ToolEnded())
            server = stored();
        return server;
    }

    // The tool on this display, its settings naming AServer ("" for none) and the server's
    // login waiting ALoginTimeout seconds at most.
    QProcess &StartTool(const QString &AServer, int ALoginTimeout)
    {
        FSettings.write(QStringLiteral("[Database]\nServer=%1\nCommonDatabase=Labs\nFilesDatabase=Files\n"
                                       "AdminUser_Name=boss\nAdminPassword=pw\nLoginTimeout=%2\n"
                                       "ODBCAdvanced=Encryption=off\n")
                            .arg(AServer)
                            .arg(ALoginTimeout)
                            .toUtf8());
        FTool = &FX->start(QStringLiteral(VIMO_EXE_PATH), {}, [this](QProcessEnvironment &AEnv) {
            AEnv.insert(QStringLiteral("VIMO_ODBC_DRIVER"), QStringLiteral("FreeTDS"));
            AEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        });
        return *FTool;
    }

    // A real click of the mouse on the question's button: the buttons lie in a row at the
    // bottom right of the question, at the place the tool's style gives them.
    void ClickQuestionButton(const QString &AQuestion, int AResult)
    {
        const QPoint fromCorner = QuestionButtonFromCorner(AResult);
        const QString geometry = XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), AQuestion});
        int width = 0;
        int height = 0;
        for (const QString &line : geometry.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("WIDTH=")))
                width = line.mid(6).toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                height = line.mid(7).toInt();
        }
        ASSERT_GT(width, fromCorner.x());
        ASSERT_GT(height, fromCorner.y());
        XDoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), AQuestion, QString::number(width - fromCorner.x()),
                 QString::number(height - fromCorner.y())});
        XDoTool({QStringLiteral("click"), QStringLiteral("1")});
    }

    // The centre of the question's button AResult, from the question's bottom-right corner, as
    // the tool lays it out (the Fusion style).
    static QPoint QuestionButtonFromCorner(int AResult)
    {
        vimo::TaskDialogDesc desc;
        desc.title = QStringLiteral("Avsluta");
        desc.instruction = QStringLiteral("Verktyget väntar på svar från servern");
        desc.content = QStringLiteral("Vill du avsluta ändå?");
        desc.icon = vimo::TaskDialogIcon::Warning;
        desc.commonButtons = vimo::TaskDialogButton::Yes | vimo::TaskDialogButton::No;
        desc.defaultButton = vimo::TaskDialogResult::No;
        vimo::TaskDialog question(desc);
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        question.setStyle(fusion.get());
        for (QWidget *child : question.findChildren<QWidget *>())
            child->setStyle(fusion.get());
        question.adjustSize();
        question.show();
        QAbstractButton *button = question.button(AResult);
        const QPoint centre = button->mapTo(&question, button->rect().center());
        return QPoint(question.width() - centre.x(), question.height() - centre.y());
    }

    vimo::DuxSettingsFile FSettings;
    QTemporaryDir FRuntime;
    QProcess *FTool = nullptr;  // started by FX, ends with it
    // Last, so that what it started has ended before the settings and folders go.
    std::unique_ptr<vimo::XSession> FX;
};

}  // namespace

// The first connect waits for a server that never answers (half a minute). Alt+F4 is answered at
// once by the question, which takes its letters: N and the tool waits on, its window still
// there; then J and the tool ends at once.
TEST_F(CloseUnderXTest, CloseDuringTheFirstConnectIsAskedAtOnceAndYesEndsTheTool)
{
    vimo::FakeTdsServer server;
    server.staySilent();
    QProcess &tool = StartTool(server.serverParam(), 30);

    const QString main = AwaitWindow(QStringLiteral("VimoDUX Verktyg"));
    ASSERT_FALSE(main.isEmpty()) << "the main window never showed";
    CloseByWindowManager(main);
    ASSERT_FALSE(AwaitWindow(QStringLiteral("Avsluta")).isEmpty()) << "the close was not answered";
    XDoTool({QStringLiteral("key"), QStringLiteral("n")});
    EXPECT_TRUE(AwaitWindowGone(QStringLiteral("Avsluta")).isEmpty()) << "N did not answer the question";
    EXPECT_FALSE(WindowNamed(QStringLiteral("VimoDUX Verktyg")).isEmpty());
    EXPECT_TRUE(ToolRuns());

    CloseByWindowManager(main);
    ASSERT_FALSE(AwaitWindow(QStringLiteral("Avsluta")).isEmpty()) << "the second close was not answered";
    XDoTool({QStringLiteral("key"), QStringLiteral("j")});
    EXPECT_TRUE(tool.waitForFinished(kBoundMs)) << "J did not end the tool";
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
}

// Settings without a server open the window on "Anslutning till databaser" with the server field
// in focus. Once the start-up is over, the user types a server that never answers and closes the
// window: Ja to saving first. The save stores the server as typed and connects to it; a second
// Alt+F4 meanwhile is answered by the question while the window stays on the screen; after Nej
// the save shows its failed connect, and once that is read the tool ends.
TEST_F(CloseUnderXTest, ACloseDuringTheSaveThatYesOnClosingStartedIsAskedAndTheWindowStays)
{
    // The login waits as long as the server stays silent; the test ends that by stopping the
    // server once the question is answered, so a machine under load never sees the login give
    // up before the close it is to be asked about.
    std::optional<vimo::FakeTdsServer> silent(std::in_place);
    silent->staySilent();
    QProcess &tool = StartTool(QString(), 60);
    const QString main = AwaitWindow(QStringLiteral("VimoDUX Verktyg"));
    ASSERT_FALSE(main.isEmpty()) << "the main window never showed";
    ASSERT_TRUE(AwaitTakesInput(main)) << "the start-up never ended" << EndOfTool();
    XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), silent->serverParam()});
    CloseByWindowManager(main);
    ASSERT_FALSE(AwaitWindow(QStringLiteral("Bekräfta")).isEmpty())
        << "no question about the unsaved server" << EndOfTool();
    XDoTool({QStringLiteral("key"), QStringLiteral("j")});
    ASSERT_TRUE(AwaitWindowGone(QStringLiteral("Bekräfta")).isEmpty());
    ASSERT_EQ(AwaitStoredServer().toStdString(), silent->serverParam().toStdString())
        << "the save stored another server than was typed";

    CloseByWindowManager(main);
    EXPECT_FALSE(AwaitWindow(QStringLiteral("Avsluta")).isEmpty())
        << "the close during the save was not answered" << EndOfTool();
    EXPECT_FALSE(WindowNamed(QStringLiteral("VimoDUX Verktyg")).isEmpty()) << "the window left the screen";
    XDoTool({QStringLiteral("key"), QStringLiteral("n")});
    EXPECT_TRUE(AwaitWindowGone(QStringLiteral("Avsluta")).isEmpty()) << "N did not answer the question";
    EXPECT_FALSE(WindowNamed(QStringLiteral("VimoDUX Verktyg")).isEmpty()) << "the window left the screen";
    EXPECT_TRUE(ToolRuns());

    // The server goes away and the login fails; the failure is the save's result.
    silent.reset();
    const QString failure = AwaitWindow(QStringLiteral("Misslyckad anslutning"), 3 * kBoundMs);
    ASSERT_FALSE(failure.isEmpty()) << "the save did not show its failed connect" << EndOfTool();
    XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), failure});
    XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(tool.waitForFinished(kBoundMs)) << "Ja to saving did not close the tool after the save";
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
}

// During the start-up connect the splash lies above every window. A close brings the question,
// which the splash must not cover: it steps aside, and the question answers the mouse. A click
// on Nej keeps the tool, the splash comes back; a click on Ja ends the tool.
TEST_F(CloseUnderXTest, TheQuestionDuringTheFirstConnectIsNotCoveredAndAnswersTheMouse)
{
    vimo::FakeTdsServer server;
    server.staySilent();
    QProcess &tool = StartTool(server.serverParam(), 30);
    const QString main = AwaitWindow(QStringLiteral("VimoDUX Verktyg"));
    ASSERT_FALSE(main.isEmpty()) << "the main window never showed";
    ASSERT_FALSE(WindowNamed(QStringLiteral("Vimo Verktyg")).isEmpty()) << "no splash during the first connect";

    CloseByWindowManager(main);
    QString question = AwaitWindow(QStringLiteral("Avsluta"));
    ASSERT_FALSE(question.isEmpty()) << "the close was not answered";
    EXPECT_TRUE(AwaitWindowGone(QStringLiteral("Vimo Verktyg")).isEmpty()) << "the splash covers the question";
    ClickQuestionButton(question, vimo::TaskDialogResult::No);
    EXPECT_TRUE(AwaitWindowGone(QStringLiteral("Avsluta")).isEmpty()) << "a click on Nej did not answer";
    EXPECT_TRUE(ToolRuns());
    EXPECT_FALSE(AwaitWindow(QStringLiteral("Vimo Verktyg")).isEmpty()) << "the splash did not come back";

    CloseByWindowManager(main);
    question = AwaitWindow(QStringLiteral("Avsluta"));
    ASSERT_FALSE(question.isEmpty()) << "the second close was not answered";
    ClickQuestionButton(question, vimo::TaskDialogResult::Yes);
    EXPECT_TRUE(tool.waitForFinished(kBoundMs)) << "a click on Ja did not end the tool";
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
}
