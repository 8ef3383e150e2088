#include "shell/VerktygMainForm.h"

#include "database/AdmMsSqlDM.h"
#include "database/MsSqlDbSettingsDUX.h"
#include "database/MsSqlLoginDialog.h"
#include "database/MsSqlUtils.h"
#include "platform/odbc/ConnectionDefs.h"
#include "platform/core/PrivateTemp.h"
#include "platform/odbc/OdbcDriverProfile.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/ScreenCursor.h"
#include "foundation/VimoDlgs.h"
#include "shell/ErrorDataModule.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/ChildProcessCase.h"
#include "tests/support/FakeTdsServer.h"
#include "tests/support/WindowSystemClose.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

using vimo::FakeTdsServer;

// The tool's start against a server that refuses the login or never answers, through the real
// FreeTDS driver against a fake server on loopback: the connection module, the application's
// error handler and the main window, as the tool puts them together at start.
class StartAgainstFakeServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vimo::OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS"));
        ForgetDefinitions();
        WriteSettings(5);
        FDialogs->setFallback(vimo::TaskDialogResult::Ok);
        FPreviousRunner = TLoginForm::SetExecRunner([this](TLoginForm &AForm) {
            ++FLoginDialogs;
            if (FLoginDialogs > 1)
                return int(QDialog::Rejected);  // the second time the user gives up
            AForm.UserEdit->setText(QStringLiteral("typed"));
            AForm.PasswordEdit->setText(QStringLiteral("pw2"));
            AForm.OkButton->click();
            return AForm.result();
        });
    }

    void TearDown() override
    {
        FForm.reset();
        FErrorHandler.reset();
        FDm.reset();
        TLoginForm::SetExecRunner(FPreviousRunner);
        vimo::OdbcDriverProfile::setSqlServerDriver(QString());
        ForgetDefinitions();
    }

    void WriteSettings(int ALoginTimeout)
    {
        // No TLS in the fake server: the driver is told not to ask for it.
        FFile.write(QStringLiteral("[Database]\nServer=%1\nCommonDatabase=Labs\nFilesDatabase=Files\n"
                                   "AdminUser_Name=boss\nAdminPassword=pw\nLoginTimeout=%2\n"
                                   "ODBCAdvanced=Encryption=off\n")
                        .arg(FServer.serverParam())
                        .arg(ALoginTimeout)
                        .toUtf8());
    }

    static void ForgetDefinitions()
    {
        for (const char *name : {"VIMOQELDBSETTINGS", "FILESDBSETTINGS"})
            vimo::ConnectionDefManager::instance().remove(QLatin1String(name));
    }

    // The user types a server into the server field on the tab "Anslutning till databaser" and
    // stays in the field.
    static void TypeServer(TMainForm &AForm, const QString &AServer)
    {
        AForm.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
        AForm.activateWindow();
        QLineEdit *field = AForm.ServerComboBox->lineEdit();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, AServer);
        ASSERT_TRUE(AForm.IsServerOrDbChanged());
    }

    // The window shown for the first time, which connects; then whatever that posted.
    TMainForm &StartTool()
    {
        FDm = std::make_shared<TAdminMsSqlDM>(FSettings, TDefaultLoginType::Admin);
        FErrorHandler = std::make_shared<TErrorDataModule>(FDm);
        FForm = std::make_unique<TMainForm>();
        FForm->SetMsSqlDM(FDm);
        FForm->SetMsSqlUtils(std::make_shared<TMsSqlUtilsEx>(FDm, FSettings));
        FForm->show();
        DeliverReconnects();
        return *FForm;
    }

    void DeliverReconnects()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(FForm.get(), TMainForm::ReconnectEventType());
    }

    QStringList Instructions(int AFrom = 0) const
    {
        QStringList list;
        for (const auto &dialog : FDialogs->shown().mid(AFrom))
            list << dialog.title + QStringLiteral(": ") + dialog.instruction + QStringLiteral(" / ") + dialog.content;
        return list;
    }

    // The user cancels every login dialog, and both servers refuse every login.
    void CancelEveryLoginOnRefusingServers(FakeTdsServer &AOther)
    {
        FServer.refuseLogins(FakeTdsServer::loginFailed(QStringLiteral("boss")));
        AOther.refuseLogins(FakeTdsServer::loginFailed(QStringLiteral("boss")));
        TLoginForm::SetExecRunner([this](TLoginForm &) {
            ++FLoginDialogs;
            return int(QDialog::Rejected);
        });
    }

    // After a cancelled login dialog, the save of another server that refuses the login is told
    // to the user (and the refusal asks for a login again): a cancel ends its own connect only.
    void SaveAnotherServerShowsTheFailedConnection(FakeTdsServer &AOther)
    {
        const qsizetype dialogsBefore = FDialogs->shown().size();
        FForm->ServerComboBox->setEditText(AOther.serverParam());
        FForm->PostServerFieldValue();
        FForm->UpdateActions();
        ASSERT_TRUE(FForm->SaveToRegistryAction->isEnabled());
        FForm->SaveToRegistryAction->trigger();
        DeliverReconnects();

        ASSERT_EQ(FDialogs->shown().size(), dialogsBefore + 1) << Instructions().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(FDialogs->last().title, QStringLiteral("Misslyckad anslutning"));
        EXPECT_EQ(FDialogs->last().instruction, QStringLiteral("Kunde inte ansluta till angiven databas"));
        EXPECT_EQ(FDialogs->last().expandedText, QStringLiteral("Angivet lösenord eller användarnamn felaktigt."));
        // The server is saved all the same; the field's change and the save each tried a login.
        EXPECT_EQ(FSettings->GetServerName(), AOther.serverParam());
        EXPECT_EQ(AOther.loginUserNames(), QStringList({QStringLiteral("boss"), QStringLiteral("boss")}));
        EXPECT_EQ(FForm->ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
    }

    FakeTdsServer FServer;
    vimo::DuxSettingsFile FFile;
    std::shared_ptr<TMsSqlDbSettingsDUX> FSettings = std::make_shared<TMsSqlDbSettingsDUX>(QStringLiteral("Dux"));
    std::shared_ptr<vimo::ScriptedDialogPresenter> FDialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
    vimo::ScopedDialogPresenter FDialogScope{FDialogs};
    std::shared_ptr<TAdminMsSqlDM> FDm;
    std::shared_ptr<TErrorDataModule> FErrorHandler;
    std::unique_ptr<TMainForm> FForm;
    TLoginForm::TExecRunner FPreviousRunner;
    int FLoginDialogs = 0;
};

TEST_F(StartAgainstFakeServerTest, WrongPasswordAtStartAsksForANewLoginUntilTheUserGivesUp)
{
    FServer.refuseLogins(FakeTdsServer::loginFailed(QStringLiteral("boss")));
    TMainForm &form = StartTool();
    EXPECT_EQ(FLoginDialogs, 2);
    EXPECT_EQ(FServer.loginUserNames(), QStringList({QStringLiteral("boss"), QStringLiteral("typed")}));
    EXPECT_TRUE(FDialogs->shown().isEmpty()) << Instructions().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form.ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
}

TEST_F(StartAgainstFakeServerTest, WrongPasswordOnSaveShowsTheFailureAndThenAsksForANewLogin)
{
    FServer.refuseLogins(FakeTdsServer::databaseInaccessible(QStringLiteral("Labs"), QStringLiteral("boss")));
    TMainForm &form = StartTool();
    const int before = int(FDialogs->shown().size());
    FServer.refuseLogins(FakeTdsServer::loginFailed(QStringLiteral("boss")));
    form.SaveToRegistryAction->setEnabled(true);
    form.SaveToRegistryAction->trigger();
    DeliverReconnects();
    EXPECT_EQ(Instructions(before), QStringList({QStringLiteral("Misslyckad anslutning: Kunde inte ansluta till angiven "
                                                          "databas / Har du skrivit in ett databas-namn eller en ny "
                                                          "SQL-server instans, som du senare skall generera data "
                                                          "till, är detta helt normalt.\rVerfieringen av databaser "
                                                          "och data hanteras under fliken Övrigt.")}));
    EXPECT_EQ(FDialogs->shown().last().expandedText, QStringLiteral("Angivet lösenord eller användarnamn felaktigt."));
    EXPECT_EQ(FLoginDialogs, 2);
    EXPECT_EQ(FServer.loginUserNames().mid(1), QStringList({QStringLiteral("boss"), QStringLiteral("typed")}));
}

TEST_F(StartAgainstFakeServerTest, SaveAfterALoginCancelledAtStartShowsTheFailedConnection)
{
    FakeTdsServer other;
    CancelEveryLoginOnRefusingServers(other);
    StartTool();
    ASSERT_EQ(FLoginDialogs, 1);
    SaveAnotherServerShowsTheFailedConnection(other);
    EXPECT_EQ(FLoginDialogs, 2);
}

TEST_F(StartAgainstFakeServerTest, SaveAfterALoginCancelledInTheCommonDatabaseCheckShowsTheFailedConnection)
{
    FakeTdsServer other;
    CancelEveryLoginOnRefusingServers(other);
    TMainForm &form = StartTool();
    form.UpdateActions();
    ASSERT_TRUE(form.actVerifyCommonDb->isEnabled());
    form.actVerifyCommonDb->trigger();
    ASSERT_EQ(FLoginDialogs, 2);
    ASSERT_TRUE(FDialogs->shown().isEmpty()) << Instructions().join(QLatin1Char('\n')).toStdString();
    SaveAnotherServerShowsTheFailedConnection(other);
    EXPECT_EQ(FLoginDialogs, 3);
}

TEST_F(StartAgainstFakeServerTest, DatabaseThatCannotBeOpenedAtStartSaysSoAndAsksNoLogin)
{
    FServer.refuseLogins(FakeTdsServer::databaseInaccessible(QStringLiteral("Labs"), QStringLiteral("boss")));
    StartTool();
    EXPECT_EQ(FLoginDialogs, 0);
    EXPECT_EQ(Instructions(), QStringList({QStringLiteral("Fel: Inloggning i databasen misslyckad! / Databasen är "
                                                          "inte tillgänglig.")}));
    EXPECT_EQ(FServer.loginUserNames(), QStringList({QStringLiteral("boss")}));
}

// A server that accepts and never answers: the window stays alive with the busy cursor while the
// first connect waits for its time-out, and the lost server ends up in the database-error row.
TEST_F(StartAgainstFakeServerTest, SilentServerAtStartKeepsTheWindowAliveAndEndsInTheErrorRow)
{
    FServer.staySilent();
    WriteSettings(1);
    bool busyWhileConnecting = false;
    QTimer probe;
    vimo::BusyWait::keepRunningDuringWaits(&probe);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        busyWhileConnecting = busyWhileConnecting
                              || (vimo::BusyWait::isWaiting() && vimo::screenCursor() == Qt::WaitCursor);
    });
    probe.start(20);
    TMainForm &form = StartTool();
    probe.stop();
    EXPECT_TRUE(busyWhileConnecting);
    EXPECT_EQ(vimo::screenCursor(), Qt::ArrowCursor);
    EXPECT_TRUE(form.DbErrorMessageGroup->isVisible());
    EXPECT_EQ(form.ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
    EXPECT_TRUE(FDialogs->shown().isEmpty()) << Instructions().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(FLoginDialogs, 0);
}

// "Verifiera lab-databas" is the command for a window that could not connect: on a server that
// does not answer, the user is told so in a dialog rather than by a row that already says it.
TEST_F(StartAgainstFakeServerTest, VerifyingTheCommonDatabaseOnASilentServerShowsTheDatabaseError)
{
    FServer.staySilent();
    WriteSettings(1);
    TMainForm &form = StartTool();
    const int errorsBefore = int(form.DbErrors().size());
    form.UpdateActions();
    ASSERT_TRUE(form.actVerifyCommonDb->isEnabled());
    form.actVerifyCommonDb->trigger();
    DeliverReconnects();
    ASSERT_EQ(FDialogs->shown().size(), 1) << Instructions().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(FDialogs->last().title, QStringLiteral("Fel"));
    EXPECT_TRUE(FDialogs->last().instruction.startsWith(QStringLiteral("Databasfel")));
    EXPECT_EQ(FDialogs->last().content, QStringLiteral("Timeout expired"));
    EXPECT_EQ(form.DbErrors().size(), errorsBefore);
    EXPECT_FALSE(form.IsVerifyingCommonDb());
    EXPECT_EQ(form.ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
    EXPECT_EQ(FLoginDialogs, 0);
}

// A new login that cannot reach the server is the lost server of the error handler: one more
// line behind the database-error row's "?".
TEST_F(StartAgainstFakeServerTest, ANewLoginOnASilentServerEndsInTheDatabaseErrorRow)
{
    FServer.staySilent();
    WriteSettings(1);
    TMainForm &form = StartTool();
    const QStringList errorsBefore = form.DbErrors();
    form.ChangeLoginAction->trigger();
    DeliverReconnects();
    EXPECT_EQ(FLoginDialogs, 1);
    EXPECT_TRUE(FDialogs->shown().isEmpty()) << Instructions().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form.DbErrors(), errorsBefore + QStringList({QStringLiteral("Timeout expired")}));
    EXPECT_TRUE(form.DbErrorMessageGroup->isVisible());
    EXPECT_EQ(form.ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
}

// While the window waits for a server that never answers, the user asks to close it in every
// way there is: by the title bar, by a click on "Stäng", by its letter and by the close command
// itself. Each is answered at once, while the wait goes on, by the question whether to end the
// tool anyway; the answer No lets the command go on to its end and show its result, and the
// window closes as usual once it is no longer busy.
class CloseWhileWaitingTest : public StartAgainstFakeServerTest {
protected:
    // Arms the close attempts for the next wait of the window's main thread: one attempt a tick,
    // each answered No. For each, what it was answered with at once.
    void CloseDuringTheNextWait()
    {
        FAnswered.clear();
        FCloser.stop();
        vimo::BusyWait::keepRunningDuringWaits(&FCloser);
        QObject::disconnect(&FCloser, nullptr, nullptr, nullptr);
        QObject::connect(&FCloser, &QTimer::timeout, [this] {
            if (!FForm || !vimo::BusyWait::isWaiting())
                return;
            const int attempt = int(FAnswered.size());
            if (attempt == 4) {
                FCloser.stop();
                return;
            }
            const int before = int(FDialogs->shown().size());
            FDialogs->answer(mrNo);
            AskToClose(attempt);
            FAnswered << (FDialogs->shown().size() == before + 1 ? FDialogs->last().instruction + QStringLiteral(" / ") +
                                                                      FDialogs->last().content
                                                                : QStringLiteral("nothing"));
        });
        FCloser.start(20);
    }

    void AskToClose(int AAttempt)
    {
        TMainForm &form = *FForm;
        switch (AAttempt) {
        case 0:  // the title bar's close box
            form.windowHandle()->close();
            break;
        case 1:  // a click on "Stäng"
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                              form.CloseButton->mapTo(&form, form.CloseButton->rect().center()));
            break;
        case 2:  // its letter
            QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::AltModifier);
            break;
        default:
            form.CloseAction->trigger();
        }
    }

    void ExpectEachAttemptAnsweredAtOnce()
    {
        const QString question = QStringLiteral("Verktyget väntar på svar från servern / Vill du avsluta ändå?");
        EXPECT_EQ(FAnswered.join(QLatin1Char('\n')).toStdString(), QStringList(4, question).join(QLatin1Char('\n')).toStdString());
    }

    void DeliverAll()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        DeliverReconnects();
    }

    QTimer FCloser;
    QStringList FAnswered;
};

TEST_F(CloseWhileWaitingTest, IsAskedAtOnceDuringTheFirstConnect)
{
    FServer.staySilent();
    WriteSettings(1);
    CloseDuringTheNextWait();
    TMainForm &form = StartTool();
    DeliverAll();
    ExpectEachAttemptAnsweredAtOnce();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.DbErrorMessageGroup->isVisible());
    const int before = int(FDialogs->shown().size());
    EXPECT_TRUE(form.close());
    EXPECT_EQ(FDialogs->shown().size(), before) << "no longer busy: the window closes as usual";
}

TEST_F(CloseWhileWaitingTest, IsAskedAtOnceInTheWaitsOfTheWindowsCommands)
{
    FServer.staySilent();
    WriteSettings(1);
    TMainForm &form = StartTool();
    DeliverAll();
    struct Case {
        const char *name;
        std::function<void()> command;
        QString shown;  // the first words of the dialog the command ends with, if any
    };
    const Case cases[] = {
        {"save", [&] { form.SaveToRegistryAction->setEnabled(true); form.SaveToRegistryAction->trigger(); },
         QStringLiteral("Misslyckad anslutning: Kunde inte ansluta till angiven databas")},
        {"verification", [&] { form.UpdateActions(); form.actVerifyCommonDb->trigger(); },
         QStringLiteral("Fel: Databasfel")},
        {"new login", [&] { form.ChangeLoginAction->trigger(); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CloseDuringTheNextWait();
        c.command();
        const int before = int(FDialogs->shown().size());
        DeliverAll();
        ExpectEachAttemptAnsweredAtOnce();
        EXPECT_TRUE(form.isVisible());
        // The command's own result comes after the questions, as if nothing had been asked.
        const QStringList shown = Instructions(before - 1);
        if (c.shown.isEmpty())
            EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Avsluta:"))) << shown.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(shown.last().startsWith(c.shown)) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(FDialogs->pendingAnswers(), 0);
    }
    EXPECT_TRUE(form.close());
}

// Yes ends the tool at once, while the first connect still waits for a server that would keep
// it waiting for half a minute; the tool's temporary files go with it. In a child process, as
// the tool ends its own process.
TEST_F(CloseWhileWaitingTest, YesEndsTheToolAtOnceAndTakesItsTemporaryFiles)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: the report file is the parent's.
    const char *const reportVariable = "VIMO_TEST_QUICK_EXIT_REPORT";
    std::optional<QTemporaryDir> reportFolder;  // the parent's only: the child ends without removing
    if (qEnvironmentVariableIsEmpty(reportVariable)) {
        reportFolder.emplace();
        qputenv(reportVariable, (reportFolder->path() + QStringLiteral("/report")).toLocal8Bit());
    }
    const QString reportFile = qEnvironmentVariable(reportVariable);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EXIT(
        {
            FServer.staySilent();
            WriteSettings(30);
            QFile temporary(vimo::privateTempFolder() + QStringLiteral("/dlInProgress"));
            CheckChild(temporary.open(QIODevice::WriteOnly), "no temporary file");
            temporary.close();
            QFile report(reportFile);
            CheckChild(report.open(QIODevice::WriteOnly), "no report file");
            report.write((vimo::privateTempFolderPath() + QLatin1Char('\n')).toLocal8Bit() + qgetenv("VIMO_ROOT"));
            report.close();
            QTimer closer;
            vimo::BusyWait::keepRunningDuringWaits(&closer);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (!FForm || !vimo::BusyWait::isWaiting())
                    return;
                closer.stop();
                FDialogs->answer(mrYes);
                FForm->windowHandle()->close();
                FinishChild(false, "the tool did not end on Yes");
            });
            closer.start(20);
            StartTool();
            FinishChild(false, "the first connect ended before the close");
        },
        ::testing::ExitedWithCode(0), "");
    qunsetenv(reportVariable);
    EXPECT_LT(elapsed.elapsed(), 20000) << "ended at once, not after the server's time-out";
    QFile report(reportFile);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QStringList written = QString::fromLocal8Bit(report.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(written.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(written[0])) << written[0].toStdString();
    // The child's own machine, left behind by its sudden end.
    if (written[1].startsWith(QDir::tempPath() + QLatin1Char('/')) && written[1] != qEnvironmentVariable("VIMO_ROOT"))
        QDir(written[1]).removeRecursively();
}

// A typed server is handed on as the field loses the focus to "Spara inställning": the press
// on the button begins a wait for that server. The user's release completes the click once the
// wait is over, and the save runs once; what the user does meanwhile (Space, a click into the
// field) is ignored, and a click on "Stäng" is answered by the question.
TEST_F(StartAgainstFakeServerTest, SaveClickThatHandsTheServerOnSavesOnceAndIgnoresInputMeanwhile)
{
    FServer.staySilent();
    WriteSettings(1);
    TMainForm &form = StartTool();
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    form.activateWindow();
    const QString typed = QStringLiteral("localhost,%1").arg(FServer.port());
    form.ServerComboBox->lineEdit()->setFocus();
    form.ServerComboBox->lineEdit()->selectAll();
    QTest::keyClicks(form.ServerComboBox->lineEdit(), typed);
    form.UpdateActions();
    ASSERT_TRUE(form.SaveToRegistryAction->isEnabled());
    const auto centre = [&form](QWidget *AChild) { return AChild->mapTo(&form, AChild->rect().center()); };
    QPushButton *save = nullptr;
    for (QPushButton *button : form.findChildren<QPushButton *>())
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Spara inställning"))
            save = button;
    ASSERT_NE(save, nullptr);

    int step = 0;
    QTimer user;
    vimo::BusyWait::keepRunningDuringWaits(&user);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!vimo::BusyWait::isWaiting())
            return;
        switch (++step) {
        case 1: QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, centre(save)); break;
        case 2: QTest::keyClick(form.windowHandle(), Qt::Key_Space); break;
        case 3: QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, centre(form.ServerComboBox)); break;
        case 4:
            FDialogs->answer(mrNo);
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, centre(form.CloseButton));
            break;
        default: user.stop();
        }
    });
    user.start(20);
    const int before = int(FDialogs->shown().size());
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, centre(save));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    DeliverReconnects();
    user.stop();

    const QStringList shown = Instructions(before);
    ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Avsluta: Verktyget väntar på svar från servern")));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Misslyckad anslutning: Kunde inte ansluta till angiven databas")));
    EXPECT_EQ(FSettings->GetServerName(), typed) << "the save ran";
    EXPECT_FALSE(form.IsServerOrDbChanged());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(save->isDown());
}

// The server field still has the focus with a typed server when the window is closed: the
// question about the unsaved change comes at once, and answers at once; no connection to the
// typed server is made before it or under it, since the answer decides whether there is one.
TEST_F(StartAgainstFakeServerTest, CloseWithATypedServerAsksAtOnceWithoutConnectingToIt)
{
    FakeTdsServer typedServer;
    typedServer.refuseLogins(FakeTdsServer::loginFailed(QStringLiteral("boss")));
    FServer.refuseLogins(FakeTdsServer::databaseInaccessible(QStringLiteral("Labs"), QStringLiteral("boss")));
    TMainForm &form = StartTool();
    ASSERT_NO_FATAL_FAILURE(TypeServer(form, typedServer.serverParam()));

    // The real dialog, answered with its letter by a user who reads it the moment it shows.
    vimo::ScopedDialogPresenter modal(std::make_shared<vimo::ModalDialogPresenter>());
    QString question;
    QStringList loginsUnderTheQuestion;
    QElapsedTimer shownFor;
    qint64 answeredAfter = -1;
    QTimer user;
    vimo::BusyWait::keepRunningDuringWaits(&user);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (!shownFor.isValid()) {
            shownFor.start();
            return;  // the dialog takes the activation first
        }
        if (shownFor.elapsed() < 100)
            return;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Vill du spara först?"))
                question = label->text();
        loginsUnderTheQuestion = typedServer.loginUserNames();
        QTest::keyClick(dialog, Qt::Key_N);
        answeredAfter = shownFor.elapsed();
    });
    user.start(10);
    const bool closed = form.close();
    user.stop();

    EXPECT_EQ(question, QStringLiteral("Vill du spara först?"));
    EXPECT_TRUE(loginsUnderTheQuestion.isEmpty()) << loginsUnderTheQuestion.join(QLatin1Char(',')).toStdString();
    EXPECT_GE(answeredAfter, 0);
    EXPECT_LT(answeredAfter, 1000) << "the question took the key at once";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(typedServer.loginUserNames().isEmpty()) << "No discards the typed server";
    EXPECT_EQ(FSettings->GetServerName(), FServer.serverParam());
}

}  // namespace

// The window is closed with a typed server that never answers, and the user says Ja to saving
// first. The save is a command of its own after the close handler: it stores, then connects,
// and a second close during its connect is answered by the question (Nej here) while the
// window stays on the screen. Once the save has shown its failed connect, the window closes,
// as Ja meant.
TEST_F(StartAgainstFakeServerTest, CloseDuringTheSaveThatYesOnClosingStartedIsAnsweredAndTheWindowStays)
{
    // The login waits as long as the server stays silent; the test ends that by stopping the
    // server once the second close is answered, so a starved machine never sees the login give
    // up before that close.
    std::optional<FakeTdsServer> silent(std::in_place);
    silent->staySilent();
    const QString silentServer = silent->serverParam();
    FServer.refuseLogins(FakeTdsServer::databaseInaccessible(QStringLiteral("Labs"), QStringLiteral("boss")));
    WriteSettings(30);
    TMainForm &form = StartTool();
    ASSERT_NO_FATAL_FAILURE(TypeServer(form, silentServer));
    const int before = int(FDialogs->shown().size());

    QString secondClose;
    bool onScreenAfterIt = false;
    QTimer closer;
    vimo::BusyWait::keepRunningDuringWaits(&closer);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!vimo::BusyWait::isWaiting())
            return;
        closer.stop();
        const int shown = int(FDialogs->shown().size());
        FDialogs->answer(mrNo);
        vimo::closeAsTheWindowSystemDoes(form.windowHandle());
        secondClose = FDialogs->shown().size() == shown + 1 ? FDialogs->last().instruction : QStringLiteral("nothing");
        onScreenAfterIt = form.windowHandle() && form.windowHandle()->handle() && form.isVisible();
        silent.reset();  // the login fails now: the save's result
    });
    closer.start(20);
    FDialogs->answer(mrYes);  // "Vill du spara först?"
    vimo::closeAsTheWindowSystemDoes(form.windowHandle());
    const QDeadlineTimer bound(20000);
    while (form.isVisible() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    closer.stop();

    EXPECT_EQ(secondClose.toStdString(), "Verktyget väntar på svar från servern");
    EXPECT_TRUE(onScreenAfterIt) << "the window left the screen while the tool went on";
    const QStringList shown = Instructions(before);
    ASSERT_EQ(shown.size(), 3) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Bekräfta: Vill du spara först?")));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Avsluta: Verktyget väntar på svar från servern")));
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("Misslyckad anslutning: Kunde inte ansluta till angiven databas")));
    EXPECT_EQ(FSettings->GetServerName(), silentServer) << "the server was stored first";
    EXPECT_TRUE(form.isHidden()) << "Ja closes the window once the save has shown its result";
}
