// "Uppdatera version" from the click to the last lab, on the real main window and the real
// services behind it: the admin database module, server utilities, lab register, customer
// numbers, cloud update, script packages, script runner and upgrade engine. SQL Server is the
// scripted session; the download server is the loopback fixture; the files database is SQLite
// through ODBC; the message server is ActiveMQ.

#include "shell/VerktygMainForm.h"

#include "tests/shell/MainFormTestSupport.h"
#include "tests/shell/VersionUpdateTestSupport.h"
#include "tests/support/ChildProcessCase.h"

#include "foundation/VimoDlgs.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/BusyWait.h"
#include "platform/tasks/Synchronize.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

namespace {

using vimo::FakeMsSqlSession;
using vimo::TaskDialogResult::CustomResultBase;

const QString SNorr = QStringLiteral("DuxNorr");
const QString SMitt = QStringLiteral("DuxMitt");
const QString SSyd = QStringLiteral("DuxSyd");
const QString STwoSteps = QStringLiteral("Databasuppdatering klar - 2 uppdateringar gjorda");

// The lines the cloud update writes for a first download of the served version.
QStringList FirstDownloadLines()
{
    return {QStringLiteral("Letar uppdateringar"), QStringLiteral(" - hämtar VimoDUX program"),
            QStringLiteral(" - hämtar Skapa procedurer"), QStringLiteral(" - hämtar Ta bort procedurer"),
            QStringLiteral(" - hämtar Uppdateringssteg"), QStringLiteral("Hämtning klar - 4 paket uppdaterades")};
}

// What the engine writes for one lab before its report.
QStringList LabLines(const QString &AName, const QList<int> &ASteps)
{
    QStringList lines{QString(), QStringLiteral("Uppdaterar lab: ") + AName,
                      QStringLiteral("Startar databas-uppdateringen")};
    for (int step : ASteps)
        lines << QStringLiteral("Uppdatering nr %1").arg(step);
    lines << QStringLiteral("Återställer databasen");
    return lines;
}

class VersionUpdateTest : public ::testing::Test, public VersionUpdateRig {
protected:
    void SetUp() override { SetUpRig(); }
    void TearDown() override { TearDownRig(); }
    // One lab that is upgraded without error; the run's final reconnection fails. The user
    // confirms the update.
    void FailTheFinalReconnection()
    {
        AddLab(QStringLiteral("Norr"), SNorr, 4711);
        FailReconnectAfter(SNorr);
        Dialogs->answer(mrYes);
    }
};

// Three labs; the second one's last step fails on the server. The first is upgraded, the
// second reports its failure with its own count, the third is never touched, every database
// is back in multi-user mode and the main connection is opened afresh.
TEST_F(VersionUpdateTest, ThreeLabsWhereTheSecondStepFails)
{
    AddLab(QStringLiteral("Norr"), SNorr, 4711);
    AddLab(QStringLiteral("Mitt"), SMitt, 4712, {}, {{102, QStringLiteral("Invalid column name 'Färg'.")}});
    AddLab(QStringLiteral("Syd"), SSyd, 4713);
    Dialogs->answer(mrYes);

    RunCommand();

    const QStringList expected = FirstDownloadLines() + LabLines(QStringLiteral("Norr"), {101, 102}) +
                                 QStringList{QStringLiteral("Databasuppdatering klar - 2 uppdateringar gjorda")} +
                                 LabLines(QStringLiteral("Mitt"), {101, 102}) +
                                 QStringList{QStringLiteral("Databasuppdatering klar - 1 uppdateringar gjorda"),
                                             QStringLiteral("Det har blivit fel i databasuppdateringen - klicka här för att "
                                                            "se mer information")};
    EXPECT_EQ(Lines(Log()), Lines(expected));
    EXPECT_EQ(Form->DbuResultImageKind(), 3);
    SavePicture(QStringLiteral("VersionUpdate-second-lab-failed"));
    EXPECT_FALSE(Form->IsUpdating());
    Form->UpdateActions();
    EXPECT_TRUE(Form->UpdateVersionAction->isEnabled());
    EXPECT_TRUE(Form->CloseAction->isEnabled());
    EXPECT_TRUE(Form->DbuActivityIndicator->isHidden());

    EXPECT_EQ(Applied(SNorr), (QList<int>{101, 102}));
    EXPECT_EQ(Applied(SMitt), (QList<int>{101})) << "the failing step is rolled back";
    EXPECT_EQ(Applied(SSyd), QList<int>{});
    EXPECT_EQ(StatementsIn(SSyd), 0) << "the third lab is not touched";
    for (const QString &db : {SNorr, SMitt, SSyd})
        EXPECT_FALSE(Session().isSingleUser(db)) << db.toStdString();
    // The run ends by opening the main connection afresh on the common database.
    const QStringList journal = Session().journal();
    const qsizetype lastLabStatement = journal.lastIndexOf(QStringLiteral("USE [master] \rSET DEADLOCK_PRIORITY HIGH "
                                                                         "\rALTER DATABASE [DuxMitt] SET MULTI_USER "
                                                                         "\rSET DEADLOCK_PRIORITY NORMAL;\rUSE [DuxMitt]"));
    ASSERT_GE(lastLabStatement, 0);
    EXPECT_EQ(journal.indexOf(QStringLiteral("DISCONNECT"), lastLabStatement) + 1,
              journal.indexOf(QStringLiteral("CONNECT"), lastLabStatement));
    EXPECT_EQ(Session().database(), QStringLiteral("VimoDUXLabs"));
    EXPECT_TRUE(Form->ConnectionInfoLabel->text().contains(QStringLiteral("VimoDUXLabs")));

    // The version is in the files database: the program file and the three script cabinets.
    EXPECT_EQ(FilesInDb(), (QList<int>{1, 10, 11, 12}));
    ExpectReport(4711, true);

    // A click on the failure picture shows the failing lab's error under its name.
    Dialogs->answer(mrOk);
    ClickResultPicture();
    ASSERT_EQ(Dialogs->shown().size(), 2);
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("Fel i databasuppdatering"));
    EXPECT_TRUE(Dialogs->last().content.startsWith(QStringLiteral("Mitt:\rFel i uppdatering nr 102")))
        << Dialogs->last().content.toStdString();
    EXPECT_TRUE(Dialogs->last().content.contains(QStringLiteral("Invalid column name 'Färg'.")));
}

// Labs whose upgrade returns normally but leaves an error text (here: the re-creation of the
// views fails) do not end the run as a success. The run goes on, and the picture's text holds
// every such lab's error under its own name.
TEST_F(VersionUpdateTest, ErrorTextsOfLabsThatReturnedNormallyAreAllKept)
{
    AddLab(QStringLiteral("Norr"), SNorr, 4711, {}, {}, QStringLiteral("Invalid object name 'Tand'."));
    AddLab(QStringLiteral("Mitt"), SMitt, 4712, {101, 102});
    AddLab(QStringLiteral("Syd"), SSyd, 4713, {101}, {}, QStringLiteral("Cannot create view 'vFärg'."));
    Dialogs->answer(mrYes);

    RunCommand();

    const QString failed =
        QStringLiteral("Det har blivit fel i databasuppdateringen - klicka här för att se mer information");
    const QStringList expected =
        FirstDownloadLines() + LabLines(QStringLiteral("Norr"), {101, 102}) +
        QStringList{QStringLiteral("Databasuppdatering klar - 2 uppdateringar gjorda"), failed} +
        LabLines(QStringLiteral("Mitt"), {}) + QStringList{QStringLiteral("Inga uppdateringar körda")} +
        LabLines(QStringLiteral("Syd"), {102}) +
        QStringList{QStringLiteral("Databasuppdatering klar - 1 uppdateringar gjorda"), failed};
    EXPECT_EQ(Lines(Log()), Lines(expected));
    EXPECT_EQ(Form->DbuResultImageKind(), 3) << "a lab with errors is no success";
    EXPECT_EQ(Applied(SSyd), (QList<int>{101, 102})) << "the run went on after the first lab";

    Dialogs->answer(mrOk);
    ClickResultPicture();
    const QString text = Dialogs->last().content;
    const qsizetype norr = text.indexOf(QStringLiteral("Norr:\rFel i återställning av procedurer, triggrar och vyer"));
    const qsizetype syd = text.indexOf(QStringLiteral("Syd:\rFel i återställning av procedurer, triggrar och vyer"));
    EXPECT_EQ(norr, 0) << text.toStdString();
    EXPECT_GT(syd, norr) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Invalid object name 'Tand'.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Cannot create view 'vFärg'.")));
    EXPECT_FALSE(text.contains(QStringLiteral("Mitt")));
}

// A lab whose database cannot be switched to stops the run; the server's reason is what the
// picture shows, not an earlier lab's text.
TEST_F(VersionUpdateTest, ALabWhoseDatabaseIsGoneStopsTheRunWithTheServersReason)
{
    AddLab(QStringLiteral("Norr"), SNorr, 4711, {}, {}, QStringLiteral("Invalid object name 'Tand'."));
    AddLab(QStringLiteral("Mitt"), SMitt, 4712);
    AddLab(QStringLiteral("Syd"), SSyd, 4713);
    Session().setDatabases({QStringLiteral("master"), QStringLiteral("VimoDUXLabs"), SNorr, SSyd});
    Dialogs->answer(mrYes);

    RunCommand();

    const QString failed =
        QStringLiteral("Det har blivit fel i databasuppdateringen - klicka här för att se mer information");
    const QStringList expected = LabLines(QStringLiteral("Norr"), {101, 102}) +
                                 QStringList{STwoSteps, failed, QString(), QStringLiteral("Uppdaterar lab: Mitt"),
                                             QStringLiteral("Inga uppdateringar körda"), failed};
    EXPECT_EQ(Lines(Log().mid(FirstDownloadLines().size())), Lines(expected));
    EXPECT_EQ(Form->DbuResultImageKind(), 3);
    EXPECT_FALSE(Form->IsUpdating());
    EXPECT_EQ(StatementsIn(SSyd), 0);
    EXPECT_EQ(Session().database(), QStringLiteral("VimoDUXLabs"));

    // The picture's click is a command of the window: none starts while another one runs, also
    // when the click slips through while a dialog of that command is up.
    {
        const vimo::BusySpan command;
        const vimo::BusySpan::Pause dialog;
        const qsizetype shown = Dialogs->shown().size();
        ClickResultPicture();
        EXPECT_EQ(Dialogs->shown().size(), shown) << "the picture showed its texts while the window was busy";
    }
    Dialogs->answer(mrOk);
    ClickResultPicture();
    const QString text = Dialogs->last().content;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Norr:\rFel i återställning"))) << text.toStdString();
    const qsizetype mitt = text.indexOf(QStringLiteral("\r\rMitt:\r"));
    ASSERT_GT(mitt, 0) << text.toStdString();
    EXPECT_TRUE(text.mid(mitt).contains(SMitt)) << "the server's words about the missing database";
    EXPECT_FALSE(text.mid(mitt).contains(QStringLiteral("Tand"))) << "not the first lab's text again";
}

// A lab left in single-user mode by an upgrade that was ended without a word (a kill, a power
// cut), whose one place another program has taken since: SQL Server refuses the run with its
// error 924, where the main connection switches to the lab's database or where the engine
// switches it to single-user mode. The run stops at that lab as at any failing lab; the log says
// in the tool's words which lab it is, why it can be so and what to do, with the server's own
// words beside them, and so does the picture's text.
struct HeldLabCase {
    const char *Name;
    const char *RefusedSql;
    QStringList EngineLines;  // what the engine writes for the lab before the refusal's report
};

void PrintTo(const HeldLabCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class HeldLabTest : public VersionUpdateTest, public ::testing::WithParamInterface<HeldLabCase> {};

INSTANTIATE_TEST_SUITE_P(
    Switches, HeldLabTest,
    ::testing::Values(HeldLabCase{"ToTheLabsDatabase", "USE [DuxMitt];", {}},
                      HeldLabCase{"ToSingleUser", "ALTER DATABASE [DuxMitt] SET SINGLE_USER WITH ROLLBACK IMMEDIATE",
                                  {QStringLiteral("Återställer databasen")}}),
    [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST_P(HeldLabTest, TheLogNamesTheLabInSingleUserModeAndSaysWhatToDo)
{
    const QString refusal = QStringLiteral("Database 'DuxMitt' is already open and can only have one user at a time.");
    AddLab(QStringLiteral("Norr"), SNorr, 4711);
    AddLab(QStringLiteral("Mitt"), SMitt, 4712);
    AddLab(QStringLiteral("Syd"), SSyd, 4713);
    Session().allow(QString::fromUtf8(GetParam().RefusedSql)).fails(FakeMsSqlSession::sqlError(924, refusal, QStringLiteral("42000")));
    Dialogs->answer(mrYes);

    RunCommand();

    const QStringList explanation{
        QStringLiteral("Lab Mitt: databasen DuxMitt är i enanvändarläge och någon annan använder den."),
        QStringLiteral("En tidigare uppdatering som avbröts kan ha lämnat den så."),
        QStringLiteral("Stäng programmen som använder labbets databas och kör sedan uppdateringen igen!")};
    const QStringList expected =
        LabLines(QStringLiteral("Norr"), {101, 102}) + QStringList{STwoSteps, QString(), QStringLiteral("Uppdaterar lab: Mitt")} +
        GetParam().EngineLines + QStringList{QStringLiteral("Inga uppdateringar körda")} + explanation +
        QStringList{QStringLiteral("Serverns meddelande: ") + refusal,
                    QStringLiteral("Det har blivit fel i databasuppdateringen - klicka här för att se mer information")};
    EXPECT_EQ(Lines(Log().mid(FirstDownloadLines().size())), Lines(expected));
    // The run stops there as at any failing lab.
    EXPECT_EQ(Form->DbuResultImageKind(), 3);
    EXPECT_FALSE(Form->IsUpdating());
    EXPECT_EQ(StatementsIn(SSyd), 0);
    EXPECT_EQ(Applied(SMitt), QList<int>{});
    EXPECT_EQ(Session().database(), QStringLiteral("VimoDUXLabs"));

    Dialogs->answer(mrOk);
    ClickResultPicture();
    const QString text = Dialogs->last().content;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Mitt:\r") + explanation.join(QLatin1Char('\r')) + QLatin1Char('\r')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(refusal)) << text.toStdString();
}

// Another failure of the same switches is no refusal of a held lab: no such advice.
TEST_F(VersionUpdateTest, OtherRefusedSwitchesGiveNoAdviceAboutSingleUserMode)
{
    AddLab(QStringLiteral("Mitt"), SMitt, 4712);
    Session().allow(QStringLiteral("ALTER DATABASE [DuxMitt] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"))
        .fails(FakeMsSqlSession::sqlError(5061, QStringLiteral("ALTER DATABASE failed because a lock could not be placed on database 'DuxMitt'.")));
    Dialogs->answer(mrYes);

    RunCommand();

    EXPECT_EQ(Log().last(), QStringLiteral("Det har blivit fel i databasuppdateringen - klicka här för att se mer information"));
    EXPECT_FALSE(Log().join(QLatin1Char('\n')).contains(QStringLiteral("enanvändarläge")));
}

// The run's final reconnection fails: that counts as a failure of the run, which is reported
// (under no lab) and followed by one more reconnection.
TEST_F(VersionUpdateTest, FailedFinalReconnectionIsReportedAndTriedOnceMore)
{
    FailTheFinalReconnection();

    RunCommand();

    const QStringList expected =
        FirstDownloadLines() + LabLines(QStringLiteral("Norr"), {101, 102}) +
        QStringList{STwoSteps, QStringLiteral("Inga uppdateringar körda"),
                    QStringLiteral("Det har blivit fel i databasuppdateringen - klicka här för att se mer information")};
    EXPECT_EQ(Lines(Log()), Lines(expected));
    EXPECT_EQ(Form->DbuResultImageKind(), 3);
    EXPECT_FALSE(Form->IsUpdating());
    EXPECT_TRUE(Errors->Messages.isEmpty());
    EXPECT_TRUE(Session().isConnected()) << "the second reconnection works";
    EXPECT_EQ(Session().database(), QStringLiteral("VimoDUXLabs"));

    Dialogs->answer(mrOk);
    ClickResultPicture();
    EXPECT_FALSE(Dialogs->last().content.isEmpty());
    EXPECT_FALSE(Dialogs->last().content.contains(QStringLiteral("Norr"))) << "the lab itself went well";
}

// Once, on the main thread, at the moment the run's final reconnection has closed the main
// connection (the run has cleared its busy flag, but its failure report has not been handed to
// the window yet): the user closes the window, then AThen runs.
class CloseAtFinalReconnection {
public:
    CloseAtFinalReconnection(VersionUpdateRig &ARig, std::function<void()> AThen)
    {
        FId = vimo::MessageManager::defaultManager().subscribe<vimo::IntegerMessage>(
            [&ARig, this, AThen](QObject *, const vimo::IntegerMessage &AMessage) {
                if (Fired || AMessage.Value() != 3 || QThread::currentThread() != qApp->thread() ||
                    !ARig.Form || ARig.Form->IsUpdating() || !ARig.Form->IsDbuRunning())
                    return;
                Fired = true;
                Closed = ARig.Form->close();
                Refusal = ARig.Dialogs->last().instruction;
                AThen();
            });
    }
    ~CloseAtFinalReconnection() { vimo::MessageManager::defaultManager().unsubscribe(FId); }
    CloseAtFinalReconnection(const CloseAtFinalReconnection &) = delete;
    CloseAtFinalReconnection &operator=(const CloseAtFinalReconnection &) = delete;

    bool Fired = false;
    bool Closed = false;
    QString Refusal;  // what the close was answered with

private:
    vimo::MessageManager::SubscriptionId FId = 0;
};

// The user closes the window while the final reconnection fails and its report is still to
// come: the close is refused with a word why, the window stays, busy, until the report has run;
// then it closes.
TEST_F(VersionUpdateTest, ClosingWaitsForTheFailureReportOfTheFinalReconnection)
{
    FailTheFinalReconnection();
    bool updateEnabled = true;
    CloseAtFinalReconnection hook(*this, [&] {
        Form->UpdateActions();
        updateEnabled = Form->UpdateVersionAction->isEnabled();
    });

    RunCommand();

    ASSERT_TRUE(hook.Fired);
    EXPECT_FALSE(hook.Closed) << "the failure report of the run is still to come";
    EXPECT_EQ(hook.Refusal, QStringLiteral("Databaserna uppdateras"));
    EXPECT_FALSE(updateEnabled) << "no new run while the last one still reports";
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Log().last(),
              QStringLiteral("Det har blivit fel i databasuppdateringen - klicka här för att se mer information"));
    EXPECT_TRUE(Session().isConnected()) << "the report's reconnection works";
    EXPECT_TRUE(Errors->Messages.isEmpty());
    EXPECT_TRUE(Form->close());
}

// The refusal of a close during the run has no loop of its own: the close returns at once with
// the refusal on the screen, the run ends while it is still shown, and the user then closes it.
TEST_F(VersionUpdateTest, TheRefusalDuringTheRunWaitsForNothing)
{
    QSemaphore stepStarted;
    QSemaphore stepMayEnd;
    AddLab(QStringLiteral("Norr"), SNorr, 4711);
    HoldStep(SNorr, 102, stepStarted, stepMayEnd);
    auto refusals = std::make_shared<RealRefusalsPresenter>();
    const vimo::ScopedDialogPresenter scope(refusals);
    refusals->answer(mrYes);
    Form->show();
    Form->UpdateVersionAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepStarted.tryAcquire(); }, 10000)) << "the step never started";

    bool closeReturned = false;
    bool loopOfItsOwn = false;
    QTimer user;  // sees only a refusal with a loop of its own, and answers it
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (vimo::TaskDialog *shown = RealRefusalsPresenter::ShownRefusal(); shown && !closeReturned) {
            loopOfItsOwn = true;
            shown->accept();
        }
    });
    user.start(20);
    EXPECT_FALSE(Form->close());
    closeReturned = true;
    user.stop();
    EXPECT_FALSE(loopOfItsOwn) << "the refusal waited in a loop of its own";
    EXPECT_NE(RealRefusalsPresenter::ShownRefusal(), nullptr);
    stepMayEnd.release();
    WaitForRun();
    EXPECT_EQ(Log().last(), QStringLiteral("Databasuppdatering klar - 2 uppdateringar gjorda"));
    vimo::TaskDialog *refusal = RealRefusalsPresenter::ShownRefusal();
    ASSERT_NE(refusal, nullptr) << "the run ended with the refusal still shown";
    EXPECT_EQ(refusal->desc().instruction, QStringLiteral("Databaserna uppdateras"));
    QTest::keyClick(refusal->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(RealRefusalsPresenter::ShownRefusal(), nullptr);
    EXPECT_EQ(refusals->Refusals, QStringList{QStringLiteral("Databaserna uppdateras")});
    EXPECT_TRUE(Form->close());
}

// The window is closed and released (as the program does after its last window) while the
// failure report of the final reconnection is on its way to it: the report never reaches the
// released window, and the run ends.
TEST_F(VersionUpdateTest, AReleasedWindowIsNotReachedByThePendingFailureReport)
{
    FailTheFinalReconnection();
    bool released = false;
    CloseAtFinalReconnection hook(*this, [&] {
        // Queued now, so it comes before the report that the run's continuation posts next;
        // the reconnection may be waiting for the server, and what comes while it waits runs
        // after the wait.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                vimo::BusyWait::whenNotWaiting([&] {
                    Form.reset();
                    released = true;
                });
            },
            Qt::QueuedConnection);
    });

    Form->UpdateVersionAction->trigger();
    while (!released)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Whatever the run still had to hand over is handled; its threads end.
    while (QThreadPool::globalInstance()->activeThreadCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();

    EXPECT_TRUE(hook.Fired);
    EXPECT_FALSE(hook.Closed) << "the failure report of the run is still to come";
    EXPECT_FALSE(Session().isConnected()) << "a released window opens no connection";
    EXPECT_TRUE(Errors->Messages.isEmpty());
}

// The run has failed and its report's own reconnection fails too: while that error is shown,
// a kill or Ctrl-C ends the tool at once (status 0). Every lab is done and unlocked; the report
// holds up nothing. In a child process, as the tool ends its own process.
TEST_F(VersionUpdateTest, AnEndAskedForWhileTheFailedRunsErrorIsShownEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTemporaryFolder childsTemp;
    EXPECT_EXIT(
        {
            FailTheFinalReconnection();
            // The first reconnection has failed: the report's own fails as well.
            CloseAtFinalReconnection hook(*this, [&] { Session().failNextConnect(FakeMsSqlSession::serverGoneError()); });
            vimo::setApplicationExceptionHandler([&](const std::exception &) {
                CheckChild(!Session().isSingleUser(SNorr), "the lab was left in single-user mode");
                Form->EndOnRequest();
                FinishChild(false, "the end waited for the report of a run that was over");
            });
            Form->UpdateVersionAction->trigger();
            WaitForRun();
            FinishChild(false, "the report's reconnection did not fail");
        },
        ::testing::ExitedWithCode(0), "");
}

// A kill or Ctrl-C at the last moment before a lab's change begins (the main connection is
// switching to its database): the tool ends at once (status 0), and the lab is never locked.
TEST_F(VersionUpdateTest, AnEndAskedForJustBeforeALabBeginsEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTemporaryFolder childsTemp;
    EXPECT_EXIT(
        {
            AddLab(QStringLiteral("Norr"), SNorr, 4711);
            Dialogs->answer(mrYes);
            Session()
                .allowMatching(QRegularExpression(QStringLiteral(R"(USE \[DuxNorr\];)")))
                .does([this](FakeMsSqlSession &, const vimo::DbParams &) {
                    vimo::synchronize([this] { Form->EndOnRequest(); });
                    FinishChild(false, "the end waited for a lab that had not begun");
                    return vimo::DbResult();
                });
            Form->UpdateVersionAction->trigger();
            WaitForRun();
            FinishChild(false, "the run never switched to the lab");
        },
        ::testing::ExitedWithCode(0), "");
}

// While a lab's step works on the server, the window goes on painting: the log has grown line
// by line up to that step, and closing the window is refused until the run has ended.
TEST_F(VersionUpdateTest, WindowStaysResponsiveAndRefusesToCloseWhileTheRunWorks)
{
    QSemaphore stepStarted;
    QSemaphore stepMayEnd;
    AddLab(QStringLiteral("Norr"), SNorr, 4711);
    HoldStep(SNorr, 102, stepStarted, stepMayEnd);
    Dialogs->answer(mrYes);
    Form->show();

    Form->UpdateVersionAction->trigger();
    // The worker is inside step 102 and waits there; the main thread keeps handling events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepStarted.tryAcquire(); }, 10000)) << "the step never started";
    QCoreApplication::processEvents();
    EXPECT_EQ(Lines(Log().mid(FirstDownloadLines().size())), Lines(LabLines(QStringLiteral("Norr"), {101, 102}).mid(0, 5)));
    EXPECT_TRUE(Form->IsUpdating());
    EXPECT_TRUE(Form->IsDbuRunning());
    EXPECT_FALSE(Form->DbuActivityIndicator->isHidden());
    EXPECT_FALSE(Form->CloseAction->isEnabled());
    EXPECT_FALSE(Form->close()) << "the run still uses the main connection";
    EXPECT_EQ(Dialogs->pendingAnswers(), 0) << "the refusal takes no answer";
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("Databaserna uppdateras"));
    EXPECT_TRUE(Dialogs->last().content.endsWith(QStringLiteral("Du kan stänga fönstret när arbetet är klart.")));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->SelectTab(TMainForm::flikDatabas));

    stepMayEnd.release();
    WaitForRun();
    EXPECT_EQ(Log().last(), QStringLiteral("Databasuppdatering klar - 2 uppdateringar gjorda"));
    EXPECT_EQ(Form->DbuResultImageKind(), 2);
    EXPECT_TRUE(Form->close());
}

// ---- the ways the command ends early, and the question about other users ----------------------

struct TEdgeCase {
    const char *name;
    std::function<void(VersionUpdateRig &)> arrange;
    QStringList dialogs;  // instructions of the dialogs shown, in order
    QStringList log;
    int picture;          // result picture kind afterwards
    QStringList errors;   // what reached the application's error handler
    bool labsUpgraded;
};

QStringList RunLines(const QString &ACount)
{
    return LabLines(QStringLiteral("Norr"), {101, 102}) + QStringList{ACount};
}

const QString SConfirm = QStringLiteral("Vill du uppdatera versionen?");
const QString SOthers = QStringLiteral("Vill du köra uppdateringen?");
const QString SReallyGo = QStringLiteral("Vill du verkligen fortsätta?");
const QString SDoAgain = QStringLiteral("Du bör göra om uppdateringen");

std::vector<TEdgeCase> EdgeCases()
{
    return {
        {"declined confirmation",
         [](VersionUpdateRig &r) { r.Dialogs->answer(mrNo); },
         {SConfirm}, {}, 0, {}, false},
        {"message server unreachable",
         [](VersionUpdateRig &r) { r.UseUnreachableMessageServer(); },
         {}, {}, 0, {QStringLiteral("Kunde inte ansluta till VimoKom-servern")}, false},
        {"cancel at the question about other users",
         [](VersionUpdateRig &r) {
             r.ConnectedComputers({{QStringLiteral("KASSA1"), QStringLiteral("anna")}});
             r.Dialogs->answer(mrYes).answer(mrCancel).answer(mrOk);
         },
         {SConfirm, SOthers, SDoAgain}, FirstDownloadLines(), 0, {}, false},
        {"try again, and the others have gone meanwhile",
         [](VersionUpdateRig &r) {
             r.ConnectedComputers({{QStringLiteral("KASSA1"), QStringLiteral("anna")}}, 1);
             r.Dialogs->answer(mrYes).answer(CustomResultBase + 0);
         },
         {SConfirm, SOthers}, FirstDownloadLines() + RunLines(STwoSteps), 2, {}, true},
        {"lock the others out, but not after all, then yes",
         [](VersionUpdateRig &r) {
             r.ConnectedComputers({{QStringLiteral("KASSA1"), QStringLiteral("anna")}}, 99);
             r.Dialogs->answer(mrYes).answer(CustomResultBase + 1).answer(mrNo).answer(CustomResultBase + 1).answer(mrYes);
         },
         {SConfirm, SOthers, SReallyGo, SOthers, SReallyGo}, FirstDownloadLines() + RunLines(STwoSteps), 2, {},
         true},
        {"nothing new on the server",
         [](VersionUpdateRig &r) {
             r.DownloadBeforehand();
             r.Dialogs->answer(mrYes);
         },
         {SConfirm},
         QStringList{QStringLiteral("Letar uppdateringar"), QStringLiteral("Hämtning klar - Ingenting fanns att uppdatera")} +
             RunLines(STwoSteps),
         2, {}, true},
        {"nothing new, and \"Hämta allt\" ticked while its row is hidden",
         [](VersionUpdateRig &r) {
             r.DownloadBeforehand();
             r.Form->ForceFetchCheckBox->setChecked(true);
             r.Dialogs->answer(mrYes);
         },
         {SConfirm},
         QStringList{QStringLiteral("Letar uppdateringar"), QStringLiteral("Hämtning klar - Ingenting fanns att uppdatera")} +
             RunLines(STwoSteps),
         2, {}, true},
        {"nothing new, and \"Hämta allt\" shown and ticked",
         [](VersionUpdateRig &r) {
             r.DownloadBeforehand();
             r.Form->ForceFetchCheckBox->show();
             r.Form->ForceFetchCheckBox->setChecked(true);
             r.Dialogs->answer(mrYes);
         },
         {SConfirm}, FirstDownloadLines() + RunLines(STwoSteps), 2, {}, true},
        {"no lab registered, customer number typed",
         [](VersionUpdateRig &r) {
             r.RemoveLabs();
             r.Form->CustomerNoManuallyCheckBox->setChecked(true);
             r.Dialogs->answerInput(vimo::TaskDialogResult::Ok, QStringLiteral("4711")).answer(mrYes);
         },
         {QStringLiteral("Ange kundnummer"), SConfirm}, FirstDownloadLines(), 2, {}, false},
        {"typed customer number cancelled",
         [](VersionUpdateRig &r) {
             r.Form->CustomerNoManuallyCheckBox->setChecked(true);
             r.Dialogs->answerInput(vimo::TaskDialogResult::Cancel, QString());
         },
         {QStringLiteral("Ange kundnummer")}, {}, 0, {}, false},
        {"the lab list cannot be built",
         [](VersionUpdateRig &r) {
             r.BreakLabInfo(SNorr);
             r.Form->CustomerNoManuallyCheckBox->setChecked(true);
             r.Dialogs->answerInput(vimo::TaskDialogResult::Ok, QStringLiteral("4711")).answer(mrYes);
         },
         {QStringLiteral("Ange kundnummer"), SConfirm}, FirstDownloadLines(), 0,
         {QStringLiteral("Labbet Norr kan inte läsas")}, false},
        {"no lab with a customer number",
         [](VersionUpdateRig &r) { r.RemoveLabs(); },
         {}, {}, 0, {QStringLiteral("Hittar inga kundnummer att kontrollera mot.")}, false},
        {"download fails",
         [](VersionUpdateRig &r) {
             r.Server.setFileFailure(QStringLiteral("create.cab"), DownloadServerFixture::Failure::NotFound);
             r.Dialogs->answer(mrYes);
         },
         {SConfirm},
         {QStringLiteral("Letar uppdateringar"), QStringLiteral(" - hämtar VimoDUX program"),
          QStringLiteral(" - hämtar Skapa procedurer"), QStringLiteral("Fel i filhämtning: HTTP-fel 404 Not Found: "
                         "http://127.0.0.1:<port>/DUX/VimoDUXv8/dl.php?op=GET&fil=create.cab")},
         3, {}, false},
    };
}

TEST(VersionUpdateEdgeTest, EarlyEndsAndTheQuestionAboutOtherUsers)
{
    for (const TEdgeCase &c : EdgeCases()) {
        SCOPED_TRACE(c.name);
        VersionUpdateRig rig;
        rig.SetUpRig();
        if (IsSkipped())
            return;
        rig.AddLab(QStringLiteral("Norr"), SNorr, 4711);
        c.arrange(rig);

        rig.RunCommand();

        EXPECT_EQ(rig.Dialogs->instructions(), c.dialogs);
        // The download server's port differs from run to run.
        const QString port = QStringLiteral(":%1/").arg(rig.Server.port());
        EXPECT_EQ(Lines(rig.Log().replaceInStrings(port, QStringLiteral(":<port>/"))), Lines(c.log));
        EXPECT_EQ(rig.Form->DbuResultImageKind(), c.picture);
        EXPECT_EQ(rig.Errors->Messages, c.errors);
        EXPECT_FALSE(rig.Form->IsUpdating());
        rig.Form->UpdateActions();
        EXPECT_TRUE(rig.Form->UpdateVersionAction->isEnabled());
        // Nothing runs any more: the indicator has stopped and "Lås upp" is there again.
        EXPECT_TRUE(rig.Form->DbuActivityIndicator->isHidden());
        EXPECT_TRUE(rig.Form->UnlockAdminAction->isEnabled());
        EXPECT_EQ(rig.Applied(SNorr).size(), c.labsUpgraded ? 2 : 0);
        EXPECT_EQ(rig.Form->DbUpdatesGroup->isHidden(), c.log.isEmpty());
        EXPECT_EQ(rig.Dialogs->pendingAnswers(), 0);
        rig.TearDownRig();
    }
}

// The confirmation and the two questions about other users, as the user sees them. The other
// users are those connected under the Dux programs' name.
TEST_F(VersionUpdateTest, TheConfirmationAndTheQuestionsAboutOtherUsers)
{
    using vimo::TaskDialogButton;
    AddLab(QStringLiteral("Norr"), SNorr, 4711);
    ConnectedComputers({{QStringLiteral("KASSA1"), QStringLiteral("anna")}, {QStringLiteral("RECEPTION"), QStringLiteral("per")}}, 1);
    Dialogs->answer(mrYes).answer(CustomResultBase + 1).answer(mrYes);

    RunCommand();

    ASSERT_EQ(Dialogs->shown().size(), 3) << Dialogs->instructions().join(QLatin1Char('|')).toStdString();
    const vimo::TaskDialogDesc &confirm = Dialogs->shown().at(0);
    EXPECT_EQ(confirm.title, QStringLiteral("Uppdatera version"));
    EXPECT_EQ(confirm.instruction, SConfirm);
    EXPECT_EQ(confirm.content,
              QStringLiteral("Programmet kommer att hämta filer till den nya version och uppdatera databasen. Detta kan "
                             "ta tid, och du måste sen uppdatera alla andra datorer i ett nätverk. Förbered dig och ta "
                             "god tid på dig!"));
    EXPECT_EQ(confirm.commonButtons, TaskDialogButton::Yes | TaskDialogButton::No);
    EXPECT_EQ(confirm.defaultButton, mrNo);
    EXPECT_EQ(confirm.icon, vimo::TaskDialogIcon::Warning);

    const vimo::TaskDialogDesc &others = Dialogs->shown().at(1);
    EXPECT_EQ(others.title, QStringLiteral("Kontrollfråga"));
    EXPECT_EQ(others.instruction, SOthers);
    EXPECT_EQ(others.content, QStringLiteral("Det finns aktiva anslutningar till databasen:\r\r"
                                             "Dator: KASSA1, Användare: anna\rDator: RECEPTION, Användare: per\r\r"
                                             "Du bör stänga alla innan du fortsätter!"));
    EXPECT_EQ(others.customButtons, (QStringList{QStringLiteral("Försök igen!"), QStringLiteral("Stäng ute andra användare")}));
    EXPECT_EQ(others.defaultButton, CustomResultBase + 0);
    EXPECT_EQ(others.commonButtons, TaskDialogButton::Cancel);
    EXPECT_EQ(others.expandedText, QStringLiteral("Väljer du att stänga ute andra användare, riskerar du att osparad "
                                                  "data försvinner! Använd detta endast i nödfall!"));

    const vimo::TaskDialogDesc &really = Dialogs->shown().at(2);
    EXPECT_EQ(really.title, QStringLiteral("Kontrollfråga"));
    EXPECT_EQ(really.instruction, SReallyGo);
    EXPECT_EQ(really.content, QStringLiteral("Om du stänger ute andra användare, kan deras pågående arbete påverkas"));
    EXPECT_TRUE(really.expandedText.isEmpty());
    EXPECT_EQ(really.commonButtons, TaskDialogButton::Yes | TaskDialogButton::No);
    EXPECT_EQ(really.defaultButton, mrNo);
    EXPECT_EQ(really.icon, vimo::TaskDialogIcon::Warning);

    EXPECT_EQ(Applied(SNorr), (QList<int>{101, 102})) << "locking the others out lets the run go ahead";
}

// A click on the picture after a run without errors shows nothing; after a download failure
// it shows nothing either, since no lab reported an error.
TEST_F(VersionUpdateTest, ClickOnThePictureWithoutAnError)
{
    AddLab(QStringLiteral("Norr"), SNorr, 4711);
    Dialogs->answer(mrYes);
    RunCommand();
    ASSERT_EQ(Form->DbuResultImageKind(), 2);
    SavePicture(QStringLiteral("VersionUpdate-success"));
    ClickResultPicture();
    EXPECT_EQ(Dialogs->shown().size(), 1) << "only the confirmation";
}

}  // namespace
