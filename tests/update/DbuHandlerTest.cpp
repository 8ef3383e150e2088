/*
 * Unit tests of TDbuHandler with every collaborator replaced by a fake. The lab database is the
 * scripted session, FakeScripts serves the scripts and RecordingRunner stands in for the script
 * runner, so each test sees which scripts ran, in what order, under which caption and with which
 * arguments, and what reached the session. In the fixture, the session answers each step's dbu
 * insert by adding that row, so recorded() shows which steps the handler counted as applied. The
 * tests cover skipped and failing steps, unreadable packages, lock and unlock failures, name
 * quoting, maintenance checks and the common and files databases.
 */
#include "update/DbuHandling.h"

#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoErrorListing.h"
#include "foundation/VimoUtilObj.h"
#include "shellifc/FileTransferIfc.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "tests/support/StubLabController.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// A script runner that runs nothing on the server: it records each run and, for a script text
// listed in `failing`, collects a SQL Server error under the current caption as the real runner
// does (the run itself returns normally).
class RecordingRunner : public IMsSqlScriptRunner {
public:
    // A run without arguments still ends in a space, as in "uppdatering nr 1: STEP1 ", and a run
    // under an empty caption starts with ": ", as the maintenance tests expect.
    QStringList runs;  // "<caption>: <script> <args>"
    // Matched against the exact script text, or the script name for ExecuteOneScript; a match only
    // adds the message to errors, so the handler must read GetScriptErrorString to learn that a
    // script failed.
    QMap<QString, QString> failing;  // script text -> server message
    QString caption;
    TVimoErrorListing errors;

    void ExecuteFromStream(QIODevice &, const QStringList &) override {}
    void ExecuteFromString(const QString &AString, const QStringList &AArguments) override
    {
        runs << caption + QStringLiteral(": ") + AString + QLatin1Char(' ') + AArguments.join(QLatin1Char(','));
        if (failing.contains(AString))
            errors.AddError(caption, failing.value(AString));
    }
    // The name stands in for the script text, so failing and the expected runs use names such as
    // CREATECOMMONDB and CREATEFILESDB.
    void ExecuteOneScript(const QString &AName, const QStringList &AArguments) override
    {
        ExecuteFromString(AName, AArguments);
    }
    void ExecuteScripts(const QStringList &, const QStringList &) override {}
    void CheckArguments(const QString &, const QStringList &) override {}
    // The caption stays until the next call, so every later run and collected error carries it.
    void SetErrorCaption(const QString &AInfo) override { caption = AInfo; }
    QString GetScriptErrorString() override { return errors.GetErrorMessage(); }
    QString GetSpool() override { return QStringLiteral("spool"); }
    QString GetSpoolFileName() override { return QString(); }
    // After this, GetScriptErrorString returns only what later runs collect.
    void ClearLoggings() override { errors.Clear(); }
};

// Serves scripts from memory: the step list for ScriptDbu and fixed texts for the other kinds. For
// a kind in unreadable it throws the vimo::Exception whose message the handler must pass on
// unchanged.
class FakeScripts : public IScriptHandling {
public:
    TDbuSteps steps;
    QSet<int> unreadable;  // kinds whose package is damaged
    QList<int> fetched;

    TDbuSteps GetDbuClientDatasetData() override
    {
        fetched << IScriptHandling::ScriptDbu;
        if (unreadable.contains(IScriptHandling::ScriptDbu))
            throw vimo::Exception(QStringLiteral("Filen dbu.xml kan inte läsas"));
        return steps;
    }
    QString GetScriptOfType(int AType) override
    {
        fetched << AType;
        if (unreadable.contains(AType))
            throw vimo::Exception(QStringLiteral("Dekrypterings fel: trasig"));
        // Drop and create map to DROPSCRIPT and CREATESCRIPT; any other kind gives SCRIPT plus its
        // number, e.g. SCRIPT13 in the base data check.
        return AType == TDbuHandler::ScriptDrop ? QStringLiteral("DROPSCRIPT")
               : AType == TDbuHandler::ScriptCreate ? QStringLiteral("CREATESCRIPT")
                                                    : QStringLiteral("SCRIPT%1").arg(AType);
    }
    QString GetScriptFileName(const QString &, int) override { return QString(); }
    // Never throws; gives PLAIN plus the kind, e.g. PLAIN17 and PLAIN18 in the user check.
    QString GetUnencryptedScriptOfType(int AType) override { return QStringLiteral("PLAIN%1").arg(AType); }
};

using StubLabs = vimo::StubLabController;

// The name the fake session reports as its current database; it is the drop and create scripts'
// argument and is named in the lock and unlock statements.
const QString LabDb = QStringLiteral("DuxNorr");

class DbuHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler asks for the lab's name with SELECT DB_NAME(), so the session is opened and
        // set to LabDb before any upgrade.
        dm->session().open();
        dm->session().setDatabase(LabDb);
        scripts->steps = {{1, QStringLiteral("STEP1")}, {2, QStringLiteral("STEP2")}, {3, QStringLiteral("STEP3")}};
        // After each step the handler writes the step's number to dbu with this exact statement;
        // answering it with an inserted row keeps the fake table in step with what was recorded.
        for (int nr = 1; nr <= 3; ++nr)
            session().allow(QStringLiteral("insert into dbu(nr, datum) values(%1, CONVERT(DATE, SYSDATETIME()))").arg(nr))
                .does([this, nr](vimo::FakeMsSqlSession &s, const vimo::DbParams &) {
                    s.insertRow(QStringLiteral("dbu"), {{QStringLiteral("nr"), nr}});
                    return vimo::DbResult();
                });
        // nr comes first because recorded() reads each row's first value as the step number.
        session().table(QStringLiteral("dbu")).columns = QStringList{QStringLiteral("nr"), QStringLiteral("datum")};
    }

    vimo::FakeMsSqlSession &session() { return dm->session(); }

    // Answers the read of dbu with the rows the table holds when the query arrives, so rows a test
    // inserted earlier count as applied steps.
    void serveDbu()
    {
        session().expect(QStringLiteral("select * from dbu")).does([](vimo::FakeMsSqlSession &s, const vimo::DbParams &) {
            return s.selectAll(QStringLiteral("dbu"));
        });
    }

    QList<int> recorded()
    {
        QList<int> nrs;
        for (const QVariantList &row : session().table(QStringLiteral("dbu")).rows)
            nrs << row.value(0).toInt();
        return nrs;
    }

    // Turns a failed upgrade into its message so tests can compare error texts; "<no error>" marks
    // an upgrade that threw nothing. Only vimo::Exception is caught, so any other exception
    // escapes and fails the test.
    QString runFailing(QStringList &display)
    {
        try {
            handler->ExecuteDbu([&](const QString &line) { display << line; });
        } catch (const vimo::Exception &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }

    std::shared_ptr<vimo::FakeMsSqlExDm> dm = std::make_shared<vimo::FakeMsSqlExDm>();
    std::shared_ptr<vimo::FakeDbSettings> settings = std::make_shared<vimo::FakeDbSettings>();
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::shared_ptr<FakeScripts> scripts = std::make_shared<FakeScripts>();
    std::shared_ptr<StubLabs> labs = std::make_shared<StubLabs>();
    // Declared last, so the fakes it takes already exist; tests change them through their own
    // pointers afterwards.
    std::shared_ptr<TDbuHandler> handler = std::make_shared<TDbuHandler>(dm, settings, runner, scripts, labs);
};

TEST_F(DbuHandlerTest, RunsAndRecordsOnlyTheMissingSteps)
{
    session().insertRow(QStringLiteral("dbu"), {{QStringLiteral("nr"), 2}});
    serveDbu();
    QStringList display;
    // The result counts the steps run, 1 and 3 here, hence 2.
    EXPECT_EQ(handler->ExecuteDbu([&](const QString &line) { display << line; }), 2);
    EXPECT_EQ(recorded(), (QList<int>{2, 1, 3}));
    EXPECT_EQ(display, (QStringList{"Startar databas-uppdateringen", "Uppdatering nr 1", "Uppdatering nr 3",
                                    "Återställer databasen"}));
    // Drop comes before any step and create after the last, both with the lab's name as their one
    // argument; step runs carry no arguments.
    EXPECT_EQ(runner->runs, (QStringList{"borttagning av procedurer, triggrar och vyer: DROPSCRIPT DuxNorr",
                                         "uppdatering nr 1: STEP1 ", "uppdatering nr 3: STEP3 ",
                                         "återställning av procedurer, triggrar och vyer: CREATESCRIPT DuxNorr"}));
    EXPECT_FALSE(session().isSingleUser(LabDb));
    EXPECT_EQ(session().database(), LabDb);
    // The lock statement is in the journal, and isSingleUser being false shows the lock was
    // undone.
    EXPECT_TRUE(session().journal().contains(TDbuHandler::SingleUserSql(LabDb)));
    EXPECT_TRUE(handler->GetErrorString().isEmpty());
}

TEST_F(DbuHandlerTest, EverythingRecordedStillLocksDropsAndCreates)
{
    for (int nr = 1; nr <= 3; ++nr)
        session().insertRow(QStringLiteral("dbu"), {{QStringLiteral("nr"), nr}});
    serveDbu();
    // With no step missing nothing is counted; a null display callback is accepted.
    EXPECT_EQ(handler->ExecuteDbu(nullptr), 0);
    EXPECT_EQ(runner->runs.size(), 2);
    EXPECT_TRUE(session().journal().contains(TDbuHandler::SingleUserSql(LabDb)));
    EXPECT_FALSE(session().isSingleUser(LabDb));
}

TEST_F(DbuHandlerTest, FailingStepRollsBackItselfAndKeepsEarlierSteps)
{
    runner->failing[QStringLiteral("STEP2")] = QStringLiteral("[Microsoft][SQL Server]Invalid column name 'x'.");
    serveDbu();
    QStringList display;
    const QString error = runFailing(display);
    // The vendor tags in front of the server's message are gone from the raised error.
    EXPECT_EQ(error, QStringLiteral("Fel i uppdatering nr 2\r\n  Invalid column name 'x'.\r\n"));
    // Step 1 keeps its row, step 2 gets none and step 3 is never run.
    EXPECT_EQ(recorded(), (QList<int>{1}));
    EXPECT_TRUE(session().journal().contains(QStringLiteral("ROLLBACK")));
    EXPECT_FALSE(session().inTransaction());
    EXPECT_FALSE(session().isSingleUser(LabDb));
    EXPECT_EQ(runner->runs.last(), QStringLiteral("återställning av procedurer, triggrar och vyer: CREATESCRIPT DuxNorr"));
    EXPECT_TRUE(handler->GetErrorString().startsWith(QStringLiteral("Fel i uppdatering nr 2")));
}

TEST_F(DbuHandlerTest, DropScriptErrors)
{
    // SQL Server errors of the drop script are collected and the upgrade goes on.
    runner->failing[QStringLiteral("DROPSCRIPT")] = QStringLiteral("Cannot drop the view 'v'.");
    serveDbu();
    // All three steps still run; the drop script's error only shows in GetErrorString.
    EXPECT_EQ(handler->ExecuteDbu(nullptr), 3);
    EXPECT_EQ(handler->GetErrorString(),
              QStringLiteral("Fel i borttagning av procedurer, triggrar och vyer\r\n  Cannot drop the view 'v'.\r\n"));

}

TEST_F(DbuHandlerTest, AScriptPackageThatCannotBeHadStopsTheLabBeforeAnythingChanges)
{
    const struct {
        int kind;
        const char *error;
    } cases[] = {
        {TDbuHandler::ScriptDrop, "Dekrypterings fel: trasig"},
        {TDbuHandler::ScriptCreate, "Dekrypterings fel: trasig"},
        {IScriptHandling::ScriptDbu, "Filen dbu.xml kan inte läsas"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        scripts->unreadable = {c.kind};
        runner->runs.clear();
        // The session keeps its statements from case to case, so only those this case added are
        // compared.
        const int statementsBefore = session().statements().size();
        QStringList display;
        EXPECT_EQ(runFailing(display), QString::fromUtf8(c.error));
        EXPECT_TRUE(runner->runs.isEmpty()) << runner->runs.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(display.isEmpty());
        // Only the question for the database's name reached the server: no lock, no drop.
        EXPECT_EQ(session().statements().mid(statementsBefore), QStringList{QStringLiteral("SELECT DB_NAME() AS CurrentDbName")});
        EXPECT_FALSE(session().isSingleUser(LabDb));
    }
    // The next upgrade, with the packages mended, runs as usual.
    scripts->unreadable.clear();
    serveDbu();
    // The failed attempts wrote no dbu row, so all three steps run.
    EXPECT_EQ(handler->ExecuteDbu(nullptr), 3);
}

TEST_F(DbuHandlerTest, ADatabaseWithoutNameIsNeitherLockedNorTouched)
{
    session().setDatabase(QString());
    QStringList display;
    try {
        handler->ExecuteDbu([&](const QString &line) { display << line; });
        ADD_FAILURE() << "an upgrade without a database name ran";
    } catch (const EVimoInfo &e) {
        // Raised as EVimoInfo with its own instruction and message, not as a collected script
        // error.
        EXPECT_EQ(e.Instr(), QStringLiteral("Databasfel"));
        EXPECT_EQ(e.Message(), QStringLiteral("Hittar ingen information om databas"));
    }
    EXPECT_TRUE(runner->runs.isEmpty());
    EXPECT_EQ(session().statements(), QStringList{QStringLiteral("SELECT DB_NAME() AS CurrentDbName")});
}

TEST_F(DbuHandlerTest, FailingCreateScriptIsReportedAfterUnlocking)
{
    runner->failing[QStringLiteral("CREATESCRIPT")] = QStringLiteral("Incorrect syntax near 'GO'.");
    serveDbu();
    // A failing create script, which runs after the unlock, does not change the count of steps
    // run.
    EXPECT_EQ(handler->ExecuteDbu(nullptr), 3);
    EXPECT_FALSE(session().isSingleUser(LabDb));
    EXPECT_EQ(handler->GetErrorString(),
              QStringLiteral("Fel i återställning av procedurer, triggrar och vyer\r\n  Incorrect syntax near 'GO'.\r\n"));
}

TEST_F(DbuHandlerTest, DatabaseTakenByAnotherUserOnUnlock)
{
    serveDbu();
    session().expect(TDbuHandler::MultiUserSql(LabDb))
        .fails(vimo::FakeMsSqlSession::sqlError(5070, QStringLiteral("Database state cannot be changed while other users are using the database 'DuxNorr'")));
    QStringList display;
    EXPECT_NE(runFailing(display), QStringLiteral("<no error>"));
    // After the failed unlock the handler still reports the database as locked.
    EXPECT_TRUE(handler->GetDbLocked());
    EXPECT_TRUE(handler->GetErrorString().startsWith(
        QStringLiteral("Fel i databaslåsning\r\n  Databasen är låst av annan användare. Uppdateringen kan inte köras.\rStäng alla andra användare!\r\n")));
    EXPECT_EQ(runner->runs.last(), QStringLiteral("återställning av procedurer, triggrar och vyer: CREATESCRIPT DuxNorr"));
}

TEST_F(DbuHandlerTest, FailingSingleUserSwitchRunsNothing)
{
    // The lock itself fails, so no script and no step may run.
    session().expect(TDbuHandler::SingleUserSql(LabDb))
        .fails(vimo::FakeMsSqlSession::sqlError(5061, QStringLiteral("ALTER DATABASE failed.")));
    QStringList display;
    EXPECT_NE(runFailing(display), QStringLiteral("<no error>"));
    EXPECT_TRUE(runner->runs.isEmpty());
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_EQ(handler->GetErrorString(), QStringLiteral("Fel i databasupplåsning\r\n  ALTER DATABASE failed.\r\n"));
}

// The count and the error text of a failed upgrade are that upgrade's own: the steps it recorded
// before the failure, and none when it could not even lock its database.
TEST_F(DbuHandlerTest, CounterAndErrorsTellOfTheLastUpgradeOnly)
{
    serveDbu();
    EXPECT_EQ(handler->ExecuteDbu(nullptr), 3);
    EXPECT_EQ(handler->GetDbuCounter(), 3);

    // This upgrade fails at the lock; its count is 0, not the earlier 3.
    session().expect(TDbuHandler::SingleUserSql(LabDb))
        .fails(vimo::FakeMsSqlSession::sqlError(5061, QStringLiteral("ALTER DATABASE failed.")));
    QStringList display;
    EXPECT_NE(runFailing(display), QStringLiteral("<no error>"));
    EXPECT_EQ(handler->GetDbuCounter(), 0);

    // With dbu emptied every step is missing again; step 2 fails, so the count is 1, for step 1
    // alone.
    session().table(QStringLiteral("dbu")).rows.clear();
    runner->failing[QStringLiteral("STEP2")] = QStringLiteral("Invalid object name 'T'.");
    serveDbu();
    EXPECT_NE(runFailing(display), QStringLiteral("<no error>"));
    EXPECT_EQ(handler->GetDbuCounter(), 1);

    // An upgrade that cannot even ask for its database's name leaves no earlier upgrade's
    // error text behind to be read as its own.
    ASSERT_FALSE(handler->GetErrorString().isEmpty());
    session().expect(QStringLiteral("SELECT DB_NAME() AS CurrentDbName")).fails(vimo::FakeMsSqlSession::serverGoneError());
    EXPECT_NE(runFailing(display), QStringLiteral("<no error>"));
    EXPECT_EQ(handler->GetErrorString(), QString());
    EXPECT_EQ(handler->GetDbuCounter(), 0);
}

TEST_F(DbuHandlerTest, DatabaseNamesAreQuotedAsIdentifiers)
{
    // A closing bracket in the name is doubled and the whole name is bracketed, so the rest of the
    // text stays part of the identifier.
    EXPECT_EQ(TDbuHandler::SingleUserSql(QStringLiteral("Dux]; DROP DATABASE x; --")),
              QStringLiteral("ALTER DATABASE [Dux]]; DROP DATABASE x; --] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"));
    // The unlock runs from master at high deadlock priority, sets the priority back to normal and
    // ends in the lab database again; carriage returns separate the statements.
    EXPECT_EQ(TDbuHandler::MultiUserSql(QStringLiteral("Dux")),
              QStringLiteral("USE [master] \rSET DEADLOCK_PRIORITY HIGH \rALTER DATABASE [Dux] SET MULTI_USER \rSET "
                             "DEADLOCK_PRIORITY NORMAL;\rUSE [Dux]"));
}

TEST_F(DbuHandlerTest, MaintenanceScriptsStopAtTheFirstError)
{
    handler->CheckKliniker({});
    EXPECT_TRUE(runner->runs.isEmpty());

    labs->databases = {QStringLiteral("DuxA"), QStringLiteral("DuxB"), QStringLiteral("DuxC")};
    runner->failing[QStringLiteral("PLAIN18")] = QStringLiteral("User exists.");
    // Kind 17 runs once with the common and files databases' names, then kind 18 for each lab
    // database; the error on DuxA stops it before DuxB and DuxC.
    EXPECT_THROW(handler->ExecuteUserCheck(), vimo::Exception);
    EXPECT_EQ(runner->runs, (QStringList{": PLAIN17 VimoDUXLabs,VimoDUXFiles", ": PLAIN18 DuxA"}));

}

TEST_F(DbuHandlerTest, DbuTableWithoutItsStepColumnRunsNoStep)
{
    // Without the column every step would look unapplied and run a second time.
    session().table(QStringLiteral("dbu")).columns = QStringList{QStringLiteral("steg"), QStringLiteral("datum")};
    session().insertRow(QStringLiteral("dbu"), {{QStringLiteral("steg"), 1}});
    serveDbu();
    QStringList display;
    // The handler asks for a field named Nr and raises this when dbu has none; the test forbids
    // only step runs, not drop and create.
    EXPECT_EQ(runFailing(display), QStringLiteral("Field 'Nr' not found"));
    for (const QString &run : runner->runs)
        EXPECT_FALSE(run.startsWith(QStringLiteral("uppdatering nr"))) << run.toStdString();
    EXPECT_FALSE(session().isSingleUser(LabDb));
}

TEST_F(DbuHandlerTest, CommonDatabaseExistsAsTheServerAnswers)
{
    const QString sql = QStringLiteral(
        "IF DB_ID(:DbName) IS NOT NULL   SELECT CAST('TRUE' AS BIT) AS DbExists ELSE   SELECT CAST('FALSE' AS BIT) AS DbExists");
    // Each pass expects the query again with the other answer, which CommonDbExists must return as
    // is.
    for (const bool exists : {true, false}) {
        session().expect(sql)
            .withParams({{QStringLiteral("DbName"), QStringLiteral("VimoDUXLabs")}})
            .returnsRows({QStringLiteral("DbExists")}, {{exists}});
        EXPECT_EQ(handler->CommonDbExists(), exists);
    }
    session().verify();
}

TEST_F(DbuHandlerTest, CreationScriptsRaiseTheCollectedErrors)
{
    handler->RunCreateCommonDbScript();
    EXPECT_EQ(runner->runs, QStringList{QStringLiteral(": CREATECOMMONDB VimoDUXLabs")});

    runner->runs.clear();
    runner->failing[QStringLiteral("CREATECOMMONDB")] = QStringLiteral("Database 'VimoDUXLabs' already exists.");
    try {
        handler->RunCreateCommonDbScript();
        ADD_FAILURE() << "a failed creation was reported as success";
    } catch (const vimo::Exception &e) {
        // The raised message is exactly the runner's collected error text.
        EXPECT_EQ(e.Message(), runner->GetScriptErrorString());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Database 'VimoDUXLabs' already exists.")));
    }
}

TEST_F(DbuHandlerTest, FilesDatabaseIsReturnedToMultiUserAfterItsScriptEvenOnFailure)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing script" : "good script");
        runner->runs.clear();
        if (fails)
            runner->failing[QStringLiteral("CREATEFILESDB")] = QStringLiteral("FILESTREAM feature is disabled.");
        // The files database starts single-user on each pass, so the check below shows the handler
        // returned it to multi-user mode, even when the script fails.
        session().setSingleUser(QStringLiteral("VimoDUXFiles"), true);
        if (fails)
            EXPECT_THROW(handler->RunCreateFilesDbScript(), vimo::Exception);
        else
            handler->RunCreateFilesDbScript();
        EXPECT_EQ(runner->runs, QStringList{QStringLiteral(": CREATEFILESDB VimoDUXFiles")});
        EXPECT_FALSE(session().isSingleUser(QStringLiteral("VimoDUXFiles")));
        EXPECT_EQ(session().database(), QStringLiteral("VimoDUXFiles"));
    }
}

TEST_F(DbuHandlerTest, FilesDatabaseCheckTurnsServerErrorsIntoFilesDatabaseErrorsAndReconnects)
{
    bool refuse = false;
    session().allowMatching(QRegularExpression(QStringLiteral("DB_ID\\(N'VimoDUXFiles'\\)")))
        .does([&](vimo::FakeMsSqlSession &, const vimo::DbParams &) {
            if (refuse)
                throw vimo::FakeMsSqlSession::sqlError(916, QStringLiteral("The server principal is not able to access the database."));
            vimo::DbResult answer;
            answer.resultSets.append(vimo::DbResultSet{{QString()}, {{true}}});
            return answer;
        });
    EXPECT_TRUE(handler->HasFilesInFilesDb());

    const int connectsBefore = session().connects().size();
    refuse = true;
    try {
        handler->HasFilesInFilesDb();
        ADD_FAILURE() << "no error";
    } catch (const EFileDatamoduleError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not able to access"))) << e.Message().toStdString();
        EXPECT_TRUE(e.InnerException() != nullptr);
    }
    EXPECT_EQ(session().connects().size(), connectsBefore + 1) << "the main connection was not reconnected";
    session().verify();
}

TEST_F(DbuHandlerTest, BaseDataCheckStopsAtTheFirstFailingDatabase)
{
    handler->CheckKliniker({QStringLiteral("DuxA"), QStringLiteral("DuxB")});
    EXPECT_EQ(runner->runs, (QStringList{": SCRIPT13 DuxA", ": SCRIPT13 DuxB"}));

    runner->runs.clear();
    runner->failing[QStringLiteral("SCRIPT13")] = QStringLiteral("Invalid object name 'LabGeneral'.");
    // The failure on DuxA stops the check before DuxB.
    EXPECT_THROW(handler->CheckKliniker({QStringLiteral("DuxA"), QStringLiteral("DuxB")}), vimo::Exception);
    EXPECT_EQ(runner->runs, QStringList{QStringLiteral(": SCRIPT13 DuxA")});
    EXPECT_THROW(handler->ExecuteMessagingCheck(), vimo::Exception);
}

}  // namespace
