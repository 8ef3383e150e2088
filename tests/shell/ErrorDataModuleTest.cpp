/*
 * Checks how the error module turns each kind of raised error into one visible result: an error
 * dialog, a published message, or a new login followed by a reconnect. The fixture puts a scripted
 * dialog presenter in place, subscribes to text and files-database messages, and builds the module
 * on a recording database module. Raise throws the error inside a guarded handler, delivers the
 * posted reconnect events, and gathers only what that one call produced. ExpectDialog then checks
 * the common case: exactly one dialog and no other effect.
 */
#include "shell/ErrorDataModule.h"

#include "database/MsSqlLoginDialog.h"
#include "foundation/VimoBaseExceptions.h"
#include "platform/app/ActionGuard.h"
#include "platform/messages/MessageManager.h"
#include "platform/ui/DialogPresenter.h"
#include "shellifc/FileTransferIfc.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "tests/support/FakeMsSqlSession.h"
#include "tests/support/TestPictures.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace vimo;

namespace {

// Keeps every login data handed to SetLoginData, in order, so a test can count the logins one
// error caused and check the type of the last one.
class RecordingDm : public FakeMsSqlExDm {
public:
    QList<IMsSqlLoginDataPtr> loginData;
    void SetLoginData(const IMsSqlLoginDataPtr &AValue) override { loginData << AValue; }
};

class RecordingMainWindow : public QMainWindow {
public:
    int reconnects = 0;

protected:
    // Counts reconnect events that reach this window, then still passes every event to
    // QMainWindow::event so the window behaves as usual.
    bool event(QEvent *AEvent) override
    {
        if (AEvent->type() == WM_USER_RECONNECT_EVENT_TYPE)
            ++reconnects;
        return QMainWindow::event(AEvent);
    }
};

// What one error led to: the dialogs shown, the messages published, the logins handed over
// and the reconnects posted.
struct Outcome {
    QList<TaskDialogDesc> dialogs;
    QStringList texts;
    QList<QStringList> fileMessages;  // instruction, content, explanation
    // Logins and reconnects are the change caused by one Raise call, not running totals for the
    // fixture.
    int logins = 0;
    int reconnects = 0;
};

class ErrorDataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A dialog with no scripted answer is answered Ok, so no error dialog holds up a test.
        dialogs->setFallback(TaskDialogResult::Ok);
        // Both subscriptions collect messages published while the test runs. TearDown removes
        // them, so later fixtures do not fill these lists.
        textSub = MessageManager::defaultManager().subscribe<TextMessage>(
            [this](QObject *, const TextMessage &AMessage) { texts << AMessage.Value(); });
        fileSub = MessageManager::defaultManager().subscribe<TFileDatamoduleErrorMessage>(
            [this](QObject *, const TFileDatamoduleErrorMessage &AMessage) {
                fileMessages << QStringList{AMessage.ErrorInstr(), AMessage.ErrorContent(), AMessage.ErrorExpl()};
            });
    }
    void TearDown() override
    {
        MessageManager::defaultManager().unsubscribe(textSub);
        MessageManager::defaultManager().unsubscribe(fileSub);
    }

    // Raises the error inside a guarded handler, the way an action's error reaches the module.
    template <typename E>
    Outcome Raise(const E &AError)
    {
        // dialogs->shown() and loginData keep growing across Raise calls, so the outcome takes
        // only the part this call added. For example, 2 dialogs shown before and 3 after gives
        // mid(2), which is the one new dialog.
        const int shownBefore = dialogs->shown().size();
        const int loginsBefore = dm->loginData.size();
        texts.clear();
        fileMessages.clear();
        window.reconnects = 0;
        // guarded(...) returns a callable, and calling it at once throws inside the guard. The
        // guard passes the error to the module instead of letting it leave Raise.
        guarded([&] { throw AError; })();
        // The reconnect is posted, not sent. Delivering the pending events of that type to the
        // window now makes them count before the outcome is read.
        QCoreApplication::sendPostedEvents(&window, WM_USER_RECONNECT_EVENT_TYPE);
        Outcome outcome;
        outcome.dialogs = dialogs->shown().mid(shownBefore);
        outcome.texts = texts;
        outcome.fileMessages = fileMessages;
        outcome.logins = dm->loginData.size() - loginsBefore;
        outcome.reconnects = window.reconnects;
        return outcome;
    }

    // Members are built in declaration order. The presenter exists before scope installs it, and
    // dm exists before module takes it.
    std::shared_ptr<ScriptedDialogPresenter> dialogs = std::make_shared<ScriptedDialogPresenter>();
    ScopedDialogPresenter scope{dialogs};
    RecordingMainWindow window;
    std::shared_ptr<RecordingDm> dm = std::make_shared<RecordingDm>();
    std::shared_ptr<TErrorDataModule> module = std::make_shared<TErrorDataModule>(dm);
    QStringList texts;
    QList<QStringList> fileMessages;
    MessageManager::SubscriptionId textSub = 0;
    MessageManager::SubscriptionId fileSub = 0;
};

// Requires exactly one dialog, titled Fel and carrying the three given texts. It also requires
// that no message, login or reconnect came with it.
void ExpectDialog(const Outcome &AOutcome, const QString &AInstr, const QString &AContent, const QString &AExpl)
{
    ASSERT_EQ(AOutcome.dialogs.size(), 1);
    const TaskDialogDesc &dialog = AOutcome.dialogs.first();
    EXPECT_EQ(dialog.title, QStringLiteral("Fel"));
    EXPECT_EQ(dialog.instruction, AInstr);
    EXPECT_EQ(dialog.content, AContent);
    EXPECT_EQ(dialog.expandedText, AExpl);
    EXPECT_TRUE(AOutcome.texts.isEmpty());
    EXPECT_TRUE(AOutcome.fileMessages.isEmpty());
    EXPECT_EQ(AOutcome.logins, 0);
    EXPECT_EQ(AOutcome.reconnects, 0);
}

TEST_F(ErrorDataModuleTest, RefusedLoginWaitsADialogLoginAndPostsTheReconnect)
{
    // Reconnects can only be counted if the module posts them to this fixture's window, so that is
    // asserted before anything else.
    ASSERT_EQ(TErrorDataModule::ApplicationMainWindow(), &window);
    // A refused password shows no dialog. Instead, one dialog-login data object goes to the
    // database module and one reconnect reaches the window.
    const Outcome outcome = Raise(EVimoSqlUserPasswordInvalid(QStringLiteral("Login failed for user 'x'.")));
    EXPECT_TRUE(outcome.dialogs.isEmpty());
    EXPECT_EQ(outcome.logins, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<TMsSqlDialogLoginData>(dm->loginData.last()));
    EXPECT_EQ(outcome.reconnects, 1);
    EXPECT_EQ(int(WM_USER_RECONNECT_EVENT_TYPE), QEvent::User + 1025);
}

TEST_F(ErrorDataModuleTest, OwnErrorsAreShownInTheErrorDialog)
{
    // An inaccessible database is an information error too, but it asks for no new login.
    ExpectDialog(Raise(EVimoSqlDatabaseInaccessible(QStringLiteral("Cannot open database"))),
                 QStringLiteral("Inloggning i databasen misslyckad!"), QStringLiteral("Databasen är inte tillgänglig."),
                 QStringLiteral("Cannot open database"));
    ExpectDialog(Raise(EVimoInfo(QStringLiteral("Information"), QStringLiteral("Instr"), QStringLiteral("Meddelande"),
                                 QStringLiteral("Förklaring"), false)),
                 QStringLiteral("Instr"), QStringLiteral("Meddelande"), QStringLiteral("Förklaring"));
    ExpectDialog(Raise(EVimoBasException(QStringLiteral("Eget fel"))), QStringLiteral("Eget fel"), QString(), QString());
    // A plain Exception and a std::runtime_error both get Fel as instruction, their own text as
    // content, and no details.
    ExpectDialog(Raise(Exception(QStringLiteral("'abc' is not a valid integer value"))), QStringLiteral("Fel"),
                 QStringLiteral("'abc' is not a valid integer value"), QString());
    ExpectDialog(Raise(std::runtime_error("bad conversion")), QStringLiteral("Fel"), QStringLiteral("bad conversion"),
                 QString());
}

TEST_F(ErrorDataModuleTest, FilesDatabaseErrorsArePublishedNotShown)
{
    EFileDatamoduleError error(QStringLiteral("Parametervärden saknas"));
    // A files-database error is published as a TFileDatamoduleErrorMessage instead of being shown.
    // Its explanation is empty because it carries no inner error.
    const Outcome outcome = Raise(error);
    EXPECT_TRUE(outcome.dialogs.isEmpty());
    ASSERT_EQ(outcome.fileMessages.size(), 1);
    EXPECT_EQ(outcome.fileMessages.first(),
              (QStringList{QStringLiteral("Problem i fildatabasen"), QStringLiteral("Parametervärden saknas"), QString()}));
}

TEST_F(ErrorDataModuleTest, LostServerIsPublishedOnlyWhileTheMainConnectionIsClosed)
{
    const OdbcError gone = FakeMsSqlSession::serverGoneError();
    // While the main session is closed, a lost server is published only as a text message. After
    // session().open(), the same error shows the Databasfel dialog with the whole message as
    // details.
    const Outcome closed = Raise(gone);
    EXPECT_TRUE(closed.dialogs.isEmpty());
    EXPECT_EQ(closed.texts, QStringList{QStringLiteral("TCP Provider: Error code 0x2746")});

    dm->session().open();
    ExpectDialog(Raise(gone), QStringLiteral("Databasfel"),
                 QStringLiteral("Förbindelsen med databasservern bröts eller kunde inte upprättas."),
                 gone.Message());
}

// The driver's and the server's words are English on most machines: the dialog says in Swedish
// what happened and keeps their whole text in its details.
TEST_F(ErrorDataModuleTest, OtherDatabaseErrorsSaySwedishWhatHappenedWithTheWholeTextAsDetails)
{
    const OdbcError plain = FakeMsSqlSession::sqlError(208, QStringLiteral("Invalid object name 'Labs'."));
    ExpectDialog(Raise(plain), QStringLiteral("Databasfel"),
                 QStringLiteral("En tabell eller procedur som behövs finns inte i databasen."),
                 plain.Message());
    // When the message has text before its first bracket, that text ("Åtkomst nekad ") is added
    // straight onto Databasfel in the instruction. The content then gives the general server-error
    // sentence.
    const OdbcError prefixed(QStringLiteral("42000"), 229,
                             QStringLiteral("Åtkomst nekad [Microsoft][ODBC Driver 17 for SQL Server][SQL Server]"
                                            "The SELECT permission was denied."));
    ExpectDialog(Raise(prefixed), QStringLiteral("DatabasfelÅtkomst nekad "),
                 QStringLiteral("Databasservern svarade med ett fel."), prefixed.Message());
    const OdbcError timeout(QStringLiteral("HYT00"), 0, QStringLiteral("[FreeTDS][SQL Server]Query timeout expired"));
    ExpectDialog(Raise(timeout), QStringLiteral("Databasfel"),
                 QStringLiteral("Databasen svarade inte i tid, eller så avbröts kommandot."), timeout.Message());
}

TEST_F(ErrorDataModuleTest, DataAccessComponentErrorsStartALoginOnlyForTheLowerCasePasswordWord)
{
    // For IM006, the message text decides the result. Lower-case "lösenord" starts a login and a
    // reconnect, while "Lösenord saknas" (capital L) and IM002 both show the driver-problem
    // dialog.
    const Outcome password = Raise(OdbcError(QStringLiteral("IM006"), 0, QStringLiteral("Fel lösenord för DSN")));
    EXPECT_TRUE(password.dialogs.isEmpty());
    EXPECT_EQ(password.logins, 1);
    EXPECT_EQ(password.reconnects, 1);

    const QString driverProblem = QStringLiteral(
        "Databasdrivrutinen kunde inte användas. Kontrollera att en ODBC-drivrutin för SQL Server är "
        "installerad och rätt inställd.");
    ExpectDialog(Raise(OdbcError(QStringLiteral("IM006"), 0, QStringLiteral("Lösenord saknas"))),
                 QStringLiteral("Databasfel"), driverProblem, QStringLiteral("Lösenord saknas"));
    ExpectDialog(Raise(OdbcError(QStringLiteral("IM002"), 0,
                                 QStringLiteral("[unixODBC][Driver Manager]Data source name not found"))),
                 QStringLiteral("Databasfel"), driverProblem,
                 QStringLiteral("[unixODBC][Driver Manager]Data source name not found"));
}

// A server's words may hold anything, markup included; the dialog shows them as written and
// opens nothing.
TEST_F(ErrorDataModuleTest, AServersMarkupIsShownAsWritten)
{
    const QString words = QStringLiteral(
        "<b>b</b> [Microsoft][ODBC Driver 17 for SQL Server][SQL Server]Cannot open database \"Lab\" "
        "requested by the login. <a href=\"http://127.0.0.1:9/x\">x</a>");
    // Each case reaches the dialog by a different path. The loop needs one dialog per case and
    // names the case that fails.
    const struct {
        const char *what;
        std::function<Outcome()> raise;
    } cases[] = {
        {"database error", [&] { return Raise(OdbcError(QStringLiteral("42000"), 4060, words)); }},
        {"refused database", [&] { return Raise(EVimoSqlDatabaseInaccessible(words)); }},
        {"driver manager error", [&] { return Raise(OdbcError(QStringLiteral("IM002"), 0, words)); }},
        {"any other error", [&] { return Raise(Exception(words)); }},
    };
    for (const auto &c : cases) {
        const Outcome outcome = c.raise();
        ASSERT_EQ(outcome.dialogs.size(), 1) << c.what;
        EXPECT_TRUE(showsAsWritten(outcome.dialogs.first(), words)) << c.what;
    }
}

TEST_F(ErrorDataModuleTest, AbortShowsNothing)
{
    // EAbort gives nothing, whether it arrives through the guard or is passed straight to
    // ApplicationEventsException. shown().size() counts every dialog this fixture saw, so 0 covers
    // both calls.
    const Outcome outcome = Raise(EAbort());
    EXPECT_TRUE(outcome.dialogs.isEmpty());
    EXPECT_TRUE(outcome.texts.isEmpty());
    EXPECT_EQ(outcome.logins, 0);
    module->ApplicationEventsException(EAbort());
    EXPECT_EQ(dialogs->shown().size(), 0);
}

TEST(ErrorDataModule, IsTheApplicationHandlerWhileItLivesAndNeedsTheDatabaseModule)
{
    // Runs without the fixture, so no other module exists. A null database module throws that
    // exact message, and a live module is the application handler only until its scope ends.
    try {
        TErrorDataModule withoutModule(nullptr);
        FAIL() << "made without the database module";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Specified argument cannot be nil: datamodul"));
    }
    {
        TErrorDataModule module(std::make_shared<FakeMsSqlExDm>());
        EXPECT_TRUE(hasApplicationExceptionHandler());
    }
    EXPECT_FALSE(hasApplicationExceptionHandler());
}

}  // namespace
