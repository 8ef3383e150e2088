/*
 * Tests a scripted MS SQL session that answers expected statements in order, keeps a journal of
 * CONNECT, statements and DISCONNECT, and fails the test for an unexpected statement, differing
 * parameters or an expectation never met. Its other cases queue connect errors that reach the
 * error handler with their kind, and track the current database and single-user modes across USE
 * and ALTER batches. They also cover tables with identity columns whose numbers survive a
 * rollback, a lost server that fails both statements and opens, and the parameters each open used.
 */
#include "tests/support/FakeMsSqlSession.h"

#include "platform/odbc/ConnectionDefs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace vimo;

namespace {

TEST(FakeMsSqlSession, AnswersScriptedStatementsInOrderAndRecordsThem)
{
    FakeMsSqlSession session;
    session.expect(QStringLiteral("SELECT [name] FROM sys.databases WHERE database_id > 4 ORDER BY [name]"))
        .returnsRows({QStringLiteral("name")}, {{QStringLiteral("Lab1")}, {QStringLiteral("Lab2")}});
    session.expect(QStringLiteral("DELETE FROM Files WHERE FileNumber = :nr"))
        .withParams({{QStringLiteral("NR"), 7}})
        .returnsRowCount(1);
    const DbResult names =
        session.execute(QStringLiteral("SELECT [name] FROM sys.databases WHERE database_id > 4 ORDER BY [name]"));
    EXPECT_EQ(names.first().rows.size(), 2);
    EXPECT_EQ(session.execute(QStringLiteral("DELETE FROM Files WHERE FileNumber = :nr"), {{QStringLiteral("nr"), qlonglong(7)}})
                  .rowsAffected(),
              1);
    // No open() was called, yet the journal starts with CONNECT, so the first execute connects on
    // its own.
    EXPECT_EQ(session.journal(), (QStringList{QStringLiteral("CONNECT"),
                                              QStringLiteral("SELECT [name] FROM sys.databases WHERE database_id > 4 ORDER BY [name]"),
                                              QStringLiteral("DELETE FROM Files WHERE FileNumber = :nr")}));
    // received() keeps each statement with the parameters it came with, here the 7 bound to nr.
    EXPECT_EQ(session.received().last().params.first().value.toInt(), 7);
}

TEST(FakeMsSqlSession, UnexpectedStatementOrParametersFailTheTest)
{
    // The session answers on the thread the driver work runs on, which on the main thread is a
    // worker of the wait.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            FakeMsSqlSession session;
            EXPECT_THROW(session.execute(QStringLiteral("DROP TABLE Labs")), OdbcError);
        },
        "unexpected statement");
    // Besides the gtest failure whose text is checked, the session throws OdbcError, so the caller
    // sees the same thing a driver error would give.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            FakeMsSqlSession session;
            session.expect(QStringLiteral("UPDATE Labs SET LabName = :n")).withParams({{QStringLiteral("n"), QStringLiteral("Norr")}});
            EXPECT_THROW(session.execute(QStringLiteral("UPDATE Labs SET LabName = :n"), {{QStringLiteral("n"), QStringLiteral("Syd")}}),
                         OdbcError);
        },
        "parameters differ");
    // Nothing in this block executes; the failure is raised when the session ends with its
    // expectation unused.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            FakeMsSqlSession session;
            session.expect(QStringLiteral("SELECT 1"));
        },
        "never received");
}

TEST(FakeMsSqlSession, ScriptedErrorsCarryTheirKindThroughTheErrorHandler)
{
    struct Case {
        const char *what;
        OdbcError error;
        DbErrorKind kind;
        const char *state;
    };
    // A database the user cannot reach maps to UserPasswordInvalid just as a bad login does,
    // though its SQL state differs (42000 against 28000).
    const QVector<Case> cases = {
        {"login", FakeMsSqlSession::loginFailed(QStringLiteral("admin")), DbErrorKind::UserPasswordInvalid, "28000"},
        {"database", FakeMsSqlSession::databaseInaccessible(QStringLiteral("DuxCommon"), QStringLiteral("admin")),
         DbErrorKind::UserPasswordInvalid, "42000"},
        {"gone", FakeMsSqlSession::serverGoneError(), DbErrorKind::ServerGone, "08S01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeMsSqlSession session;
        session.failNextConnect(c.error);
        // The start value is Other, which no case expects, so a handler that never runs fails the
        // kind check.
        DbErrorKind seen = DbErrorKind::Other;
        session.setErrorHandler([&](DbConnection &, const OdbcError &e) { seen = e.kind(); });
        try {
            // The error handler runs before open throws, which is why seen holds the kind when the
            // catch is reached.
            session.open();
            FAIL() << "connected";
        } catch (const OdbcError &e) {
            EXPECT_TRUE(e.hasSqlState(QLatin1String(c.state)));
        }
        EXPECT_EQ(seen, c.kind);
        EXPECT_FALSE(session.isConnected());
        session.open();  // one failure per queued error
        EXPECT_TRUE(session.isConnected());
    }
}

TEST(FakeMsSqlSession, KeepsTheCurrentDatabaseAndUserModes)
{
    FakeMsSqlSession session;
    // The name contains a closing bracket, which the quoted form doubles: [Lab]]1] stands for
    // Lab]1.
    session.setDatabases({QStringLiteral("master"), QStringLiteral("Lab]1")});
    session.params().setValue(QStringLiteral("Database"), QStringLiteral("master"));
    session.execute(QStringLiteral("USE [Lab]]1];"));
    EXPECT_EQ(session.currentDatabase(), QStringLiteral("Lab]1"));
    EXPECT_EQ(session.execute(QStringLiteral("SELECT DB_NAME() AS CurrentDbName")).first().value(0, QStringLiteral("CurrentDbName")),
              QStringLiteral("Lab]1"));
    // A USE of an unknown database throws, and the current database stays Lab]1.
    EXPECT_THROW(session.execute(QStringLiteral("USE [Missing];")), OdbcError);
    EXPECT_EQ(session.database(), QStringLiteral("Lab]1"));

    session.execute(QStringLiteral("ALTER DATABASE [Lab]]1] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"));
    // The lookup is given lab]1 in lower case, so single-user state is matched ignoring case.
    EXPECT_TRUE(session.isSingleUser(QStringLiteral("lab]1")));
    // One batch of statements separated by \r is applied step by step. It switches to master, sets
    // MULTI_USER and ends with USE back to Lab]1, which is why the database is unchanged
    // afterwards.
    session.execute(QStringLiteral("USE [master] \rSET DEADLOCK_PRIORITY HIGH \rALTER DATABASE [Lab]]1] SET MULTI_USER "
                                   "\rSET DEADLOCK_PRIORITY NORMAL;\rUSE [Lab]]1]"));
    EXPECT_FALSE(session.isSingleUser(QStringLiteral("Lab]1")));
    EXPECT_EQ(session.database(), QStringLiteral("Lab]1"));
}

TEST(FakeMsSqlSession, ScriptedFailureLeavesTheStateAlone)
{
    FakeMsSqlSession session;
    session.setDatabase(QStringLiteral("Lab1"));
    session.setSingleUser(QStringLiteral("Lab1"), true);
    const QString multiUser = QStringLiteral("ALTER DATABASE [Lab1] SET MULTI_USER");
    // fails() makes the statement raise this error instead of taking effect, carrying native error
    // 5070.
    session.expect(multiUser).fails(FakeMsSqlSession::sqlError(5070, QStringLiteral("Database state cannot be changed")));
    try {
        session.execute(multiUser);
        FAIL() << "no error";
    } catch (const OdbcError &e) {
        EXPECT_EQ(e.nativeError(), 5070);
    }
    // The scripted failure does not apply MULTI_USER, so the database stays single-user.
    EXPECT_TRUE(session.isSingleUser(QStringLiteral("Lab1")));
}

TEST(FakeMsSqlSession, TablesWithIdentityAndTransactionsThatRollBack)
{
    FakeMsSqlSession session;
    // With identityColumn set, insertRow numbers the LabNr of each new row.
    FakeTable &labs = session.table(QStringLiteral("Labs"));
    labs.columns = {QStringLiteral("LabNr"), QStringLiteral("LabName"), QStringLiteral("DbName")};
    labs.identityColumn = QStringLiteral("LabNr");
    const QString insert = QStringLiteral("INSERT INTO [Labs] ([LabName], [DbName]) VALUES (:LabName, :DbName)");
    // does() computes the answer from the session and the bound parameters. Here it inserts a row
    // and reports one affected row, with parameters taken by position: 0 is LabName, 1 is DbName.
    session.allow(insert).does([](FakeMsSqlSession &s, const DbParams &p) {
        s.insertRow(QStringLiteral("Labs"), {{QStringLiteral("LabName"), p.value(0).value},
                                             {QStringLiteral("DbName"), p.value(1).value}});
        DbResult r;
        r.rowCounts << 1;
        return r;
    });
    session.allow(QStringLiteral("SELECT LabNr, LabName, DbName FROM Labs ORDER BY LabNr"))
        .does([](FakeMsSqlSession &s, const DbParams &) { return s.selectAll(QStringLiteral("Labs")); });

    // Before any insert there is no identity value, so the scalar is null.
    EXPECT_TRUE(session.execute(QStringLiteral("SELECT @@IDENTITY")).scalar().isNull());
    const auto add = [&](const char *name) {
        session.execute(insert, {{QStringLiteral("LabName"), QString::fromUtf8(name)}, {QStringLiteral("DbName"), QString::fromUtf8(name)}});
    };
    add("Norr");
    session.beginTransaction();
    add("Syd");
    // Norr got 1, so Syd gets 2 inside the transaction.
    EXPECT_EQ(session.execute(QStringLiteral("SELECT SCOPE_IDENTITY()")).scalar().toLongLong(), 2);
    session.rollback();
    add("Väst");
    // The rollback removes Syd's row, but number 2 is not handed out again, so Väst gets 3. The
    // table then holds Norr as 1 and Väst as 3, which is why row index 1 carries LabNr 3.
    EXPECT_EQ(session.execute(QStringLiteral("SELECT @@IDENTITY")).scalar().toLongLong(), 3);  // never reused
    const DbResultSet rows = session.execute(QStringLiteral("SELECT LabNr, LabName, DbName FROM Labs ORDER BY LabNr")).first();
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.value(1, QStringLiteral("LabNr")).toLongLong(), 3);
    EXPECT_EQ(rows.value(1, QStringLiteral("LabName")).toString(), QStringLiteral("Väst"));
    EXPECT_TRUE(session.journal().contains(QStringLiteral("ROLLBACK")));
}

TEST(FakeMsSqlSession, LostServerFailsStatementsAndConnectsLikeTheDriver)
{
    FakeMsSqlSession session;
    session.open();
    // While the server is gone, statements throw with kind ServerGone, and so do later opens.
    session.setServerGone(true);
    try {
        session.execute(QStringLiteral("SELECT 1"));
        FAIL() << "no error";
    } catch (const OdbcError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ServerGone);
    }
    session.close();
    EXPECT_THROW(session.open(), OdbcError);
    session.setServerGone(false);
    session.open();
    // Each attempt is journaled even when it fails: the failed SELECT 1, and the failed open as
    // the second CONNECT before the one that succeeds.
    EXPECT_EQ(session.journal(), (QStringList{QStringLiteral("CONNECT"), QStringLiteral("SELECT 1"), QStringLiteral("DISCONNECT"),
                                              QStringLiteral("CONNECT"), QStringLiteral("CONNECT")}));
}

TEST(FakeMsSqlSession, RecordsTheParametersOfEveryOpen)
{
    const QString defName = QStringLiteral("FakeSessionTestDef");
    // The definition is registered in the process-wide manager and removed again at the end.
    ConnectionDefManager::instance().add(defName, ConnectionParams::fromStrings(
        {QStringLiteral("Server=LABSRV"), QStringLiteral("Database=DuxCommon"), QStringLiteral("OSAuthent=NO")}));
    FakeMsSqlSession session;
    // The handler runs during open, gives the definition a user name and points the connection at
    // it. connects() then shows the parameters that open actually used.
    session.setLoginHandler([&](DbConnection &c) {
        ConnectionDefManager::instance().get(defName)->setValue(QStringLiteral("User_Name"), QStringLiteral("admin"));
        c.setConnectionDefName(defName);
    });
    session.open();
    ASSERT_EQ(session.connects().size(), 1);
    // The key is looked up as user_name though it was set as User_Name, so parameter keys match
    // ignoring case.
    EXPECT_EQ(session.connects().first().value(QStringLiteral("user_name")), QStringLiteral("admin"));
    // The current database comes from the Database entry of the definition the login handler
    // chose.
    EXPECT_EQ(session.currentDatabase(), QStringLiteral("DuxCommon"));
    ConnectionDefManager::instance().remove(defName);
}

}  // namespace
