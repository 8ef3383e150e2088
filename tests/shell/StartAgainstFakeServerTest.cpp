#include "shell/VerktygMainForm.h"

#include "database/AdmMsSqlDM.h"
#include "database/MsSqlDbSettingsDUX.h"
#include "database/MsSqlLoginDialog.h"
#include "database/MsSqlUtils.h"
#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcDriverProfile.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/ScreenCursor.h"
#include "shell/ErrorDataModule.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/FakeTdsServer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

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
// way there is: by the title bar, by a click on "Stäng" and by the close command itself. Each is
// refused, as during an upgrade run, in every wait: the command goes on to its end and shows
// its result, and the window closes when asked once it is no longer busy.
class CloseWhileWaitingTest : public StartAgainstFakeServerTest {
protected:
    // Arms the close attempts for the next wait of the window's main thread.
    void CloseDuringTheNextWait()
    {
        FAttempts = 0;
        FCloser.stop();
        vimo::BusyWait::keepRunningDuringWaits(&FCloser);
        QObject::disconnect(&FCloser, nullptr, nullptr, nullptr);
        QObject::connect(&FCloser, &QTimer::timeout, [this] {
            if (!FForm || !vimo::BusyWait::isWaiting())
                return;
            FCloser.stop();
            ++FAttempts;
            FForm->windowHandle()->close();
            QTest::mouseClick(FForm->windowHandle(), Qt::LeftButton, {},
                              FForm->CloseButton->mapTo(FForm.get(), FForm->CloseButton->rect().center()));
            FForm->CloseAction->trigger();
        });
        FCloser.start(20);
    }

    void DeliverAll()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        DeliverReconnects();
    }

    QTimer FCloser;
    int FAttempts = 0;
};

TEST_F(CloseWhileWaitingTest, IsRefusedDuringTheFirstConnect)
{
    FServer.staySilent();
    WriteSettings(1);
    CloseDuringTheNextWait();
    TMainForm &form = StartTool();
    DeliverAll();
    EXPECT_EQ(FAttempts, 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.DbErrorMessageGroup->isVisible());
    EXPECT_TRUE(form.close());
}

TEST_F(CloseWhileWaitingTest, IsRefusedInTheWaitsOfTheWindowsCommands)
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
        const int before = int(FDialogs->shown().size());
        CloseDuringTheNextWait();
        c.command();
        DeliverAll();
        EXPECT_EQ(FAttempts, 1);
        EXPECT_TRUE(form.isVisible());
        const QStringList shown = Instructions(before);
        if (c.shown.isEmpty())
            EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(shown.size() == 1 && shown.first().startsWith(c.shown))
                << shown.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(form.close());
}

}  // namespace
