/*
 * Tests the maintenance commands of the main window against a scripted SQL Server session:
 * verifying the common database, the users and the files database, the base data check, the login
 * change, the hidden functions, the database tool's command line, the folder buttons and closing
 * while a command works. The fixture builds the window over one shared MaintenanceDm, which the
 * settings, the lab controller, the utilities and the upgrade engine also use, so they all see the
 * same connection. Dialogs are scripted through a presenter installed for the fixture's lifetime,
 * and handler errors are collected. Most tests create the window, queue session expectations and
 * dialog answers, click an action, then check the statements, the dialogs and the connection.
 */
#include "tests/shell/DisplayLossChild.h"
#include "tests/shell/MaintenanceTestSupport.h"
#include "tests/shell/MainFormTestSupport.h"
#include "tests/support/CommonDbScript.h"
#include "tests/support/WindowSystemClose.h"
#include "tests/support/XSession.h"

#include "foundation/VimoDlgs.h"
#include "platform/app/DisplayLoss.h"
#include "platform/odbc/ConnectionDefs.h"
#include "platform/registry/Registry.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/DialogPresenter.h"
#include "shell/DirectorySelectionForm.h"
#include "tests/support/TestPictures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <thread>

using vimo::FakeMsSqlSession;

namespace {

// The tests expect the window to check for, reconnect to and show this name, and the existence
// query is expected with it as DbName.
const QString CommonDb = QStringLiteral("VimoDUXLabs");
// Exact text of the existence query. Session expectations are registered under this text, so it
// has to match what the window sends.
const QString CommonDbExistsSql = QStringLiteral(
    "IF DB_ID(:DbName) IS NOT NULL   SELECT CAST('TRUE' AS BIT) AS DbExists ELSE   SELECT CAST('FALSE' AS BIT) AS DbExists");
// The creation script's batches in the order the window sends them. Tests pick out batch 4 as the
// one that must not be sent, or that fails, and the close test holds batch 5.
const QStringList CreateCommonDbBatches = vimo::commonDbScriptBatches();
// Lines are separated by \r, as the window writes them, so the comparison is exact.
const QString CreatedContent = QStringLiteral(
    "Ny gemensam databas har skapats på vald server.\r\rDu måste nu\r1. Klicka \"Hantera Lab\" och peka ut dina lab.\r"
    "2. Klicka \"Verifiera fil-databas\" under fliken \"Övrigt\"\r3. Gå till fliken \"Din server\" och uppdatera "
    "version.\"\r4. Gå till fliken \"Övrigt\" och \"Verifiera db-användare\"");

// The upgrade engine over the scripted session, with the files-database jobs replaceable: their
// scripts are long and tested with the script runner.
class FilesDbJobs : public TDbuHandler {
public:
    using TDbuHandler::TDbuHandler;
    // What HasFilesInFilesDb answers; it decides whether the files database question carries the
    // "already exists" warning.
    bool FilesInDb = false;
    // A no-op by default, so a verification succeeds without running the long script. Tests
    // replace it to observe the busy state or to throw.
    std::function<void()> CreateFilesDb = [] {};
    bool HasFilesInFilesDb() override { return FilesInDb; }
    void RunCreateFilesDbScript() override { CreateFilesDb(); }
};

// Fixture shared by the tests and by the parameterised command-line suite. Members are built in
// declaration order, so Labs, Controller, Utils and Dbu can use the Dm, Settings and Controller
// declared above them.
class MaintenanceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears registered connection definitions so one test's registrations do not carry into
        // the next.
        vimo::ConnectionDefManager::instance().clear();
        qputenv("VIMO_ROOT", Root.path().toUtf8());
        // Any dialog without a queued answer is answered Ok.
        Dialogs->setFallback(mrOk);
        // Two labs, registered Norr then Syd. Per-lab statements are expected in this order,
        // DuxNorr before DuxSyd.
        Labs.addLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"));
        Labs.addLab(QStringLiteral("Syd"), QStringLiteral("DuxSyd"));
        // Replaces the login dialog's exec so it never blocks. Each call counts one dialog. With
        // no queued answer it rejects, which is how a test cancels a login. Otherwise it turns off
        // the OS login, types the next queued user with a fixed password and accepts, so each
        // queued name serves exactly one dialog.
        Previous = TLoginForm::SetExecRunner([this](TLoginForm &AForm) {
            ++LoginDialogs;
            if (LoginAnswers.isEmpty())
                return int(QDialog::Rejected);
            AForm.OSInloggningCheckBox->setChecked(false);
            AForm.UserEdit->setText(LoginAnswers.takeFirst());
            AForm.PasswordEdit->setText(QStringLiteral("pw"));
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        // A test that interrupts a command can leave the window busy, so the busy state is cleared
        // before the window is destroyed.
        if (Form) {
            Form->SetUpdating(false);
            Form.reset();
        }
        // Restores the exec runner saved in SetUp so later suites get the real dialog.
        TLoginForm::SetExecRunner(Previous);
        vimo::ConnectionDefManager::instance().clear();
        qunsetenv("VIMO_ROOT");
    }

    // Wires the window to the fixture's shared services. Assigning Form destroys any window a loop
    // created before.
    TMainForm &CreateForm()
    {
        Form = std::make_unique<TMainForm>();
        Form->SetMsSqlDM(Dm);
        Form->SetMsSqlUtils(Utils);
        Form->SetDbuHandler(Dbu);
        Form->SetLabController(Controller);
        Form->SetProgramSettings(ProgramSettings);
        Form->SetCloudHandling(Cloud);
        return *Form;
    }
    // Connected on the common database, as after start-up.
    TMainForm &CreateConnectedForm()
    {
        TMainForm &form = CreateForm();
        // Connects as start-up does. The reconnect count is then zeroed, so a test counts only the
        // reconnects its command causes.
        form.ConnectToDatabase(true);
        Dm->ReconnectCalls = 0;
        return form;
    }
    // The user clicks the action's button: only an enabled action runs.
    void Click(QAction *AAction)
    {
        // Refreshes the connection status and the actions first, so the enabled state reflects the
        // connection as it is now. Otherwise an action could be judged on stale state.
        Form->RefreshConnectionStatus();
        Form->UpdateActions();
        // A failing ASSERT returns only from this helper: the test goes on to its own checks, but
        // the action is not triggered.
        ASSERT_TRUE(AAction->isEnabled()) << AAction->text().toStdString();
        AAction->trigger();
    }
    FakeMsSqlSession &Session() { return Dm->session(); }
    QString DatabaseOfConnects(int AIndex) const
    {
        // QList::value gives an empty map for an index past the end, so a missing connect yields
        // an empty string instead of a crash.
        return Dm->session().connects().value(AIndex).value(QStringLiteral("Database"));
    }
    // The statements the scripted server received, without the register's own reads.
    QStringList Statements() const
    {
        QStringList list = Dm->session().statements();
        // Drops every read of the lab register, so contains and isEmpty checks see only what the
        // command itself sent.
        list.removeAll(vimo::FakeLabsTable::SelectSql);
        return list;
    }

    // Temporary program root; VIMO_ROOT and the tool's and client's paths point into it, and it is
    // removed with the fixture.
    QTemporaryDir Root;
    // One data module shared by every service below, so a connect or a database change made by one
    // is seen by all.
    std::shared_ptr<MaintenanceDm> Dm = std::make_shared<MaintenanceDm>();
    std::shared_ptr<vimo::FakeDbSettings> Settings = std::make_shared<vimo::FakeDbSettings>();
    // Serves the lab register through the same session; it must be declared after Dm, whose
    // session it uses.
    vimo::FakeLabsTable Labs{Dm->session()};
    std::shared_ptr<TdmLabController> Controller =
        std::make_shared<TdmLabController>(Settings, Dm, std::make_shared<TLabInfoFactory>(), true);
    std::shared_ptr<TMsSqlUtilsEx> Utils = std::make_shared<TMsSqlUtilsEx>(Dm, Settings);
    std::shared_ptr<MaintenanceScripts> Scripts = std::make_shared<MaintenanceScripts>();
    // The upgrade engine gets its own script runner over the same Dm, so script statements reach
    // the same scripted session.
    std::shared_ptr<FilesDbJobs> Dbu = std::make_shared<FilesDbJobs>(
        Dm, Settings, std::make_shared<TMsSqlScriptRunnerDM>(Dm, QString()), Scripts, Controller);
    std::shared_ptr<MaintenanceSettings> ProgramSettings = std::make_shared<MaintenanceSettings>();
    std::shared_ptr<MaintenanceCloud> Cloud = std::make_shared<MaintenanceCloud>();
    std::shared_ptr<vimo::ScriptedDialogPresenter> Dialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
    // Installs Dialogs as the presenter for the fixture's lifetime; destroying the fixture
    // uninstalls it.
    vimo::ScopedDialogPresenter DialogScope{Dialogs};
    // Holds the error handler for the fixture's lifetime, so every test can check which messages
    // reached it.
    CapturedErrors Errors;
    // Keeps the window's web page reads off the network for the fixture's lifetime.
    OfflineWebPages WebPages;
    QStringList LoginAnswers;
    int LoginDialogs = 0;
    // The exec runner that was in place before SetUp, restored in TearDown.
    TLoginForm::TExecRunner Previous;
    std::unique_ptr<TMainForm> Form;
};

// ---- "Verifiera lab-databas" -------------------------------------------------------------------

TEST_F(MaintenanceCommandsTest, AnExistingCommonDatabaseIsCheckedFromMasterAndTheWindowReconnects)
{
    TMainForm &form = CreateForm();
    // The existence query, with the common database as its parameter, reports that the database
    // exists.
    Session().expect(CommonDbExistsSql)
        .withParams({{QStringLiteral("DbName"), CommonDb}})
        .returnsRows({QStringLiteral("DbExists")}, {{true}});
    Click(form.actVerifyCommonDb);

    Session().verify();
    // The check runs on master, the database the window connects to first for it.
    EXPECT_EQ(Session().received().first().database, QStringLiteral("master"));
    EXPECT_EQ(DatabaseOfConnects(0), QStringLiteral("master"));
    // After the check the window is connected again on the common database, not left on master.
    EXPECT_TRUE(Dm->IsConnected());
    EXPECT_EQ(Dm->GetDatabaseName(), CommonDb);
    EXPECT_EQ(Session().database(), CommonDb);
    // Only one dialog is shown: the confirmation, with no question first.
    EXPECT_EQ(Dialogs->instructions(), QStringList({"Gemensam databas verifierad"}));
    EXPECT_EQ(Dialogs->last().content,
              QStringLiteral("Ingen ny gemensam databas behövde skapas då gemensam databas redan finns på vald server."));
    // The verification flag is cleared once the command is done.
    EXPECT_FALSE(form.IsVerifyingCommonDb());
    EXPECT_TRUE(form.ConnectionInfoLabel->text().contains(CommonDb));
}

TEST_F(MaintenanceCommandsTest, AMissingCommonDatabaseIsCreatedWhenTheUserSaysYes)
{
    TMainForm &form = CreateForm();
    // The existence query reports the database missing, and each creation batch reports -1 rows.
    Session().expect(CommonDbExistsSql).returnsRows({QStringLiteral("DbExists")}, {{false}});
    for (const QString &batch : CreateCommonDbBatches)
        Session().expect(batch).returnsRowCount(-1);
    // Answers the creation question Yes; the remaining dialogs fall back to Ok.
    Dialogs->answer(mrYes);
    Click(form.actVerifyCommonDb);

    Session().verify();
    const auto question = Dialogs->shown().at(0);
    EXPECT_EQ(question.title, QStringLiteral("Verifiering av gemensam databas"));
    EXPECT_EQ(question.instruction, QStringLiteral("Vill du skapa gemensam databas?"));
    // The question defaults to No, so pressing Enter alone does not create a database.
    EXPECT_EQ(question.defaultButton, mrNo);
    EXPECT_EQ(question.icon, vimo::TaskDialogIcon::Warning);
    EXPECT_EQ(Dialogs->last().content, CreatedContent);
    EXPECT_TRUE(Dm->IsConnected());
    EXPECT_EQ(Session().database(), CommonDb);
    // The common database label is updated after the creation.
    EXPECT_EQ(form.lblCommonDatabase->text(), CommonDb);
}

TEST_F(MaintenanceCommandsTest, AnsweringNoLeavesTheConnectionClosedOnTheCommonDatabase)
{
    TMainForm &form = CreateForm();
    // Missing, and then the user answers No.
    Session().expect(CommonDbExistsSql).returnsRows({QStringLiteral("DbExists")}, {{false}});
    Dialogs->answer(mrNo);
    Click(form.actVerifyCommonDb);

    // Refusing the creation leaves the connection closed, with the database name set back from
    // master to the common database.
    EXPECT_FALSE(Dm->IsConnected());
    EXPECT_EQ(Dm->GetDatabaseName(), CommonDb);
    EXPECT_EQ(form.ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
    // Batch 4 of the creation script is never sent.
    EXPECT_FALSE(Statements().contains(CreateCommonDbBatches.at(4)));
}

TEST_F(MaintenanceCommandsTest, ARefusedLoginToMasterAsksForAnotherAndTriesAgain)
{
    TMainForm &form = CreateForm();
    // The first connect, to master, is refused as a failed login.
    Session().failNextConnect(FakeMsSqlSession::loginFailed(QStringLiteral("labadmin")));
    // One queued user answers the single login dialog.
    LoginAnswers << QStringLiteral("sa");
    Session().expect(CommonDbExistsSql).returnsRows({QStringLiteral("DbExists")}, {{true}});
    Click(form.actVerifyCommonDb);

    EXPECT_EQ(Dm->SetLoginDataCalls, 1);
    EXPECT_EQ(LoginDialogs, 1);
    // Three connects: the refused one, master again with the new login, then the common database.
    EXPECT_EQ(Session().connects().size(), 3) << "refused, master again, then the common database";
    EXPECT_EQ(DatabaseOfConnects(1), QStringLiteral("master"));
    // The typed user is kept as the login after the command.
    EXPECT_EQ(Dm->Login, QStringLiteral("sa"));
    EXPECT_TRUE(Dm->IsConnected());
    // A login refusal is handled by asking again and never reaches the error handler.
    EXPECT_TRUE(Errors.Messages.isEmpty());
}

TEST_F(MaintenanceCommandsTest, CancellingTheLoginToMasterEndsSilentlyWithTheDatabaseRestored)
{
    TMainForm &form = CreateForm();
    // The login fails and no answer is queued, so the login dialog is cancelled.
    Session().failNextConnect(FakeMsSqlSession::loginFailed(QStringLiteral("labadmin")));
    Click(form.actVerifyCommonDb);

    EXPECT_EQ(LoginDialogs, 1);
    EXPECT_FALSE(Dm->IsConnected());
    EXPECT_EQ(Dm->GetDatabaseName(), CommonDb);
    // A cancelled login ends without an error or a message.
    EXPECT_TRUE(Errors.Messages.isEmpty());
    EXPECT_FALSE(form.IsVerifyingCommonDb());
}

TEST_F(MaintenanceCommandsTest, AnotherServerErrorAtMasterIsShownAsADatabaseError)
{
    TMainForm &form = CreateForm();
    // Any connect error other than a login failure takes the database error path.
    Session().failNextConnect(FakeMsSqlSession::sqlError(
        10060, QStringLiteral("TCP Provider: Timeout error."), QStringLiteral("08001")));
    Click(form.actVerifyCommonDb);

    // Exactly one dialog appears; the server's text becomes its content, with no login dialog.
    ASSERT_EQ(Dialogs->shown().size(), 1);
    EXPECT_TRUE(Dialogs->last().instruction.startsWith(QStringLiteral("Databasfel")));
    EXPECT_EQ(Dialogs->last().content, QStringLiteral("TCP Provider: Timeout error."));
    EXPECT_FALSE(Dm->IsConnected());
    EXPECT_EQ(Dm->GetDatabaseName(), CommonDb);
    EXPECT_EQ(form.ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
}

TEST_F(MaintenanceCommandsTest, RefusedRightsRestoreTheCommonDatabaseAndCloseTheConnection)
{
    TMainForm &form = CreateForm();
    // A built-in user without rights makes the command ask for a login with higher rights. No
    // answer is queued, so that login is cancelled.
    Dm->Login = QStringLiteral("VimoDuxUser");
    Click(form.actVerifyCommonDb);  // the login dialog is cancelled

    // The only dialog is the higher-rights notice.
    EXPECT_EQ(Dialogs->instructions(), QStringList({"Högre behörighet krävs"}));
    EXPECT_FALSE(Dm->IsConnected());
    EXPECT_EQ(Dm->GetDatabaseName(), CommonDb) << "left on master, every later connect would go there";
    EXPECT_EQ(form.ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
    EXPECT_FALSE(form.IsVerifyingCommonDb());
    // A later connect goes to the common database, which shows that master was not left as the
    // database name.
    form.ConnectToDatabase(true);
    EXPECT_EQ(Session().database(), CommonDb);
}

TEST_F(MaintenanceCommandsTest, ErrorsWhileCheckingOrCreatingCloseTheConnectionOnTheCommonDatabase)
{
    // A server error is shown as a database error; a failed creation script goes to the error
    // handler with the collected text.
    struct Case {
        const char *Label;
        bool Exists;
        bool ScriptFails;
    };
    // Each case builds a fresh window, since CreateForm replaces the one from the case before.
    for (const Case &c : {Case{"check fails", true, false}, Case{"creation fails", false, true}}) {
        SCOPED_TRACE(c.Label);
        // Queued before the click; in the creation case it answers the creation question.
        Dialogs->answer(mrYes);
        TMainForm &form = CreateForm();
        if (c.ScriptFails) {
            Session().expect(CommonDbExistsSql).returnsRows({QStringLiteral("DbExists")}, {{false}});
            // Batches 0 to 3 succeed and batch 4 fails with a server error.
            for (const QString &batch : CreateCommonDbBatches.mid(0, 4))
                Session().expect(batch).returnsRowCount(-1);
            Session().expect(CreateCommonDbBatches.at(4)).fails(FakeMsSqlSession::sqlError(
                1801, QStringLiteral("Database 'VimoDUXLabs' already exists.")));
        } else {
            // The existence query itself fails with a permission error.
            Session().expect(CommonDbExistsSql).fails(FakeMsSqlSession::sqlError(
                229, QStringLiteral("The SELECT permission was denied.")));
        }
        Click(form.actVerifyCommonDb);
        EXPECT_FALSE(Dm->IsConnected());
        EXPECT_EQ(Dm->GetDatabaseName(), CommonDb);
        if (c.ScriptFails) {
            // A failed creation script reaches the error handler once, and its text includes the
            // server's message.
            ASSERT_EQ(Errors.Messages.size(), 1);
            EXPECT_TRUE(Errors.Messages.first().contains(QStringLiteral("already exists")));
        } else {
            // A failed check is shown as a database error dialog instead.
            EXPECT_TRUE(Dialogs->last().instruction.startsWith(QStringLiteral("Databasfel")));
        }
        // Clears collected messages and the window so the next case starts with nothing of this
        // one.
        Errors.Messages.clear();
        Form.reset();
    }
}

// ---- "Verifiera db-användare..." and "Verifiera fil-databas..." -------------------------------

TEST_F(MaintenanceCommandsTest, TheUserCheckRunsItsScriptsForTheCommonDatabaseAndEveryLab)
{
    // Starts connected, as the command needs an open connection to be enabled in the click.
    TMainForm &form = CreateConnectedForm();
    Dialogs->answer(mrYes);
    // The four statements the scripts send, in order: two for the common and files databases, then
    // one per lab in register order.
    const QStringList expected{"CREATE LOGIN [VimoDuxAdmin] FOR [VimoDUXLabs]", "CREATE USER [VimoDuxUser] FOR [VimoDUXFiles]",
                               "ALTER ROLE db_owner ADD MEMBER [VimoDuxAdmin] IN [DuxNorr]",
                               "ALTER ROLE db_owner ADD MEMBER [VimoDuxAdmin] IN [DuxSyd]"};
    for (const QString &sql : expected)
        Session().expect(sql).returnsRowCount(-1);
    Click(form.VerifyDbUserAction);

    Session().verify();
    const auto confirm = Dialogs->shown().at(0);
    EXPECT_EQ(confirm.title, QStringLiteral("Verifiera användare"));
    EXPECT_EQ(confirm.instruction, QStringLiteral("Vill du verifiera användare?"));
    EXPECT_TRUE(confirm.content.startsWith(QStringLiteral("Kontrollerar att VIMOs standardanvändare")));
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("Klart!"));
    EXPECT_EQ(Dialogs->last().content, QStringLiteral("VIMOs standardanvändare är verifierade."));
    // The command reconnects exactly once at its end to bring the window back to its database.
    EXPECT_EQ(Dm->ReconnectCalls, 1);
    EXPECT_FALSE(form.IsUpdating());
}

TEST_F(MaintenanceCommandsTest, AServerRefusingPermissionIsAnsweredWithBehorighetSaknas)
{
    TMainForm &form = CreateConnectedForm();
    Dialogs->answer(mrYes);
    // The first script is refused for lack of permission.
    Session().expect(QStringLiteral("CREATE LOGIN [VimoDuxAdmin] FOR [VimoDUXLabs]"))
        .fails(FakeMsSqlSession::sqlError(15247, QStringLiteral("User does not have permission to perform this action.")));
    Click(form.VerifyDbUserAction);

    // A permission refusal becomes a "Behörighet saknas" dialog, does not reach the error handler,
    // and still ends with one reconnect.
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("Behörighet saknas"));
    EXPECT_EQ(Dialogs->last().content,
              QStringLiteral("Du måste vara inloggad med högre rättigheter för att få köra användar-scripts"));
    EXPECT_TRUE(Errors.Messages.isEmpty());
    EXPECT_FALSE(form.IsUpdating());
    EXPECT_EQ(Dm->ReconnectCalls, 1);
    EXPECT_TRUE(Dm->IsConnected());
}

TEST_F(MaintenanceCommandsTest, AMissingScriptPackageTellsTheUserToUpdateTheVersionFirst)
{
    TMainForm &form = CreateConnectedForm();
    // The script package the command needs is reported missing.
    Scripts->PackageMissing = true;
    Dialogs->answer(mrYes);
    Click(form.VerifyDbUserAction);
    // The missing package becomes one error telling the user to run "Uppdatera version" first.
    EXPECT_EQ(Errors.Messages,
              QStringList({"Fil med internt nummer 17 finns inte på servern.\rGå till fliken \"Din server\" och kör "
                           "\"Uppdatera version\""}));
    EXPECT_FALSE(form.IsUpdating());
    EXPECT_EQ(Dm->ReconnectCalls, 1);
}

TEST_F(MaintenanceCommandsTest, ABuiltInLoginMustLogInAgainAndCancellingEndsWithoutReconnecting)
{
    TMainForm &form = CreateConnectedForm();
    // Built-in user: the files database command first asks for a login, which is cancelled since
    // no answer is queued.
    Dm->Login = QStringLiteral("VimoDuxUser");
    Click(form.VerifyFileDbAction);

    EXPECT_EQ(Dialogs->instructions(), QStringList({"Högre behörighet krävs"}));
    EXPECT_EQ(LoginDialogs, 1);
    // After a cancelled login the command ends without reconnecting and without sending any
    // statement.
    EXPECT_EQ(Dm->ReconnectCalls, 0);
    EXPECT_TRUE(Statements().isEmpty());
}

TEST_F(MaintenanceCommandsTest, AWindowsLoginCountsAsHigherRights)
{
    TMainForm &form = CreateConnectedForm();
    // The login name "Windows" counts as higher rights: no login dialog, the question comes
    // directly.
    Dm->Login = QStringLiteral("Windows");
    Dialogs->answer(mrNo);
    Click(form.VerifyFileDbAction);
    EXPECT_EQ(Dialogs->instructions(), QStringList({"Vill du verifiera fildatabasen?"}));
    EXPECT_EQ(Dm->ReconnectCalls, 1) << "the window goes back to its database in every case";
}

TEST_F(MaintenanceCommandsTest, TheFilesDatabaseQuestionWarnsOnlyWhenFilesAreStored)
{
    // Runs once with files stored in the files database and once without; each run builds its own
    // window.
    for (const bool filesInDb : {true, false}) {
        SCOPED_TRACE(filesInDb);
        TMainForm &form = CreateConnectedForm();
        Dbu->FilesInDb = filesInDb;
        Dialogs->answer(mrNo);
        Click(form.VerifyFileDbAction);
        const auto question = Dialogs->last();
        EXPECT_EQ(question.title, QStringLiteral("Verifiera fildatabasen"));
        // The question starts with the "already exists" warning only when files are stored, and
        // has no content otherwise.
        EXPECT_EQ(question.content.startsWith(QStringLiteral("Fildatabasen finns redan.")), filesInDb);
        EXPECT_EQ(question.content.isEmpty(), !filesInDb);
        Form.reset();
    }
}

TEST_F(MaintenanceCommandsTest, AFailingFilesDatabaseCreationIsAFilesDatabaseErrorAndEndsTheBusyState)
{
    TMainForm &form = CreateConnectedForm();
    bool busyMeanwhile = false;
    // Records whether the window is busy while the job runs, then fails the job.
    Dbu->CreateFilesDb = [&] {
        busyMeanwhile = form.IsUpdating();
        throw vimo::Exception(QStringLiteral("FILESTREAM feature is disabled."));
    };
    Dialogs->answer(mrYes);
    Click(form.VerifyFileDbAction);
    // The window is busy during the job and stops being busy after the failure.
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(form.IsUpdating());
    // The handler gets the window's own message, not the exception's text.
    EXPECT_EQ(Errors.Messages, QStringList({"Kan inte skapa fil-databasen"}));
    EXPECT_EQ(Dm->ReconnectCalls, 1);
}

TEST_F(MaintenanceCommandsTest, AVerifiedFilesDatabaseSaysWhatToDoNext)
{
    TMainForm &form = CreateConnectedForm();
    Dialogs->answer(mrYes);
    // The default CreateFilesDb does nothing, so the verification succeeds and the final
    // instructions are shown.
    Click(form.VerifyFileDbAction);
    EXPECT_EQ(Dialogs->last().content,
              QStringLiteral("Fildatabasen verifierad. Du måste nu\r1. Gå till fliken \"Din server\" och uppdatera "
                             "version.\r2. Gå tillbaka till denna flik och \"Verifiera db-användare\""));
}

TEST_F(MaintenanceCommandsTest, TheBaseDataCheckRunsOncePerLabInRegisterOrder)
{
    TMainForm &form = CreateConnectedForm();
    // One procedure call per lab, Norr before Syd as registered in SetUp; verify fails on a
    // missing call or the wrong order.
    Session().expect(QStringLiteral("EXEC [DuxNorr].dbo.CheckBaseData")).returnsRowCount(-1);
    Session().expect(QStringLiteral("EXEC [DuxSyd].dbo.CheckBaseData")).returnsRowCount(-1);
    Click(form.CheckAllClinicsAction);
    Session().verify();
    EXPECT_EQ(Dialogs->last().content, QStringLiteral("Basdata är kontrollerade."));
    // The base data check also ends with one reconnect.
    EXPECT_EQ(Dm->ReconnectCalls, 1);
}

// Run by DisplayLossTest in a child process on its display, which it ends while the first lab's
// script is held on the server: says when that script has begun, lets it end at the test's word,
// and writes down the second lab's script as the server takes it.
TEST_F(MaintenanceCommandsTest, BaseDataCheckHeldAtTheFirstLab)
{
    // An empty folder means the test was not started by the display-loss harness, so it skips.
    const QString folder = displayloss::ChildFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "run by DisplayLossTest only";
    // Static, so the detached thread can reach them without a capture.
    static QSemaphore started;
    static QSemaphore mayEnd;
    displayloss::WatchForEnding();
    TMainForm &form = CreateConnectedForm();
    // The first lab's call blocks on the server through the two semaphores until the thread below
    // releases mayEnd.
    Session().expect(QStringLiteral("EXEC [DuxNorr].dbo.CheckBaseData")).does([](FakeMsSqlSession &, const vimo::DbParams &) {
        FakeMsSqlSession::holdStatement(started, mayEnd);
        return vimo::DbResult();
    });
    // The second lab's call leaves a mark in the folder, which the parent test reads to see
    // whether the check went on.
    Session().expect(QStringLiteral("EXEC [DuxSyd].dbo.CheckBaseData")).does([folder](FakeMsSqlSession &, const vimo::DbParams &) {
        displayloss::WriteDown(folder, "checked");
        return vimo::DbResult();
    });
    // As the tool's start does.
    vimo::DisplayLoss::install();
    // When the display is lost, the window is told to finish its work without one.
    vimo::DisplayLoss::setHandler([&form] { form.FinishWorkWithoutDisplay(); });
    form.show();
    std::thread([folder] {
        // Waits a bounded time, a multiple of the session's bound, for the first call to start; if
        // it never starts, the thread gives up.
        if (!started.tryAcquire(1, 6 * vimo::XSession::kBoundMs))
            return;
        // The statement is released only when the parent opens the "held" gate.
        if (displayloss::WaitAtGate(folder, "held"))
            mayEnd.release();
    }).detach();
    // The display's loss ends the process from in here.
    Click(form.CheckAllClinicsAction);
    // Reaching this line means the process survived the display's loss, which the test counts as a
    // failure.
    ADD_FAILURE() << "the tool did not end with the display";
}

TEST_F(MaintenanceCommandsTest, ChangingTheLoginReconnectsWithTheTypedUser)
{
    TMainForm &form = CreateConnectedForm();
    // The single login dialog that the change opens is answered with this user.
    LoginAnswers << QStringLiteral("sa");
    Click(form.ChangeLoginAction);
    EXPECT_EQ(Dm->Login, QStringLiteral("sa"));
    EXPECT_TRUE(Dm->IsConnected());
}

TEST_F(MaintenanceCommandsTest, HantaraLabOpensTheLabList)
{
    TMainForm &form = CreateConnectedForm();
    // The lab list reads the server's user databases; this allows the read any number of times and
    // returns no rows.
    Session().allow(QStringLiteral("SELECT [name] FROM sys.databases WHERE database_id > 4 ORDER BY [name]"))
        .returnsRows({QStringLiteral("name")}, {});
    // Closes the shown form with whatever result it already has, so the list never waits for a
    // user.
    Dialogs->answerForm([](QDialog &AForm) { return AForm.result(); });
    Click(form.LabsAction);
    // Exactly one form, the lab list, was shown.
    EXPECT_EQ(Dialogs->formsShown(), QStringList({"frmLabList"}));
}

// ---- hidden functions and the database tool ---------------------------------------------------

TEST_F(MaintenanceCommandsTest, ModifierClicksOnTheLayoutAskForTheRightPassword)
{
    // Each key combination, with the password prompt it should open.
    struct Case {
        Qt::KeyboardModifiers Keys;
        const char *Instruction;  // null: nothing is asked
    };
    const Case cases[] = {
        {Qt::NoModifier, nullptr},
        {Qt::ShiftModifier, nullptr},
        {Qt::ShiftModifier | Qt::ControlModifier, "Ange lösenord för db-verktyg"},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, "Ange lösenord för dolda funktioner"},
    };
    TMainForm &form = CreateForm();
    // Every prompt is cancelled, so no password is ever checked here.
    Dialogs->setFallback(mrCancel);
    for (const Case &c : cases) {
        // Counting before each click shows that each click opens at most the one expected prompt.
        const int before = int(Dialogs->shown().size());
        // Calls the click handler directly with the keys held, without a mouse event.
        form.LayoutControlClick(c.Keys);
        if (!c.Instruction) {
            EXPECT_EQ(Dialogs->shown().size(), before);
            continue;
        }
        ASSERT_EQ(Dialogs->shown().size(), before + 1);
        EXPECT_EQ(Dialogs->last().instruction, QString::fromUtf8(c.Instruction));
        EXPECT_EQ(Dialogs->last().title, QStringLiteral("Lösen"));
    }
    // A busy window starts no database tool.
    form.SetUpdating(true);
    const int before = int(Dialogs->shown().size());
    form.LayoutControlClick(Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Dialogs->shown().size(), before);
}

TEST_F(MaintenanceCommandsTest, AClickOnTheLayoutItselfReadsTheKeysHeld)
{
    TMainForm &form = CreateForm();
    form.show();
    Dialogs->setFallback(mrCancel);
    // Sends a left-button release directly to the widget, carrying the modifiers the handler reads
    // from the event.
    const auto click = [&](QWidget *AWidget, Qt::KeyboardModifiers AKeys) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), AWidget->mapToGlobal(QPointF(1, 1)),
                            Qt::LeftButton, Qt::NoButton, AKeys);
        QCoreApplication::sendEvent(AWidget, &release);
    };
    click(form.LayoutControl, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Dialogs->instructions(), QStringList({"Ange lösenord för db-verktyg"}));
    click(form.LayoutControl, Qt::NoModifier);
    // A click without modifiers adds no prompt to the one already shown.
    EXPECT_EQ(Dialogs->shown().size(), 1);
    // The empty part of a tab is the layout's surface too.
    click(form.SetupTabs->currentWidget(), Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Dialogs->shown().size(), 2);
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("Ange lösenord för dolda funktioner"));
}

// A click on a control inside the layout is that control's; even the ones that do nothing with
// it (a label, a picture) pass it on to the layout, which must not take it for its own.
TEST_F(MaintenanceCommandsTest, AModifierClickOnAControlInTheLayoutOpensNothing)
{
    TMainForm &form = CreateForm();
    form.show();
    Dialogs->setFallback(mrCancel);
    // A disabled control leaves the click to its parent.
    form.CloseButton->setEnabled(false);
    for (QWidget *control : {static_cast<QWidget *>(form.ConnectionInfoLabel),
                             static_cast<QWidget *>(form.CloseButton)}) {
        for (Qt::KeyboardModifiers keys : {Qt::ShiftModifier | Qt::ControlModifier,
                                           Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier}) {
            // Both modifier combinations that open a prompt on the layout are sent to the control
            // itself.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), control->mapToGlobal(QPointF(1, 1)),
                                Qt::LeftButton, Qt::NoButton, keys);
            QCoreApplication::sendEvent(control, &release);
        }
        // No prompt appears for either control; the message names the control that opened one.
        EXPECT_TRUE(Dialogs->shown().isEmpty()) << control->objectName().toStdString()
                                                 << control->property("text").toString().toStdString();
    }
}

TEST_F(MaintenanceCommandsTest, TheRightPasswordTogglesTheHiddenItemsAndTheImageLocksAgain)
{
    TMainForm &form = CreateForm();
    form.show();
    // A wrong password reaches the error handler and keeps the hidden items locked.
    Dialogs->answerInput(mrOk, QStringLiteral("fel"));
    form.UnlockAdminAction->trigger();
    EXPECT_EQ(Errors.Messages, QStringList({"Felaktigt lösenord"}));
    EXPECT_FALSE(form.IsVimoUnlocked());
    EXPECT_FALSE(form.CustomerNoManuallyCheckBox->isVisible());

    // The right password unlocks and shows the checkboxes, the log button and the lock image.
    Dialogs->answerInput(mrOk, QStringLiteral("VimoAdm"));
    form.UnlockAdminAction->trigger();
    EXPECT_TRUE(form.IsVimoUnlocked());
    for (QWidget *item : {static_cast<QWidget *>(form.CustomerNoManuallyCheckBox),
                          static_cast<QWidget *>(form.ForceFetchCheckBox),
                          static_cast<QWidget *>(form.ViewScriptLogButton),
                          static_cast<QWidget *>(form.UnlockImage)})
        EXPECT_FALSE(item->isHidden()) << item->objectName().toStdString();

    // While unlocked any text locks again.
    Dialogs->answerInput(mrOk, QStringLiteral("x"));
    // While unlocked, any entered text locks again.
    form.UnlockAdminAction->trigger();
    EXPECT_FALSE(form.IsVimoUnlocked());

    Dialogs->answerInput(mrOk, QStringLiteral("VimoAdm"));
    form.UnlockAdminAction->trigger();
    // After unlocking again, a click on the lock image locks the window and hides the image and
    // the items.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.UnlockImage, &release);
    EXPECT_FALSE(form.IsVimoUnlocked());
    EXPECT_TRUE(form.UnlockImage->isHidden());
    EXPECT_TRUE(form.ForceFetchCheckBox->isHidden());
}

// One command-line case: the connection values to set and the exact command line expected.
struct CommandLineCase {
    const char *Label;
    const char *Server;
    const char *Database;
    const char *Login;
    const char *Expected;
};

class DatabaseToolCommandLine : public MaintenanceCommandsTest,
                                public ::testing::WithParamInterface<CommandLineCase> {};

// gtest prints each parameter with its label instead of its raw bytes.
void PrintTo(const CommandLineCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Label;
}

TEST_P(DatabaseToolCommandLine, IsBuiltPieceByPiece)
{
    const CommandLineCase &c = GetParam();
    // Starts connected, then overwrites the server, database, login and password the line is built
    // from.
    TMainForm &form = CreateConnectedForm();
    Dm->Server = QString::fromUtf8(c.Server);
    Dm->SetDatabaseName(QString::fromUtf8(c.Database));
    Dm->Login = QString::fromUtf8(c.Login);
    Dm->Pwd = QStringLiteral("hemligt");
    EXPECT_EQ(form.BuildDatabaseToolCommandLine(), QString::fromUtf8(c.Expected));
}

// The cases trace the pieces. "srv,1433" splits into host=srv and port=1433, while
// "srv\\SQLEXPRESS" has no comma and leaves the last piece empty. The login "Windows", in any
// letter case, fills the piece after openConsole with integratedSecurity and leaves the user and
// password piece empty, which gives "||". An empty database gives "|||host".
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseToolCommandLine,
    ::testing::Values(
        CommandLineCase{"SqlLoginWithPort", "srv,1433", "Lab1", "labadmin",
                        "-con \"name=KESTROVA VERKTYG|driver=mssql_ms|connect=true|openConsole=false||"
                        "user=labadmin|password=hemligt|database=Lab1|host=srv|port=1433\""},
        CommandLineCase{"WindowsLoginWithoutPort", "srv\\SQLEXPRESS", "Lab1", "Windows",
                        "-con \"name=KESTROVA VERKTYG|driver=mssql_ms|connect=true|openConsole=false|"
                        "prop.integratedSecurity=true||database=Lab1|host=srv\\SQLEXPRESS|\""},
        CommandLineCase{"WindowsInCapitalsWithoutDatabase", "srv", "", "WINDOWS",
                        "-con \"name=KESTROVA VERKTYG|driver=mssql_ms|connect=true|openConsole=false|"
                        "prop.integratedSecurity=true|||host=srv|\""}),
    [](const auto &AInfo) { return std::string(AInfo.param.Label); });

TEST_F(MaintenanceCommandsTest, TheDatabaseToolStartsFromItsUninstallEntry)
{
    TMainForm &form = CreateConnectedForm();
    // Not installed.
    Dialogs->answerInput(mrOk, QStringLiteral("VimoAdm"));
    // Without the uninstall entry the tool is not found: one error, and nothing is started.
    form.DatabaseManagerAction->trigger();
    ASSERT_EQ(Errors.Messages.size(), 1);
    EXPECT_EQ(Errors.Messages.first(),
              QStringLiteral("Verktyget finns inte installerat på datorn.\r\n\r\nUtför installation och försök igen."));

    vimo::Registry registry(vimo::RegistryHive::LocalMachine);
    // Writes the uninstall entry whose execute path points into the temporary root.
    ASSERT_TRUE(registry.openKey(
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vimo Database Manager_is1"), true));
    registry.writeString(QStringLiteral("Inno Setup CodeFile: ProgramExecutePath"),
                         Root.filePath(QStringLiteral("dbm/VimoDbManager")));
    {
        // Records the start instead of running a program; the start uses the stored path, the
        // built command line and that path's folder.
        RecordedShellStarts shell;
        Dialogs->answerInput(mrOk, QStringLiteral("VimoAdm"));
        form.DatabaseManagerAction->trigger();
        ASSERT_EQ(shell.Starts.size(), 1);
        EXPECT_EQ(shell.Starts.first().File, Root.filePath(QStringLiteral("dbm/VimoDbManager")));
        EXPECT_EQ(shell.Starts.first().Params, form.BuildDatabaseToolCommandLine());
        EXPECT_EQ(shell.Starts.first().Folder, Root.filePath(QStringLiteral("dbm")));
    }
    {
        // The recorded start reports code 2, which gives an error quoting the code and the
        // system's text for it.
        RecordedShellStarts shell(2);
        Errors.Messages.clear();
        Dialogs->answerInput(mrOk, QStringLiteral("VimoAdm"));
        form.DatabaseManagerAction->trigger();
        ASSERT_EQ(Errors.Messages.size(), 1);
        EXPECT_TRUE(Errors.Messages.first().startsWith(
            QStringLiteral("Uppstart av verktyget misslyckades.\r\n\r\nFelkod: 2\r\nFeltext: ")));
    }
    // A wrong password starts nothing.
    RecordedShellStarts shell;
    Dialogs->answerInput(mrOk, QStringLiteral("fel"));
    form.DatabaseManagerAction->trigger();
    EXPECT_TRUE(shell.Starts.isEmpty());
}

TEST_F(MaintenanceCommandsTest, RemoteControlStartsTheClientFromTheProgramFolder)
{
    TMainForm &form = CreateForm();
    // An empty file stands in the program folder under the client's name, so the window finds it
    // there.
    QFile client(Root.filePath(QStringLiteral("TeamViewerQS.exe")));
    ASSERT_TRUE(client.open(QIODevice::WriteOnly));
    client.close();
    ProgramSettings->Values[TProgramSettingsType::ProgramPath] = Root.path();
    RecordedShellStarts shell;
    form.RemoteControlAction->trigger();
    ASSERT_EQ(shell.Starts.size(), 1);
    // Paths are compared in canonical form, so a different but equal spelling of the path still
    // matches.
    EXPECT_EQ(QFileInfo(shell.Starts.first().File).canonicalFilePath(), QFileInfo(client).canonicalFilePath());
}

// Whether the client or the browser started is not examined: a failed start shows nothing.
TEST_F(MaintenanceCommandsTest, RemoteControlWithoutAWayToStartEndsQuietly)
{
    TMainForm &form = CreateForm();
    ProgramSettings->Values[TProgramSettingsType::ProgramPath] = Root.path();  // no client here
    // With no client in the folder the window starts the remote-control web address, and the start
    // reports that no program handles it.
    RecordedShellStarts shell(vimo::ShellCode::NoAssociation);
    form.RemoteControlAction->trigger();
    ASSERT_EQ(shell.Starts.size(), 1);
    EXPECT_TRUE(shell.Starts.first().File.endsWith(QStringLiteral("/fjarrstyrning")));
    // A failed start shows no dialog and reaches no handler.
    EXPECT_TRUE(Dialogs->shown().isEmpty());
    EXPECT_TRUE(Errors.Messages.isEmpty());
}

TEST_F(MaintenanceCommandsTest, HelpWithoutAHelpFileSaysSo)
{
    TMainForm &form = CreateForm();
    // No help file is in the temporary root, so the command reports it through the handler.
    form.HelpAction->trigger();
    ASSERT_EQ(Errors.Messages.size(), 1);
    EXPECT_TRUE(Errors.Messages.first().startsWith(QStringLiteral("Hjälpfilen finns inte")));
}

// ---- folders and the script log ----------------------------------------------------------------

TEST_F(MaintenanceCommandsTest, EachAndraButtonChangesItsOwnFolder)
{
    struct Case {
        const char *Label;
        // Member pointers let one loop body drive each button with its own action, setting and
        // label.
        QAction *TMainFormDesign::*Action;
        TProgramSettingsType Type;
        QLabel *TMainFormDesign::*PathLabel;
        const char *Caption;
    };
    const Case cases[] = {
        {"program", &TMainFormDesign::ChangeProgramFilesPathAction, TProgramSettingsType::ProgramPath,
         &TMainFormDesign::ProgramFilesLabel, "Sökväg för programfiler"},
        {"rapport", &TMainFormDesign::ChangeReportFilesPathAction, TProgramSettingsType::ReportPath,
         &TMainFormDesign::ReportFilesLabel, "Sökväg för rapportfiler"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        // Set before the window is created, so the dialog opens at the old folder.
        ProgramSettings->Values[c.Type] = Root.filePath(QStringLiteral("gammal"));
        TMainForm &form = CreateForm();
        const QString chosen = Root.filePath(QStringLiteral("ny/%1").arg(QLatin1String(c.Label)));
        QString startedAt;
        // Checks the caption, remembers where the dialog started, types the new folder and
        // accepts.
        Dialogs->answerForm([&](QDialog &AForm) {
            auto &dialog = static_cast<TDirectorySelectionForm &>(AForm);
            EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.Caption));
            startedAt = dialog.DirectoryEdit->text();
            dialog.DirectoryEdit->setText(chosen);
            return int(QDialog::Accepted);
        });
        (form.*c.Action)->trigger();
        EXPECT_EQ(startedAt, Root.filePath(QStringLiteral("gammal")));
        EXPECT_EQ(ProgramSettings->Values.value(c.Type).toString(), chosen);
        // The label's hint shows the chosen folder.
        EXPECT_EQ((form.*c.PathLabel)->toolTip(), chosen);

        // Cancelled: nothing changes.
        Dialogs->answerForm([](QDialog &) { return int(QDialog::Rejected); });
        (form.*c.Action)->trigger();
        EXPECT_EQ(ProgramSettings->Values.value(c.Type).toString(), chosen);
        Form.reset();
    }
}

namespace {

// Rests the mouse on the widget and gives the text its hint then shows, as the user reads it.
QString ShownHint(QWidget &AWidget)
{
    const QPoint at(2, 2);
    // A ToolTip help event at (2,2) is what Qt sends when the mouse rests there, so the widget
    // shows its hint as it would for a user.
    QHelpEvent help(QEvent::ToolTip, at, AWidget.mapToGlobal(at));
    QCoreApplication::sendEvent(&AWidget, &help);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const auto *tip = qobject_cast<QLabel *>(window);
        // Qt's tooltip is a top-level label with this object name; only a visible one counts.
        if (tip && tip->objectName() == QLatin1String("qtooltip_label") && tip->isVisible()) {
            const QString shown = vimo::shownText(*tip);
            // Hides the tooltip so it cannot be found again by the next call.
            QToolTip::hideText();
            return shown;
        }
    }
    // Without a hint the placeholder text makes the failed comparison readable instead of
    // returning an empty string.
    return QStringLiteral("(no hint shown)");
}

}  // namespace

// A folder is named by the settings or by the user; its hint shows the name as written, markup
// and double spaces included.
TEST_F(MaintenanceCommandsTest, FolderHintsShowTheFullPathsAsWritten)
{
    // The double space, the bold markup and the link would all change if the hint were read as
    // rich text, so an exact match proves plain text.
    const QString stored = Root.filePath(QStringLiteral("två  mellanslag/<b>fet</b>/<a href=\"http://127.0.0.1:9/x\">x</a>"));
    ProgramSettings->Values[TProgramSettingsType::ProgramPath] = stored;
    ProgramSettings->Values[TProgramSettingsType::ReportPath] = stored + QStringLiteral("/rapporter");
    TMainForm &form = CreateForm();
    form.show();
    // Switching to the about tab and processing events puts the folder labels on the screen so
    // their hints can show.
    form.SetupTabs->setCurrentIndex(TMainForm::flikAbout);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.ProgramFilesLabel->toolTip(), stored);
    EXPECT_EQ(ShownHint(*form.ProgramFilesLabel).toStdString(), stored.toStdString());
    EXPECT_EQ(ShownHint(*form.ReportFilesLabel).toStdString(), (stored + QStringLiteral("/rapporter")).toStdString());

    // The new folder carries italics markup, to check the hint set after a change as well.
    const QString chosen = Root.filePath(QStringLiteral("ny/<i>kursiv</i>"));
    Dialogs->answerForm([&](QDialog &AForm) {
        static_cast<TDirectorySelectionForm &>(AForm).DirectoryEdit->setText(chosen);
        return int(QDialog::Accepted);
    });
    form.ChangeReportFilesPathAction->trigger();
    EXPECT_EQ(form.ReportFilesLabel->toolTip(), chosen);
    EXPECT_EQ(ShownHint(*form.ReportFilesLabel).toStdString(), chosen.toStdString());
}

TEST_F(MaintenanceCommandsTest, VisaLogShowsTheLastRunsSpoolInTheViewer)
{
    TMainForm &form = CreateForm();
    QString caption;
    // Records the viewer's caption and closes it at once.
    Dialogs->answerForm([&](QDialog &AForm) {
        caption = AForm.windowTitle();
        return int(QDialog::Rejected);
    });
    form.ViewScriptLogAction->trigger();
    EXPECT_EQ(caption, QStringLiteral("Resultat av versions-hämtning"));
    // Showing the log reports no error, even though no run has written one in the temporary root.
    EXPECT_TRUE(Errors.Messages.isEmpty());
}

}  // namespace

// ---- closing while a command works on the server -----------------------------------------------

// A close asked for while a step changes a database is refused with the reason, without a loop
// of its own, and the step goes on; Ja, which ends the tool at once, is offered only while a
// command connects or reads. The statement named is held on the server until the close has
// been answered.
TEST_F(MaintenanceCommandsTest, ACloseWhileADatabaseIsChangedIsRefusedAndOnlyAReadOffersToEnd)
{
    const QString changing = QStringLiteral("Databasen ändras");
    const QString reading = QStringLiteral("Verktyget väntar på svar från servern");
    // A command, the statements it sends in order, the index of the one held on the server, and
    // the refusal text expected.
    struct Case {
        const char *what;
        bool connected;
        QStringList statements;  // what the command sends, in order
        int held;                // the one held while the close is asked for
        std::function<void(TMainForm &)> command;
        QString answer;
    };
    const QStringList userCheck{"CREATE LOGIN [VimoDuxAdmin] FOR [VimoDUXLabs]", "CREATE USER [VimoDuxUser] FOR [VimoDUXFiles]",
                                "ALTER ROLE db_owner ADD MEMBER [VimoDuxAdmin] IN [DuxNorr]",
                                "ALTER ROLE db_owner ADD MEMBER [VimoDuxAdmin] IN [DuxSyd]"};
    const QStringList baseData{"EXEC [DuxNorr].dbo.CheckBaseData", "EXEC [DuxSyd].dbo.CheckBaseData"};
    // Held indices: the third user script, the second lab, creation batch 5 (index 6 follows the
    // existence query), and the existence read. Only the read expects the offer to end.
    const Case cases[] = {
        {"Verifiera db-användare, between its scripts", true, userCheck, 2,
         [this](TMainForm &AForm) { Dialogs->answer(mrYes); Click(AForm.VerifyDbUserAction); }, changing},
        {"Basdata, the second lab", true, baseData, 1,
         [this](TMainForm &AForm) { Click(AForm.CheckAllClinicsAction); }, changing},
        {"the common database's creation, between its batches", false,
         QStringList{CommonDbExistsSql} + CreateCommonDbBatches, 6,
         [this](TMainForm &AForm) { Dialogs->answer(mrYes); Click(AForm.actVerifyCommonDb); }, changing},
        {"the common database's check, a read", false, {CommonDbExistsSql}, 0,
         [this](TMainForm &AForm) { Click(AForm.actVerifyCommonDb); }, reading},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The Dm outlives each case, so an unconnected case first closes any connection a case
        // before left open.
        if (!c.connected)
            Dm->Disconnect();
        TMainForm &form = c.connected ? CreateConnectedForm() : CreateForm();
        QSemaphore held;
        QSemaphore mayEnd;
        // Each statement gets a handler. The existence read answers "missing" so the creation goes
        // on, the others answer -1 rows, and only the chosen one blocks.
        for (int i = 0; i < c.statements.size(); ++i) {
            vimo::DbResult result;
            if (c.statements[i] == CommonDbExistsSql)
                result.resultSets.append(vimo::DbResultSet{{QStringLiteral("DbExists")}, {{false}}});
            else
                result.rowCounts.append(-1);
            Session().expect(c.statements[i]).does([&held, &mayEnd, result, hold = i == c.held](FakeMsSqlSession &,
                                                                                                   const vimo::DbParams &) {
                if (hold)
                    FakeMsSqlSession::holdStatement(held, mayEnd);
                return result;
            });
        }
        QString answeredWith;
        // Starts true, so a close that was never attempted also fails the EXPECT_FALSE below.
        bool closed = true;
        QTimer closer;
        // Keeps the timer firing while the window waits on the server, which is when the close
        // must be asked for.
        vimo::BusyWait::keepRunningDuringWaits(&closer);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // Does nothing until the held statement has begun.
            if (!held.tryAcquire())
                return;
            closer.stop();
            const int before = int(Dialogs->shown().size());
            // The close is asked for while the statement is held. A new dialog's instruction is
            // the answer; otherwise "nothing" is recorded.
            closed = form.close();
            answeredWith = Dialogs->shown().size() == before + 1 ? Dialogs->last().instruction : QStringLiteral("nothing");
            // Released only after the close is answered, so the refusal is seen while the step is
            // still running.
            mayEnd.release();
        });
        closer.start(10);
        c.command(form);
        closer.stop();

        EXPECT_EQ(answeredWith.toStdString(), c.answer.toStdString());
        EXPECT_FALSE(closed);
        // Every statement still ran, so the refused close did not stop the step.
        Session().verify();  // the step went on after the close
        // Clears the busy state left by the interrupted command before the window is destroyed.
        Form->SetUpdating(false);
        Form.reset();
    }
}

// The close handler disconnects, which waits for the server. A second close asked for during
// that wait (the title bar again) would count as accepted in Qt and take the window off the
// screen before the handler has decided: it is refused, the window stays until the first close
// is done, and then it closes.
TEST_F(MaintenanceCommandsTest, ACloseDuringTheCloseHandlersOwnWaitLeavesTheWindowOnTheScreen)
{
    TMainForm &form = CreateConnectedForm();
    form.show();
    ASSERT_TRUE(Dm->IsConnected());
    bool secondCloseAsked = false;
    bool onScreenAfterIt = false;
    // The server takes its time to close: until the second close has been asked for.
    QSemaphore mayClose;
    // The server's close blocks until the second close has been asked for, bounded at ten seconds.
    Session().setBeforeClose([&mayClose] {
        if (!mayClose.tryAcquire(1, 10000))
            ADD_FAILURE() << "the second close never came";
    });
    QTimer closer;
    vimo::BusyWait::keepRunningDuringWaits(&closer);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Acts once, and only while the disconnect is waiting.
        if (!vimo::BusyWait::isWaiting() || secondCloseAsked)
            return;
        secondCloseAsked = true;
        vimo::closeAsTheWindowSystemDoes(form.windowHandle());
        // The window is still on the screen if its native handle still exists right after the
        // second close.
        onScreenAfterIt = form.windowHandle() && form.windowHandle()->handle() != nullptr;
        mayClose.release();
    });
    // Interval 0 fires on every pass of the event loop, including the passes during the wait.
    closer.start(0);
    // The first close, sent the way the window system sends it; its handler disconnects and so
    // waits on the server.
    const bool closed = vimo::closeAsTheWindowSystemDoes(form.windowHandle());
    closer.stop();
    // Removes the hook so the closes of later tests do not wait.
    Session().setBeforeClose(nullptr);

    ASSERT_TRUE(secondCloseAsked) << "the disconnect did not wait";
    EXPECT_TRUE(onScreenAfterIt) << "the window left the screen before its close was decided";
    EXPECT_TRUE(closed);
    // Once the first close is done, the window is hidden and disconnected, and no dialog was
    // shown.
    EXPECT_TRUE(form.isHidden());
    EXPECT_FALSE(Dm->IsConnected());
    EXPECT_TRUE(Dialogs->shown().isEmpty()) << Dialogs->instructions().join(QLatin1Char(',')).toStdString();
}
