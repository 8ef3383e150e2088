/*
 * Tests the admin SQL Server data module, and below it the extended and plain modules, mostly over
 * a scripted fake session handed in through a factory lambda, and in two tests through the real
 * FreeTDS driver. The fixture writes the settings file, subscribes to IntegerMessage and replaces
 * the login dialog's exec runner, so FUser plays the user and FDialogs counts dialogs; messages
 * and the module's listeners land in FEvents in arrival order. Connection definitions live in the
 * process-wide ConnectionDefManager, so they are forgotten before and after each test. The tests
 * check the definitions built, the logins sent, the order of announcements, threading, and how a
 * refused or cancelled login is recovered.
 */
#include "database/AdmMsSqlDM.h"
#include "database/MsSqlDbSettingsDUX.h"
#include "database/MsSqlLoginDialog.h"
#include "platform/messages/MessageManager.h"
#include "platform/odbc/OdbcDriverProfile.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/FakeMsSqlSession.h"
#include "tests/support/FakeTdsServer.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <thread>

namespace {

using vimo::ConnectionDefManager;
using vimo::FakeMsSqlSession;

// Names of the main and the files connection definitions in ConnectionDefManager, read through
// Def.
const QString SMain = QStringLiteral("VIMOQELDBSETTINGS");
const QString SFiles = QStringLiteral("FILESDBSETTINGS");

// The main connection module over a scripted SQL Server session, with the process-wide
// messages and the module's listeners written into one event list, in the order they came.
class AdmMsSqlDMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager is process-wide, so a definition left by an earlier test would otherwise be
        // found by this one.
        ForgetDefinitions();
        // AdminUser_Name and AdminPassword are the login an admin Connect sends, as the Connect
        // test checks with boss and pw.
        FFile.write("[Database]\nServer=LABSRV\nAdminUser_Name=boss\nAdminPassword=pw\nCommonDatabase=Labs\n");
        FSubscription = vimo::MessageManager::defaultManager().subscribe<vimo::IntegerMessage>(
            [this](QObject *, const vimo::IntegerMessage &m) { FEvents << QStringLiteral("message %1").arg(m.Value()); });
        // SetExecRunner hands back the runner it replaces, which TearDown puts back; with no FUser
        // set every dialog is rejected, that is cancelled.
        FPreviousRunner = TLoginForm::SetExecRunner([this](TLoginForm &form) {
            ++FDialogs;
            return FUser ? FUser(form) : int(QDialog::Rejected);
        });
    }

    void TearDown() override
    {
        // The module is released first, while the subscription and the exec runner still belong to
        // this test.
        FDm.reset();
        vimo::MessageManager::defaultManager().unsubscribe(FSubscription);
        TLoginForm::SetExecRunner(FPreviousRunner);
        ForgetDefinitions();
    }

    static void ForgetDefinitions()
    {
        for (const QString &name : {SMain, SFiles, QStringLiteral("temp")})
            ConnectionDefManager::instance().remove(name);
    }

    std::shared_ptr<TAdminMsSqlDM> MakeDm(TDefaultLoginType AType = TDefaultLoginType::Admin)
    {
        // The factory reads FSession when it is called, not when the lambda is made, so a test
        // that replaces FSession is served the new session.
        FDm = std::make_shared<TAdminMsSqlDM>(FSettings, AType, [this] { return FSession; });
        FDm->SetAfterConnectListener([this] { FEvents << QStringLiteral("after connect"); });
        FDm->SetAfterDisconnectListener([this] { FEvents << QStringLiteral("after disconnect"); });
        return FDm;
    }

    // The parameters as key=value strings in their stored order; the first test compares that
    // order too.
    QStringList Def(const QString &AName) { return ConnectionDefManager::instance().get(AName)->params().toStrings(); }
    QString LastConnect(const QString &AParam) { return FSession->connects().last().value(AParam); }
    // Returns the events so far and empties the list, so each check sees only what happened since
    // the last one.
    QStringList TakeEvents() { return std::exchange(FEvents, {}); }

    // The user types a login into the dialog and presses OK.
    static std::function<int(TLoginForm &)> Types(const QString &AUser, const QString &APassword)
    {
        // Captures by value so the function outlives this call; it returns the form's result after
        // OK, which becomes the dialog's result.
        return [=](TLoginForm &form) {
            form.UserEdit->setText(AUser);
            form.PasswordEdit->setText(APassword);
            form.OkButton->click();
            return form.result();
        };
    }

    vimo::DuxSettingsFile FFile;
    std::shared_ptr<TMsSqlDbSettingsDUX> FSettings = std::make_shared<TMsSqlDbSettingsDUX>(QStringLiteral("Dux"));
    std::shared_ptr<FakeMsSqlSession> FSession = std::make_shared<FakeMsSqlSession>();
    std::shared_ptr<TAdminMsSqlDM> FDm;
    QStringList FEvents;
    vimo::MessageManager::SubscriptionId FSubscription = 0;
    std::function<int(TLoginForm &)> FUser;
    int FDialogs = 0;
    TLoginForm::TExecRunner FPreviousRunner;
};

TEST_F(AdmMsSqlDMTest, MainDefinitionIsTheSettingsSectionWithEncryptionAndWithoutDatabase)
{
    // First case: Database=Old is dropped, the existing ODBCAdvanced keeps its value with
    // TrustServerCertificate=Yes appended after a semicolon, OwnKey passes through, and
    // Encrypt=Yes is added. Second case: with no ODBCAdvanced the option holds only
    // TrustServerCertificate=Yes.
    const struct {
        QByteArray ini;
        QStringList expected;
    } cases[] = {
        {"[Database]\nServer=S\nDatabase=Old\nODBCAdvanced=MARS_Connection=Yes\nOwnKey=1\n",
         {"DriverID=ODBC13MSSQLDRIVER", "Server=S", "ODBCAdvanced=MARS_Connection=Yes;TrustServerCertificate=Yes",
          "OwnKey=1", "Encrypt=Yes"}},
        {"[Database]\nServer=S\n", {"DriverID=ODBC13MSSQLDRIVER", "Server=S", "Encrypt=Yes",
                                    "ODBCAdvanced=TrustServerCertificate=Yes"}},
    };
    for (const auto &c : cases) {
        // Without this the definition built for the first case would still be in the manager for
        // the second.
        ForgetDefinitions();
        FFile.write(c.ini);
        MakeDm();
        EXPECT_EQ(Def(SMain), c.expected) << c.ini.constData();
        EXPECT_FALSE(FDm->IsConnected());
        EXPECT_FALSE(ConnectionDefManager::instance().exists(SFiles));
    }
    // Building the module alone connects nothing.
    EXPECT_TRUE(FSession->connects().isEmpty());
}

TEST_F(AdmMsSqlDMTest, ModuleNeedsItsSettings)
{
    // Returns the message of the exception thrown, or an empty string when none is thrown.
    const auto message = [](auto make) {
        try {
            make();
        } catch (const vimo::Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([] { TAdminMsSqlDM dm; }), QStringLiteral("Starta datamodulen med inställningsparameter!"));
    EXPECT_EQ(message([] { TMsSqlDatabaseDM dm; }), QStringLiteral("Starta datamodulen med inställningsparameter!"));
    EXPECT_EQ(message([] { TAdminMsSqlDM dm(nullptr, TDefaultLoginType::Admin); }),
              QStringLiteral("Specified argument cannot be nil: ini-fil-inställningarna"));
    // A failed construction leaves no main definition behind.
    EXPECT_FALSE(ConnectionDefManager::instance().exists(SMain));
}

TEST_F(AdmMsSqlDMTest, ConnectLogsInWithTheAdminLoginAndAnnouncesOnceTheFilesDefinitionIsBuilt)
{
    MakeDm();
    QStringList filesAtMessage;
    // The files definition is read at the moment the message arrives, which shows it is already
    // built when the connect is announced.
    const auto id = vimo::MessageManager::defaultManager().subscribe<vimo::IntegerMessage>(
        [&](QObject *, const vimo::IntegerMessage &) { filesAtMessage = Def(SFiles); });
    const vimo::DbConnectionPtr connection = FDm->Connect();
    vimo::MessageManager::defaultManager().unsubscribe(id);

    EXPECT_EQ(connection, FSession);
    EXPECT_TRUE(FDm->IsConnected());
    EXPECT_EQ(LastConnect("OSAuthent"), QStringLiteral("NO"));
    EXPECT_EQ(LastConnect("User_Name"), QStringLiteral("boss"));
    EXPECT_EQ(LastConnect("Password"), QStringLiteral("pw"));
    EXPECT_EQ(LastConnect("Server"), QStringLiteral("LABSRV"));
    // The message comes before the after-connect listener.
    EXPECT_EQ(TakeEvents(), QStringList({"message 2", "after connect"}));
    EXPECT_EQ(filesAtMessage, Def(SFiles));
    const auto files = ConnectionDefManager::instance().get(SFiles);
    EXPECT_EQ(files->value("DriverID"), QStringLiteral("ODBC13MSSQLDRIVER"));
    EXPECT_EQ(files->value("User_Name"), QStringLiteral("boss"));
    // VimoDUXFiles is not in the settings file; the server and the user are taken over from the
    // main login.
    EXPECT_EQ(files->value("Database"), QStringLiteral("VimoDUXFiles"));
    EXPECT_EQ(files->value("Server"), QStringLiteral("LABSRV"));
}

// On the main thread the window must not freeze while the server answers, yet the login dialog,
// the messages and the listeners belong to the main thread: only the server work leaves it.
TEST_F(AdmMsSqlDMTest, OnTheMainThreadOnlyTheServerWorkLeavesIt)
{
    MakeDm();
    QThread *main = QThread::currentThread();
    QStringList offMain;
    const auto note = [&](const QString &AWhat) {
        if (QThread::currentThread() != main)
            offMain << AWhat;
    };
    const auto id = vimo::MessageManager::defaultManager().subscribe<vimo::IntegerMessage>(
        [&](QObject *, const vimo::IntegerMessage &m) { note(QStringLiteral("message %1").arg(m.Value())); });
    FDm->SetAfterConnectListener([&] { note(QStringLiteral("after connect")); });
    FDm->SetAfterDisconnectListener([&] { note(QStringLiteral("after disconnect")); });
    FUser = [&](TLoginForm &form) {
        note(QStringLiteral("login dialog"));
        return Types(QStringLiteral("sa"), QStringLiteral("pw"))(form);
    };
    // Starts as the main thread, so if the statement never ran the EXPECT_NE below fails.
    QThread *statementThread = main;
    FSession->allow(QStringLiteral("SELECT 1")).does([&](FakeMsSqlSession &, const vimo::DbParams &) {
        statementThread = QThread::currentThread();
        return vimo::DbResult();
    });
    FDm->Connect();
    // The dialog login makes this the only dialog of the test, hence FDialogs is 1.
    FDm->ReLogin(std::make_shared<TMsSqlDialogLoginData>());
    FDm->GetConnection()->execute(QStringLiteral("SELECT 1"));
    vimo::MessageManager::defaultManager().unsubscribe(id);

    EXPECT_EQ(FDialogs, 1);
    EXPECT_EQ(LastConnect("User_Name"), QStringLiteral("sa"));
    EXPECT_TRUE(offMain.isEmpty()) << offMain.join(QStringLiteral(", ")).toStdString();
    EXPECT_NE(statementThread, main);
}

TEST_F(AdmMsSqlDMTest, MessagesFollowRealChangesOnly)
{
    MakeDm();
    // Reconnect while disconnected only connects: no close events come first.
    FDm->Reconnect();
    EXPECT_EQ(TakeEvents(), QStringList({"message 2", "after connect"}));
    // Connect while connected sends and announces nothing.
    FDm->Connect();
    EXPECT_TRUE(TakeEvents().isEmpty());
    FDm->Reconnect();
    EXPECT_EQ(TakeEvents(), QStringList({"message 3", "after disconnect", "message 2", "after connect"}));
    FDm->Disconnect();
    // A second Disconnect adds nothing; the journal holds exactly two connects and two
    // disconnects.
    FDm->Disconnect();
    EXPECT_EQ(TakeEvents(), QStringList({"message 3", "after disconnect"}));
    EXPECT_EQ(FSession->journal(), QStringList({"CONNECT", "DISCONNECT", "CONNECT", "DISCONNECT"}));
}

TEST_F(AdmMsSqlDMTest, BoundConnectionKeepsItsLoginUntilALoginIsRejected)
{
    MakeDm();
    FDm->Connect();
    // The settings change after the connect; Reconnect below still sends boss, the login bound to
    // the definition.
    FSettings->SetDbSettingValue(QStringLiteral("AdminUser_Name"), QStringLiteral("changed"));
    FDm->Reconnect();
    EXPECT_EQ(LastConnect("User_Name"), QStringLiteral("boss"));

    FDm->Disconnect();
    // Only the next connect fails.
    FSession->failNextConnect(FakeMsSqlSession::loginFailed(QStringLiteral("boss")));
    try {
        FDm->Connect();
        FAIL() << "a rejected login connected";
    } catch (const EVimoSqlUserPasswordInvalid &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Angivet lösenord eller användarnamn felaktigt."));
        // Expl carries the server's refusal, while Message is the tool's own text.
        EXPECT_EQ(e.Expl(), FakeMsSqlSession::loginFailed(QStringLiteral("boss")).Message());
    }
    EXPECT_FALSE(FDm->IsConnected());
    // After a plain Disconnect the bound definition had no login left to send.
    EXPECT_EQ(LastConnect("OSAuthent"), QStringLiteral("NO"));
    EXPECT_EQ(LastConnect("User_Name"), QString());

    // After the rejected login the settings are read again and the changed admin name is sent.
    FDm->Connect();
    EXPECT_EQ(LastConnect("User_Name"), QStringLiteral("changed"));
    EXPECT_TRUE(FDm->IsConnected());
}

TEST_F(AdmMsSqlDMTest, RefusedDatabaseAndOtherErrorsLeaveTheLoginAlone)
{
    MakeDm();
    FDm->Connect();
    FDm->Disconnect();
    FSettings->SetDbSettingValue(QStringLiteral("AdminUser_Name"), QStringLiteral("changed"));

    // Neither a refused database nor a gone server clears the login: the final connect still sends
    // the empty user name left by the plain Disconnect, not the changed setting.
    FSession->failNextConnect(FakeMsSqlSession::databaseInaccessible("Labs", "boss"));
    EXPECT_THROW(FDm->Connect(), EVimoSqlDatabaseInaccessible);
    FSession->failNextConnect(FakeMsSqlSession::serverGoneError());
    try {
        FDm->Connect();
        FAIL() << "connected to a server that is gone";
    } catch (const vimo::OdbcError &e) {
        EXPECT_EQ(e.kind(), vimo::DbErrorKind::ServerGone);
    }
    FDm->Connect();
    EXPECT_EQ(LastConnect("User_Name"), QString());
    // The failed connects add no events.
    EXPECT_EQ(TakeEvents(), QStringList({"message 2", "after connect", "message 3", "after disconnect",
                                         "message 2", "after connect"}));
}

TEST_F(AdmMsSqlDMTest, RejectedLoginIsRecoveredWithTheDialogLogin)
{
    MakeDm();
    FSession->failNextConnect(FakeMsSqlSession::loginFailed(QStringLiteral("boss")));
    EXPECT_THROW(FDm->Connect(), EVimoSqlUserPasswordInvalid);
    // After the refusal a dialog login is set; it is asked once and then used up, so GetLoginData
    // returns null.
    FDm->SetLoginData(std::make_shared<TMsSqlDialogLoginData>());
    FUser = Types(QStringLiteral("sa"), QStringLiteral("secret"));
    FDm->Connect();
    EXPECT_EQ(FDialogs, 1);
    EXPECT_EQ(LastConnect("User_Name"), QStringLiteral("sa"));
    EXPECT_EQ(LastConnect("Password"), QStringLiteral("secret"));
    EXPECT_EQ(FDm->GetLoginData(), nullptr);
    const TConnectionInfo info = FDm->GetConnectionInfo();
    // The database part is empty between the dashes; the password is kept in the info though not
    // shown on the line.
    EXPECT_EQ(info.FormatOneLine(), QStringLiteral("LABSRV -  - Inloggad: sa"));
    EXPECT_EQ(info.Pwd, QStringLiteral("secret"));
}

// A cancel in the login dialog ends that one connect silently. The cancelled login is used up:
// the next connect logs in again (and a refusal of it is reported) instead of aborting unseen.
TEST_F(AdmMsSqlDMTest, CancelledDialogEndsOnlyItsOwnConnect)
{
    // Three ways to leave a dialog login waiting; FUser is unset, so each dialog is cancelled.
    // nextUser is what the connect after the cancel sends: boss in the first two cases, an empty
    // name after ReLogin.
    const struct {
        const char *waitingBy;
        std::function<void(TAdminMsSqlDM &, const IMsSqlLoginDataPtr &)> makeWaiting;
        QString nextUser;
    } cases[] = {
        {"SetLoginData before the first connect",
         [](TAdminMsSqlDM &dm, const IMsSqlLoginDataPtr &login) {
             dm.SetLoginData(login);
             EXPECT_THROW(dm.Connect(), vimo::EAbort);
         },
         QStringLiteral("boss")},
        {"SetLoginData after a refused login",
         [this](TAdminMsSqlDM &dm, const IMsSqlLoginDataPtr &login) {
             FSession->failNextConnect(FakeMsSqlSession::loginFailed(QStringLiteral("boss")));
             EXPECT_THROW(dm.Connect(), EVimoSqlUserPasswordInvalid);
             dm.SetLoginData(login);
             EXPECT_THROW(dm.Connect(), vimo::EAbort);
         },
         QStringLiteral("boss")},
        {"ReLogin",
         [](TAdminMsSqlDM &dm, const IMsSqlLoginDataPtr &login) {
             dm.Connect();
             EXPECT_THROW(dm.ReLogin(login), vimo::EAbort);
         },
         QString()},
    };
    // ASSERT ends only the case at hand.
    auto check = [this](const auto &c) {
        ForgetDefinitions();
        // A fresh session so its connect list starts empty; the factory reads FSession, so MakeDm
        // picks it up.
        FSession = std::make_shared<FakeMsSqlSession>();
        FDialogs = 0;
        MakeDm();
        c.makeWaiting(*FDm, std::make_shared<TMsSqlDialogLoginData>());
        EXPECT_EQ(FDialogs, 1);
        EXPECT_EQ(FDm->GetLoginData(), nullptr);
        EXPECT_FALSE(FDm->IsConnected());
        // Connects sent so far, so the check below sees exactly one more.
        const qsizetype sent = FSession->connects().size();

        // After the cancel the next connect is really sent, and its refusal surfaces as a wrong
        // login rather than another abort.
        FSession->failNextConnect(FakeMsSqlSession::loginFailed(c.nextUser));
        EXPECT_THROW(FDm->Connect(), EVimoSqlUserPasswordInvalid);
        ASSERT_EQ(FSession->connects().size(), sent + 1);
        EXPECT_EQ(LastConnect("User_Name"), c.nextUser);
        FDm->Connect();
        EXPECT_TRUE(FDm->IsConnected());
        // The recovery needs no dialog: the count stays at the one cancelled dialog.
        EXPECT_EQ(FDialogs, 1);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.waitingBy);
        check(c);
    }
}

TEST_F(AdmMsSqlDMTest, ALoginGivenAfterACancelIsTheOneUsed)
{
    MakeDm();
    FDm->SetLoginData(std::make_shared<TMsSqlDialogLoginData>());
    // A cancelled dialog sends no connect and announces nothing.
    EXPECT_THROW(FDm->Connect(), vimo::EAbort);
    EXPECT_TRUE(FSession->connects().isEmpty());
    EXPECT_TRUE(FEvents.isEmpty());

    FUser = [](TLoginForm &form) {
        // With the OS login box checked the connect sends OSAuthent=YES and the info says Windows.
        form.OSInloggningCheckBox->setChecked(true);
        form.OkButton->click();
        return form.result();
    };
    FDm->SetLoginData(std::make_shared<TMsSqlDialogLoginData>());
    FDm->Connect();
    EXPECT_EQ(FDialogs, 2);
    EXPECT_EQ(LastConnect("OSAuthent"), QStringLiteral("YES"));
    EXPECT_EQ(FDm->GetConnectionInfo().LoggedInInfo, QStringLiteral("Windows"));
}

TEST_F(AdmMsSqlDMTest, ReLoginUsesALoginFetchedBeforeWithoutAskingAgain)
{
    MakeDm();
    FDm->Connect();
    TakeEvents();
    auto dialogLogin = std::make_shared<TMsSqlDialogLoginData>();
    FUser = Types(QStringLiteral("other"), QStringLiteral("pw2"));
    // Fetch runs the dialog now, so ReLogin uses the fetched login without a second dialog;
    // FDialogs counts that Fetch.
    dialogLogin->Fetch();
    FDm->ReLogin(dialogLogin);
    EXPECT_EQ(FDialogs, 1);
    EXPECT_EQ(LastConnect("User_Name"), QStringLiteral("other"));
    EXPECT_EQ(TakeEvents(), QStringList({"message 3", "after disconnect", "message 2", "after connect"}));
    // The files definition follows the new login.
    EXPECT_EQ(ConnectionDefManager::instance().get(SFiles)->value("User_Name"), QStringLiteral("other"));
}

TEST_F(AdmMsSqlDMTest, ServerChangeClosesOnlyForADifferentName)
{
    MakeDm();
    FDm->Connect();
    TakeEvents();
    // The same name keeps the connection; a name differing only in case closes it, so the
    // comparison is case-sensitive.
    FDm->SetServerName(QStringLiteral("LABSRV"));
    EXPECT_TRUE(FDm->IsConnected());
    FDm->SetServerName(QStringLiteral("labsrv"));
    EXPECT_FALSE(FDm->IsConnected());
    EXPECT_EQ(TakeEvents(), QStringList({"message 3", "after disconnect"}));
    EXPECT_EQ(FDm->GetServerName(), QStringLiteral("labsrv"));
    EXPECT_EQ(LastConnect("Server"), QStringLiteral("labsrv"));

    FSettings->SetServerName(QStringLiteral("NEWSRV"));
    // A server changed in the settings closes the connection on refresh; the later calls connect
    // again, to NEWSRV.
    FDm->RefreshInifileSettings();
    EXPECT_FALSE(FDm->IsConnected());
    FDm->SetDatabaseName(QStringLiteral("Labs"));
    FDm->RefreshInifileSettings();
    EXPECT_EQ(FDm->GetDatabaseName(), QStringLiteral("Labs"));
    EXPECT_EQ(LastConnect("Server"), QStringLiteral("NEWSRV"));
    EXPECT_EQ(FSession->database(), QStringLiteral("Labs"));
}

TEST_F(AdmMsSqlDMTest, UseDatabaseQuotesTheNameAsQuotenameDoes)
{
    MakeDm();
    // The closing bracket is doubled and the name wrapped in brackets: Lab]1 becomes [Lab]]1].
    FDm->UseDatabase(QStringLiteral("Lab]1"));
    EXPECT_EQ(FSession->statements().last(), QStringLiteral("USE [Lab]]1];"));
    EXPECT_EQ(FSession->database(), QStringLiteral("Lab]1"));
    // A name that tries to end the identifier stays one identifier.
    const QString sent = QStringLiteral("USE [Lab1]]; DROP DATABASE Labs; --];");
    // The fake is told to accept exactly this quoted text.
    FSession->allow(sent);
    FDm->UseDatabase(QStringLiteral("Lab1]; DROP DATABASE Labs; --"));
    EXPECT_EQ(FSession->statements().last(), sent);
}

TEST_F(AdmMsSqlDMTest, SettingsQuestions)
{
    MakeDm();
    // Both a server and a common database are needed: emptying either makes the answer false.
    EXPECT_TRUE(FDm->HasDbSettingsDefined());
    EXPECT_EQ(FDm->GetSettingsCommonDatabaseName(), QStringLiteral("Labs"));
    EXPECT_EQ(FDm->GetSettingsServerName(), QStringLiteral("LABSRV"));
    EXPECT_EQ(FDm->GetSettingsFileDatabaseName(), QStringLiteral("VimoDUXFiles"));
    // The settings file has no Database key.
    EXPECT_EQ(FDm->GetSettingsDatabaseName(), QString());
    EXPECT_EQ(FDm->GetConnectionDefName(), SMain);
    FSettings->SetServerName(QString());
    EXPECT_FALSE(FDm->HasDbSettingsDefined());
    FSettings->SetServerName(QStringLiteral("S"));
    FSettings->SetCommonDatabaseName(QString());
    EXPECT_FALSE(FDm->HasDbSettingsDefined());
}

TEST_F(AdmMsSqlDMTest, ConnectionInfoWithoutAMainDefinitionIsAllDashes)
{
    MakeDm();
    ConnectionDefManager::instance().remove(SMain);
    // With the main definition gone every field is a dash.
    EXPECT_EQ(FDm->GetConnectionInfo().FormatOneLine(), QStringLiteral("- - - - Inloggad: -"));
}

TEST_F(AdmMsSqlDMTest, WorksFromAPoolThreadAndAnnouncesThere)
{
    MakeDm();
    FDm->Connect();
    TakeEvents();
    Qt::HANDLE messageThread = nullptr;
    const auto id = vimo::MessageManager::defaultManager().subscribe<vimo::IntegerMessage>(
        [&](QObject *, const vimo::IntegerMessage &) { messageThread = QThread::currentThreadId(); });
    Qt::HANDLE workerThread = nullptr;
    // A plain std::thread, not a thread Qt started; the messages of the reconnect arrive on it.
    std::thread worker([&] {
        workerThread = QThread::currentThreadId();
        FDm->UseDatabase(QStringLiteral("Lab1"));
        FDm->Reconnect();
    });
    worker.join();
    vimo::MessageManager::defaultManager().unsubscribe(id);
    EXPECT_EQ(messageThread, workerThread);
    EXPECT_EQ(TakeEvents(), QStringList({"message 3", "after disconnect", "message 2", "after connect"}));
    // Releasing the module closes its session.
    FDm.reset();
    EXPECT_FALSE(FSession->isConnected());
}

// The window polls the list until it no longer says "discovering"; it must end, also when no
// server answers.
QStringList PollServers(TAdminMsSqlDM &ADm, QUdpSocket *AResponder = nullptr)
{
    // Loops while the first entry still says discovering, bounded at 20 seconds so the test always
    // ends; an empty list stops the loop at once.
    QStringList list;
    QElapsedTimer clock;
    clock.start();
    do {
        ADm.FillServersList(list);
        if (AResponder && AResponder->hasPendingDatagrams()) {
            QByteArray request(int(AResponder->pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 port = 0;
            AResponder->readDatagram(request.data(), request.size(), &from, &port);
            const QByteArray text = "ServerName;LABSRV;InstanceName;SQLEXPRESS;tcp;1433;;";
            // The reply is a byte 0x05, the text length as a 16-bit little-endian count (low byte,
            // then zero, enough while the text is under 256 bytes), then the text.
            AResponder->writeDatagram(QByteArray(1, 0x05) + char(text.size()) + char(0) + text, from, port);
        }
        QThread::msleep(20);
    } while (!list.isEmpty() && list.first().contains(QStringLiteral("discovering")) && clock.elapsed() < 20000);
    return list;
}

TEST_F(AdmMsSqlDMTest, ServerDiscoveryEndsWithWhatAnsweredOrNothing)
{
    MakeDm();
    QUdpSocket responder;
    ASSERT_TRUE(responder.bind(QHostAddress::LocalHost, 0));
    FDm->ServerDiscovery().setTarget(QHostAddress::LocalHost, responder.localPort());
    FDm->ServerDiscovery().setTimeoutMs(300);
    QStringList first;
    FDm->FillServersList(first);
    // The first call starts discovery and returns only the placeholder.
    EXPECT_EQ(first, QStringList{QStringLiteral("discovering...")});
    EXPECT_EQ(PollServers(*FDm, &responder), QStringList{QStringLiteral("LABSRV\\SQLEXPRESS")});
    QStringList kept;
    FDm->FillServersList(kept);
    // A finished result is kept for later calls.
    EXPECT_EQ(kept, QStringList{QStringLiteral("LABSRV\\SQLEXPRESS")});

    // MakeDm replaces FDm, releasing the first module; nothing answers the second one within its
    // 300 ms.
    auto silent = MakeDm();
    silent->ServerDiscovery().setTarget(QHostAddress::LocalHost, responder.localPort());
    silent->ServerDiscovery().setTimeoutMs(300);
    EXPECT_EQ(PollServers(*silent), QStringList());
    QStringList again;
    silent->FillServersList(again);
    // An empty result is not kept: the next call starts discovery again.
    EXPECT_EQ(again, QStringList{QStringLiteral("discovering...")});
}

// No SQL Server to reach: the real ODBC driver gives one clear error within the login time-out.
TEST_F(AdmMsSqlDMTest, UnreachableServerIsOneErrorWithinTheLoginTimeout)
{
    vimo::OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS"));
    // Accepts the connection and never says a word.
    QTcpServer silent;  // accepts the connection and never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The server parameter names the listener's port; LoginTimeout is 2.
    FFile.write(QStringLiteral("[Database]\nServer=127.0.0.1,%1\nLoginTimeout=2\n").arg(silent.serverPort()).toUtf8());
    // No session factory: this module goes through the real ODBC driver.
    auto dm = std::make_shared<TAdminMsSqlDM>(FSettings, TDefaultLoginType::Admin);
    try {
        dm->Connect();
        ADD_FAILURE() << "connected to a silent server";
    } catch (const vimo::OdbcError &e) {
        EXPECT_EQ(e.kind(), vimo::DbErrorKind::ServerGone) << e.Message().toStdString();
    }
    vimo::OdbcDriverProfile::setSqlServerDriver(QString());
    EXPECT_FALSE(dm->IsConnected());
    // It never connected, so nothing was announced.
    EXPECT_TRUE(FEvents.isEmpty());
}

// SQL Server refuses through the real FreeTDS driver: a wrong login becomes the tool's
// "wrong password" error and makes the next connect ask for a login; a database the login may
// not open is said to be inaccessible and the login stays as it was.
TEST_F(AdmMsSqlDMTest, RefusalsThroughFreeTdsAreToldApartAsSqlServerMeantThem)
{
    vimo::OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS"));
    vimo::FakeTdsServer server;
    const struct {
        // nextLogin is the user the connect after the refusal sends: the typed one after a wrong
        // login, boss again after a refused database.
        QVector<vimo::FakeTdsServer::ServerError> answer;
        QString instruction;
        QString message;
        QString nextLogin;
    } cases[] = {
        {vimo::FakeTdsServer::loginFailed(QStringLiteral("boss")), QStringLiteral("Inloggning i databasen misslyckad!"),
         QStringLiteral("Angivet lösenord eller användarnamn felaktigt."), QStringLiteral("typed")},
        {vimo::FakeTdsServer::databaseInaccessible(QStringLiteral("Labs"), QStringLiteral("boss")),
         QStringLiteral("Inloggning i databasen misslyckad!"), QStringLiteral("Databasen är inte tillgänglig."),
         QStringLiteral("boss")},
    };
    FUser = Types(QStringLiteral("typed"), QStringLiteral("pw2"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ForgetDefinitions();
        // No TLS in the fake server: the driver is told not to ask for it.
        FFile.write(QStringLiteral("[Database]\nServer=%1\nAdminUser_Name=boss\nAdminPassword=pw\n"
                                   "CommonDatabase=Labs\nLoginTimeout=5\nODBCAdvanced=Encryption=off\n")
                        .arg(server.serverParam())
                        .toUtf8());
        server.refuseLogins(c.answer);
        auto dm = std::make_shared<TAdminMsSqlDM>(FSettings, TDefaultLoginType::Admin);
        try {
            dm->Connect();
            ADD_FAILURE() << "the fake server let the login in";
        } catch (const EVimoSqlException &e) {
            EXPECT_EQ(e.Instr(), c.instruction);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_TRUE(e.Expl().contains(QLatin1String("Login failed for user 'boss'"))) << e.Expl().toStdString();
        }
        // What the error handler does after a refused login; only a rejected login is asked again.
        dm->SetLoginData(std::make_shared<TMsSqlDialogLoginData>());
        // The fake server refuses this attempt too, so it also throws.
        EXPECT_THROW(dm->Connect(), EVimoSqlException);
        EXPECT_EQ(server.loginUserNames().last(), c.nextLogin);
        EXPECT_FALSE(dm->IsConnected());
    }
    vimo::OdbcDriverProfile::setSqlServerDriver(QString());
    EXPECT_EQ(FDialogs, 1);
    EXPECT_TRUE(FEvents.isEmpty());
}

}  // namespace

namespace {

// The classes below the tool's own module: the extended one has listeners but sends no
// messages; the plain one keeps the database of the settings section and reads no common one.
TEST_F(AdmMsSqlDMTest, LowerModulesSendNoMessages)
{
    // Database=FromFile: the extended module does not send it, the plain one does.
    FFile.write("[Database]\nServer=LABSRV\nDatabase=FromFile\n");
    // A user login type sends VimoDuxUser as the user.
    auto ex = std::make_shared<TMsSqlDatabaseExDM>(FSettings, TDefaultLoginType::User, [this] { return FSession; });
    ex->SetAfterConnectListener([this] { FEvents << QStringLiteral("after connect"); });
    ex->Connect();
    // With the listener cleared Reconnect adds no event, and the module sends no messages of its
    // own, so only one event is left.
    ex->SetAfterConnectListener({});
    ex->Reconnect();
    EXPECT_EQ(TakeEvents(), QStringList({"after connect"}));
    EXPECT_EQ(LastConnect("User_Name"), QStringLiteral("VimoDuxUser"));
    EXPECT_EQ(LastConnect("Database"), QString());
    ex.reset();

    ForgetDefinitions();
    FSession = std::make_shared<FakeMsSqlSession>();
    auto plain = std::make_shared<TMsSqlDatabaseDM>(FSettings, TDefaultLoginType::OsAuthentication,
                                                    [this] { return FSession; });
    // The file has no common database, so the settings count as not defined.
    EXPECT_FALSE(plain->HasDbSettingsDefined());
    plain->Connect();
    EXPECT_EQ(LastConnect("Database"), QStringLiteral("FromFile"));
    EXPECT_EQ(LastConnect("OSAuthent"), QStringLiteral("YES"));
    plain->RefreshInifileSettings();
    // After the refresh GetDatabaseName is empty, though the connect sent FromFile.
    EXPECT_EQ(plain->GetDatabaseName(), QString());
    EXPECT_TRUE(FEvents.isEmpty());
}

}  // namespace
