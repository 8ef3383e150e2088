// The upgrade of a lab database with every real part but SQL Server: the script packages are
// real cabinets (made by gcab) in a files database reached through ODBC, the drop and create
// scripts are enciphered by openssl, the steps are a client-dataset file, the script runner is
// the real one; only the lab database is the scripted fake session.

#include "database/AdmMsSqlDM.h"
#include "database/LabController.h"
#include "foundation/VimoBaseExceptions.h"
#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcDriverProfile.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "tests/support/FakeTdsServer.h"
#include "tests/support/GcabCabinet.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SqliteFilesDb.h"
#include "tests/support/StubLabController.h"
#include "tests/update/FilesDbFixture.h"
#include "tests/update/ScriptPackageFixture.h"
#include "update/CabHandler.h"
#include "update/DbuHandling.h"
#include "update/FileDM.h"
#include "update/MsSqlScriptRunnerDM.h"
#include "update/ScriptHandling.h"

#include <QFile>
#include <QScopeGuard>

namespace {

// The fake session's current database; the runner fills each package's &1 with it, which turns the
// script texts below into the statements allowed for DuxNorr.
const QString LabDb = QStringLiteral("DuxNorr");
// One fixed time passed to makeCabinetWithGcab for every package.
const QDateTime kStamp(QDate(2024, 3, 1), QTime(10, 0, 0));

// Builds on FilesDbTest, whose files database holds the cabinets that storePackage writes and the
// real script handling reads.
class DbuUpgradeTest : public FilesDbTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so its files database exists before the packages are stored.
        FilesDbTest::SetUp();
        session().open();
        session().setDatabase(LabDb);
        // nr comes first because column() reads each row's first value.
        session().table(QStringLiteral("dbu")).columns = QStringList{QStringLiteral("nr"), QStringLiteral("datum")};
        session().table(QStringLiteral("Kunder")).columns = QStringList{QStringLiteral("id")};
        // The scripts that drop and re-create the procedures of the lab's database.
        session().allow(QStringLiteral("EXEC [DuxNorr].dbo.DropAll")).returnsRowCount(-1);
        session().allow(QStringLiteral("EXEC [DuxNorr].dbo.CreateAll")).returnsRowCount(-1);
        // Reads of dbu are answered from the fake table, so rows a test inserts count as applied
        // steps.
        session().allow(QStringLiteral("select * from dbu")).does([](vimo::FakeMsSqlSession &s, const vimo::DbParams &) {
            return s.selectAll(QStringLiteral("dbu"));
        });
        // Values 1 to 9 cover every Kunder insert and dbu insert the tests cause; each answer
        // writes that row into the fake table.
        for (int id = 1; id <= 9; ++id) {
            session().allow(QStringLiteral("INSERT INTO Kunder VALUES (%1)").arg(id)).does(inserting("Kunder", "id", id));
            session()
                .allow(QStringLiteral("insert into dbu(nr, datum) values(%1, CONVERT(DATE, SYSDATETIME()))").arg(id))
                .does(inserting("dbu", "nr", id));
        }
        // A statement that fails after earlier batches of its step have written, as step 3 of the
        // first test needs.
        session().allow(QStringLiteral("UPDATE Kunder SET id = 1/0"))
            .fails(vimo::FakeMsSqlSession::sqlError(8134, QStringLiteral("Divide by zero error encountered.")));
        // The drop script ends with GO and the create script does not; the runner sends each part
        // between GO lines as its own batch.
        storePackage(IScriptHandling::ScriptDrop, QStringLiteral("V8_Drop.sql"),
                     encipherWithOpenSsl(QStringLiteral("EXEC [&1].dbo.DropAll\r\nGO\r\n")));
        storePackage(IScriptHandling::ScriptCreate, QStringLiteral("V8_Create.sql"),
                     encipherWithOpenSsl(QStringLiteral("EXEC [&1].dbo.CreateAll\r\n")));
    }

    // Captures its arguments by copy, so the handler stays valid after this returns; each call
    // adds one row with AValue in the one column.
    static vimo::FakeMsSqlSession::Handler inserting(const char *ATable, const char *AColumn, int AValue)
    {
        return [=](vimo::FakeMsSqlSession &s, const vimo::DbParams &) {
            s.insertRow(QLatin1String(ATable), {{QLatin1String(AColumn), AValue}});
            return vimo::DbResult();
        };
    }

    vimo::FakeMsSqlSession &session() { return dm->session(); }

    // Wraps one file in a gcab cabinet named after the kind's number, then stores the cabinet's
    // bytes as that number's row with version 8.1.
    void storePackage(int AFileNumber, const QString &AName, const QByteArray &AContent)
    {
        const QString cabName = QString::number(AFileNumber) + QStringLiteral(".cab");
        const QString cab = makeCabinetWithGcab(path(QStringLiteral("src") + cabName), {{AName, AContent}}, true,
                                                path(cabName), kStamp);
        QFile file(cab);
        // ASSERT_TRUE here only leaves this helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        addRow(AFileNumber, cabName, QStringLiteral("8.1"), 1, file.readAll());
    }

    // The step list travels like the scripts: dbuStepsXml turns it into dbu.xml, stored as the
    // ScriptDbu package.
    void storeSteps(const TDbuSteps &ASteps)
    {
        storePackage(IScriptHandling::ScriptDbu, QStringLiteral("dbu.xml"), dbuStepsXml(ASteps));
    }

    QList<int> column(const char *ATable)
    {
        QList<int> values;
        for (const QVariantList &row : session().table(QLatin1String(ATable)).rows)
            values << row.value(0).toInt();
        return values;
    }

    std::shared_ptr<vimo::FakeMsSqlExDm> dm = std::make_shared<vimo::FakeMsSqlExDm>();
    std::shared_ptr<vimo::FakeDbSettings> settings = std::make_shared<vimo::FakeDbSettings>();
    // The real runner over the fake data module, so the session receives the batches the runner
    // makes of each script.
    std::shared_ptr<TMsSqlScriptRunnerDM> runner = std::make_shared<TMsSqlScriptRunnerDM>(dm, QString());
    std::shared_ptr<TScriptHandling> scripts =
        std::make_shared<TScriptHandling>(std::make_shared<TCabHandler>(), std::make_shared<TFileDM>());
    std::shared_ptr<TdmLabController> labs =
        std::make_shared<TdmLabController>(settings, dm, std::make_shared<TLabInfoFactory>(), false);
    // Declared last, so the members it takes are already built when it is.
    TDbuHandler handler{dm, settings, runner, scripts, labs};
};

}  // namespace

TEST_F(DbuUpgradeTest, AStepThatWritesAndThenFailsLeavesNoTraceAndTheEarlierStepsStay)
{
    // Step 1 counts as applied, so its insert of 9 never runs.
    session().insertRow(QStringLiteral("dbu"), {{QStringLiteral("nr"), 1}});
    storeSteps({{1, QStringLiteral("INSERT INTO Kunder VALUES (9)")},  // applied before: skipped
                {2, QStringLiteral("INSERT INTO Kunder VALUES (2)")},
                {3, QStringLiteral("INSERT INTO Kunder VALUES (3)\r\nGO\r\nUPDATE Kunder SET id = 1/0\r\nGO\r\n"
                                   "INSERT INTO Kunder VALUES (4)")},
                {5, QStringLiteral("INSERT INTO Kunder VALUES (5)")}});
    QStringList display;
    try {
        handler.ExecuteDbu([&](const QString &line) { display << line; });
        ADD_FAILURE() << "a failing step was reported as success";
    } catch (const vimo::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Fel i uppdatering nr 3\r\n  Divide by zero error encountered.\r\n"));
    }
    // Kunder keeps 2 alone: step 3's insert of 3 went with its rolled-back transaction and step 1
    // was skipped.
    EXPECT_EQ(column("Kunder"), QList<int>{2}) << "the failing step's own insert was rolled back";
    // Step 2 was recorded after its insert; the failed step 3 was not.
    EXPECT_EQ(column("dbu"), (QList<int>{1, 2})) << "no row for the failed step, the earlier ones kept";
    EXPECT_FALSE(session().isSingleUser(LabDb));
    EXPECT_EQ(session().database(), LabDb);
    EXPECT_FALSE(session().inTransaction());
    EXPECT_EQ(display, (QStringList{"Startar databas-uppdateringen", "Uppdatering nr 2", "Uppdatering nr 3",
                                    "Återställer databasen"}));
    const QStringList statements = session().statements();
    // The create script is the last thing sent, after the failed step.
    EXPECT_EQ(statements.last(), QStringLiteral("EXEC [DuxNorr].dbo.CreateAll")) << "the procedures are back";
    // Step 3 stops at its failing batch and step 5 is never started.
    EXPECT_FALSE(statements.contains(QStringLiteral("INSERT INTO Kunder VALUES (4)")));
    EXPECT_FALSE(statements.contains(QStringLiteral("INSERT INTO Kunder VALUES (5)")));
    EXPECT_TRUE(handler.GetErrorString().startsWith(QStringLiteral("Fel i uppdatering nr 3\r\n")));
}

TEST_F(DbuUpgradeTest, AStepNumberListedTwiceRunsTwiceWhenItWasNotAppliedBefore)
{
    // Both entries numbered 6 run in list order and each writes its own dbu row, so the count is
    // 2.
    storeSteps({{6, QStringLiteral("INSERT INTO Kunder VALUES (6)")}, {6, QStringLiteral("INSERT INTO Kunder VALUES (7)")}});
    EXPECT_EQ(handler.ExecuteDbu(nullptr), 2);
    EXPECT_EQ(column("Kunder"), (QList<int>{6, 7}));
    EXPECT_EQ(column("dbu"), (QList<int>{6, 6}));
    EXPECT_FALSE(session().isSingleUser(LabDb));
    EXPECT_EQ(handler.GetErrorString(), QString());
}

TEST_F(DbuUpgradeTest, WithoutADatabaseNameNothingIsLockedDroppedOrRun)
{
    storeSteps({{2, QStringLiteral("INSERT INTO Kunder VALUES (2)")}});
    session().setDatabase(QString());
    // The empty name raises EVimoInfo before any statement but the name query is sent.
    EXPECT_THROW(handler.ExecuteDbu(nullptr), EVimoInfo);
    EXPECT_EQ(session().statements(), QStringList{QStringLiteral("SELECT DB_NAME() AS CurrentDbName")});
    EXPECT_TRUE(column("Kunder").isEmpty());
}

TEST_F(DbuUpgradeTest, AMissingOrDamagedPackageStopsTheLabBeforeItIsLocked)
{
    storeSteps({{2, QStringLiteral("INSERT INTO Kunder VALUES (2)")}});
    // The create script was shipped unenciphered: it cannot be deciphered.
    scalar(QStringLiteral("DELETE FROM Files WHERE FileNumber = 10"));
    // Stored as plain bytes, so deciphering the create script fails.
    storePackage(IScriptHandling::ScriptCreate, QStringLiteral("V8_Create.sql"), "EXEC [&1].dbo.CreateAll");
    try {
        handler.ExecuteDbu(nullptr);
        ADD_FAILURE() << "upgraded without a create script";
    } catch (const vimo::Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Dekrypterings fel: "))) << e.Message().toStdString();
    }
    // A missing step list stops it just as early.
    scalar(QStringLiteral("DELETE FROM Files WHERE FileNumber IN (10, 12)"));
    // The create package is stored again, enciphered, so only the step list is missing this time.
    storePackage(IScriptHandling::ScriptCreate, QStringLiteral("V8_Create.sql"),
                 encipherWithOpenSsl(QStringLiteral("EXEC [&1].dbo.CreateAll\r\n")));
    // A missing package raises EDownloadFileMissing.
    EXPECT_THROW(handler.ExecuteDbu(nullptr), EDownloadFileMissing);

    // One name query per attempt and nothing else.
    EXPECT_EQ(session().statements(), (QStringList{QStringLiteral("SELECT DB_NAME() AS CurrentDbName"),
                                                   QStringLiteral("SELECT DB_NAME() AS CurrentDbName")}));
    EXPECT_FALSE(session().isSingleUser(LabDb));
    EXPECT_TRUE(column("Kunder").isEmpty());
}

namespace {

// Settings whose section "Database" is the map, as the main connection module reads it.
class SectionSettings : public vimo::FakeDbSettings {
public:
    // One key=value line per entry, which the main connection module reads as its Database
    // section.
    QStringList GetDbSettings() override
    {
        QStringList lines;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            lines << it.key() + QLatin1Char('=') + it.value();
        return lines;
    }
};

// The session (1 for the first) and the place in the server's requests of the batch received
// with this text; -1 for one not received.
std::pair<QString, qsizetype> whereReceived(const vimo::FakeTdsServer &AServer, const QString &ABatch)
{
    // Where this batch stands among the server's batches, counting from 0; only the first batch
    // with this text is looked for.
    const qsizetype wanted = AServer.batches().indexOf(ABatch);
    const QStringList requests = AServer.requests();
    qsizetype seen = -1;
    // Counts the requests ending in " batch"; the wanted-th gives the session (the request's first
    // word) and its place. For batches A, B and requests "1 login", "1 batch", "2 login", "2
    // batch", B is wanted 1 and found at place 3 on session 2.
    for (qsizetype i = 0; i < requests.size(); ++i)
        if (requests.at(i).endsWith(QLatin1String(" batch")) && ++seen == wanted)
            return {requests.at(i).section(QLatin1Char(' '), 0, 0), i};
    return {QString(), -1};
}

}  // namespace

// Through the real main connection module and FreeTDS: a step whose statement fails inside the
// driver leaves the driver's session busy. The step's work goes with that session, which the
// server rolls back, and the statement that returns the lab to multi-user mode and the create
// script reach the server on a new session: nothing but the driver's cancel goes to the old one.
TEST_F(DbuUpgradeTest, AStepThatFailsInTheDriverIsRolledBackAndTheLabReturnsToMultiUser)
{
    const vimo::ScopedEnv tdsVersion("TDSVER"), tdsHost("TDSHOST"), tdsPort("TDSPORT"), tdsQuery("TDSQUERY");
    vimo::OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS"));
    // Process-wide: the later tests of this program must not find them, whatever ends this one.
    const auto restore = qScopeGuard([] {
        vimo::OdbcDriverProfile::setSqlServerDriver(QString());
        vimo::ConnectionDefManager::instance().remove(QStringLiteral("VIMOQELDBSETTINGS"));
    });
    vimo::FakeTdsServer server;
    server.acceptLogins();
    server.answerRows(QStringLiteral("SELECT DB_NAME() AS CurrentDbName"), QStringLiteral("CurrentDbName"), {LabDb});
    // The server reports step 1 as applied, so the upgrade starts with step 2.
    server.answerRows(QStringLiteral("select * from dbu"), QStringLiteral("nr"), {QStringLiteral("1")});
    auto serverSettings = std::make_shared<SectionSettings>();
    serverSettings->values[QStringLiteral("Server")] = server.serverParam();
    serverSettings->values[QStringLiteral("LoginTimeout")] = QStringLiteral("30");
    serverSettings->values[QStringLiteral("ODBCAdvanced")] = QStringLiteral("Encryption=off");  // no TLS in the fake
    // The real main connection module, logging in as Admin over FreeTDS to the fake server.
    auto module = std::make_shared<TAdminMsSqlDM>(serverSettings, TDefaultLoginType::Admin);
    // The module serves both the engine's own queries and its real script runner; the lab
    // controller is the stub.
    TDbuHandler engine{module, settings, std::make_shared<TMsSqlScriptRunnerDM>(module, QString()), scripts,
                       std::make_shared<vimo::StubLabController>()};
    module->Connect();
    // The module points the files database's definition at its server as it connects; the
    // packages stay in the test's own files database.
    vimo::defineSqliteFilesDb(path(QStringLiteral("files.db")));
    // Step 2's insert reaches the server, and its second batch is the statement expected to fail
    // in the driver. So step 2 fails after writing, and step 3 must never be sent.
    storeSteps({{2, QStringLiteral("INSERT INTO Kunder VALUES (2)\r\nGO\r\n{call dbo.p('Dux\u0100')}")},
                {3, QStringLiteral("INSERT INTO Kunder VALUES (3)")}});
    try {
        engine.ExecuteDbu(nullptr);
        ADD_FAILURE() << "a failing step was reported as success";
    } catch (const vimo::Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Fel i uppdatering nr 2"))) << e.Message().toStdString();
    }
    // No transaction is left open on the module's connection.
    EXPECT_FALSE(module->GetConnection()->inTransaction());
    const auto [stepSession, failedAt] = whereReceived(server, QStringLiteral("INSERT INTO Kunder VALUES (2)"));
    ASSERT_GE(failedAt, 0);
    // Each batch is located by its first occurrence among the server's batches.
    const auto [unlockSession, unlockedAt] = whereReceived(server, TDbuHandler::MultiUserSql(LabDb));
    const auto [createSession, createdAt] = whereReceived(server, QStringLiteral("EXEC [DuxNorr].dbo.CreateAll"));
    EXPECT_GT(unlockedAt, failedAt) << "the lab is returned to multi-user mode";
    EXPECT_GT(createdAt, unlockedAt) << "the procedures are back";
    // After the failure, the step's session may only receive the driver's cancel, its attention
    // request.
    for (const QString &request : server.requests().mid(failedAt + 1)) {
        if (request.section(QLatin1Char(' '), 0, 0) == stepSession) {
            EXPECT_EQ(request.toStdString(), (stepSession + QStringLiteral(" attention")).toStdString());
        }
    }
    // Step 3 never reached the server.
    EXPECT_FALSE(server.batches().contains(QStringLiteral("INSERT INTO Kunder VALUES (3)")));
    // No dbu row was written for step 2, since the handler's insert into dbu for it would contain
    // values(2,.
    EXPECT_FALSE(server.batches().join(QLatin1Char('\n')).contains(QLatin1String("values(2,")));
    // Disconnects before the scope guard clears the driver choice.
    module->Disconnect();
}
