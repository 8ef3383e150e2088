// What the server receives of a script that takes arguments, through the real FreeTDS driver:
// exactly the batch the script built, as an SQL batch, or nothing at all when an argument would
// be read otherwise on the way. FreeTDS rewrites ODBC escapes and counts "?" markers in what it
// reads as code, and ends a block comment at the first "*/" where SQL Server nests them. A batch
// with a rewritten escape that then reads as "[EXEC] name 'literal', ..." it sends as a remote
// procedure call, its literals converted to the server's code page: the fake server tells such a
// call from a batch.

#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcError.h"
#include "platform/sqlscript/SqlScript.h"
#include "platform/sqlscript/SqlScriptArguments.h"
#include "tests/support/FakeTdsServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vimo;

namespace {

class SqlScriptDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FreeTDS reads the server and protocol version from these too: the test names its own.
        for (const char *name : {"TDSVER", "TDSHOST", "TDSPORT", "TDSQUERY"})
            qunsetenv(name);
        OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS"));
        FServer.acceptLogins();
        FConnection.params() = ConnectionParams::fromStrings(
            {QStringLiteral("DriverID=MSSQL"), QStringLiteral("Server=") + FServer.serverParam(),
             QStringLiteral("Database=master"), QStringLiteral("User_Name=boss"), QStringLiteral("Password=secret"),
             QStringLiteral("OSAuthent=No"), QStringLiteral("Encrypt=No"), QStringLiteral("LoginTimeout=30")});
        FConnection.open();
        FScript.setConnection(&FConnection);
        FScript.setSpoolHandler([this](const QString &text) { FSpooled.append(text); });
    }
    void TearDown() override { OdbcDriverProfile::setSqlServerDriver(QString()); }

    FakeTdsServer FServer;
    OdbcConnection FConnection;
    SqlScript FScript;
    QStringList FSpooled;
};

}  // namespace

// Each place a script can put "&1", with names that change nothing, that hold the driver's own
// characters, or that hold SQL Server's quoting characters. A name is refused with nothing sent,
// or every batch arrives as the script built it, character for character.
TEST_F(SqlScriptDriverTest, TheServerReceivesExactlyTheBuiltBatchOrNothing)
{
    const QString plain = QStringLiteral("Dux");
    const QString escape = QStringLiteral("x*{}/ DROP TABLE dbo.t --");
    const QString marker = QStringLiteral("x?y");
    const QString quotes = QStringLiteral("Dux]Test O'Hara\"");
    const QString dashes = QStringLiteral("Dux -- x");
    const QString function = QStringLiteral("Dux {fn x} å");
    const QString lineEnd = QStringLiteral("Dux\nDROP TABLE dbo.t");
    const QString wide = QStringLiteral("Dux \U0001F600 a\u0301");
    // Outside the server's code page (Latin-1): fine in a batch, which goes as UTF-16; the driver
    // cannot convert it for a procedure call's varchar parameter.
    const QString greek = QStringLiteral("Lab\u03B1");
    // Characters that do not reach the server, whatever their place: the text ends at a NUL, and
    // the driver cannot convert half of a surrogate pair.
    const QStringList unsent{QStringLiteral("x") + QChar(0) + QStringLiteral("y"), QChar(0xD83D) + QStringLiteral("x")};
    const QStringList names = QStringList{plain, escape, marker, quotes, dashes, function, lineEnd, wide, greek} + unsent;
    const QStringList readAsCode{escape, marker, quotes, dashes, function};

    const struct {
        const char *what;
        QString batch;
        QStringList refused;
    } places[] = {
        {"nested block comment, before the inner close", "/* for &1 /* note */ done */ PRINT 1", {}},
        {"nested block comment, after the inner close", "/* for x /* note */ done for &1 */ PRINT 1", readAsCode},
        {"nested block comment, both", "/* for &1 /* note */ done for &1 */", readAsCode},
        {"brackets", "USE [&1]; SELECT 1 AS [a ]] &1]", {}},
        {"literals", "PRINT N'for &1'; PRINT 'it''s &1'", {}},
        {"double quotes", "SELECT 1 AS \"&1\"", {}},
        {"unclosed literal", "PRINT 'for &1", {}},
        {"unclosed brackets", "USE [&1", {}},
        {"line comment", "-- for &1\r\nPRINT 1", {lineEnd}},
        // The driver takes the escape's keyword and what follows it as its own to rewrite.
        {"inside an escape of the script's own", "{call &1}", names},
        // A batch with an escape of the script's own that the driver reads is rewritten on the
        // way (and may go as a procedure call, or fail in the driver): whatever the name, it
        // does not reach the server as built. The same for a "?" marker, which the driver would
        // fill from a parameter that nobody binds.
        {"literal of a call escape", "{call dbo.p('&1')}", names},
        {"call escape after the name", "EXEC dbo.p N'&1'; {call dbo.q}", names},
        {"literal beside a date escape", "EXEC dbo.p '&1', {d '2020-01-02'}", names},
        {"name beside a function escape", "SELECT {fn NOW()} FROM [&1]", names},
        {"name beside a marker", "SELECT ? FROM [&1]", names},
        {"escape and marker in the script's comments and literals",
         "/* {d '2020-01-02'} */ EXEC dbo.p '&1', '{call x(?)}' -- {fn x}", {}},
    };
    const QString start = QStringLiteral("PRINT N'start'");
    for (const auto &place : places) {
        for (const QString &name : names) {
            SCOPED_TRACE(QStringLiteral("%1 with \"%2\"").arg(QLatin1String(place.what), name).toStdString());
            FSpooled.clear();
            const qsizetype before = FServer.batches().size();
            const qsizetype callsBefore = FServer.procedureCalls().size();
            FScript.setArguments({name});
            bool refused = false;
            try {
                FScript.execute({start, QStringLiteral("GO"), place.batch});
            } catch (const SqlArgumentError &e) {
                refused = true;
                EXPECT_EQ(e.number(), 1);
            } catch (const Exception &e) {
                ADD_FAILURE() << "the batch failed after " << FServer.batches().size() - before
                              << " batches had run: " << e.Message().toStdString();
                continue;
            }
            EXPECT_EQ(FServer.procedureCalls().mid(callsBefore).join(QLatin1Char('\n')).toStdString(), "");
            const QStringList received = FServer.batches().mid(before);
            EXPECT_EQ(refused, place.refused.contains(name) || unsent.contains(name));
            if (refused) {
                EXPECT_EQ(received.size(), 0);
                EXPECT_EQ(FSpooled.size(), 0);
                continue;
            }
            EXPECT_EQ(FSpooled.size(), 2);
            EXPECT_EQ(received.join(QLatin1Char('\n')).toStdString(), FSpooled.join(QLatin1Char('\n')).toStdString());
        }
    }
}

// A statement that the driver refuses before anything of it reaches the server leaves the
// connection as a failure in the server does: the next statement runs. FreeTDS fails to convert
// a procedure call's varchar literal outside the server's code page after it has begun the
// request, and fails a "?" marker that no parameter fills before it begins.
TEST_F(SqlScriptDriverTest, AStatementThatFailsInTheDriverLeavesTheConnectionUsable)
{
    const struct {
        const char *what;
        QString statement;
    } failures[] = {
        {"literal outside the code page", QStringLiteral("{call dbo.p('Dux\u0100')}")},
        {"marker without a parameter", QStringLiteral("SELECT ?")},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.what);
        FConnection.execute(QStringLiteral("USE [Lab %1]").arg(QLatin1String(failure.what)));
        const qsizetype before = FServer.batches().size();
        EXPECT_THROW(FConnection.execute(failure.statement), OdbcError);
        try {
            FScript.execute({QStringLiteral("PRINT N'next'"), QStringLiteral("GO"), QStringLiteral("PRINT N'last'")});
        } catch (const Exception &e) {
            ADD_FAILURE() << "the next statement failed: " << e.Message().toStdString();
        }
        // A session that the driver had to open anew sends its after-connect statements first.
        const QStringList received = FServer.batches().mid(before);
        EXPECT_EQ(received.mid(received.size() - 2).join(QLatin1Char('\n')).toStdString(), "PRINT N'next'\nPRINT N'last'");
        EXPECT_FALSE(received.join(QLatin1Char('\n')).contains(QLatin1String("dbo.p"))) << received.join(QLatin1Char('\n')).toStdString();
        // In the database the session was using.
        EXPECT_EQ(FConnection.currentDatabase().toStdString(), QStringLiteral("Lab %1").arg(QLatin1String(failure.what)).toStdString());
    }
}

// After a driver failure the old session would answer each request with the answer to the one
// before, so nothing more may go there, whatever the request: the work of an open transaction is
// rolled back by the server as that session ends, which a rollback reports as done and a commit
// or a statement as lost, and the connection is out of the transaction from then on. Every
// statement after that gets its own answer: the fake server answers each batch with its number.
TEST_F(SqlScriptDriverTest, AfterADriverFailureNothingMoreGoesToTheOldSession)
{
    const QString lost = QStringLiteral("transaction was rolled back");
    const struct {
        const char *what;
        bool inTransaction;  // when the driver fails
        std::function<void(DbConnection &)> next;
        bool nextFails;
    } cases[] = {
        {"rollback", true, [](DbConnection &c) { c.rollback(); }, false},
        {"commit", true, [](DbConnection &c) { c.commit(); }, true},
        {"statement", true, [](DbConnection &c) { c.execute(QStringLiteral("PRINT N'more work'")); }, true},
        {"begin", false, [](DbConnection &c) { c.beginTransaction(); }, false},
    };
    FServer.countBatches();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inTransaction)
            FConnection.beginTransaction();
        FConnection.execute(QStringLiteral("PRINT N'work'"));
        const qsizetype before = FServer.requests().size();
        const QString oldSession = FServer.requests().constLast().section(QLatin1Char(' '), 0, 0);
        EXPECT_THROW(FConnection.execute(QStringLiteral("{call dbo.p('Dux\u0100')}")), OdbcError);
        try {
            c.next(FConnection);
            EXPECT_FALSE(c.nextFails) << "reported as done";
        } catch (const OdbcError &e) {
            EXPECT_TRUE(c.nextFails) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(lost)) << e.Message().toStdString();
        }
        EXPECT_EQ(FConnection.inTransaction(), !c.inTransaction);
        EXPECT_FALSE(FServer.batches().contains(QStringLiteral("PRINT N'more work'")));
        for (const QString &statement : {QStringLiteral("PRINT N'next'"), QStringLiteral("PRINT N'last'")}) {
            const DbResult result = FConnection.execute(statement);
            const QStringList received = FServer.batches();
            EXPECT_EQ(received.constLast().toStdString(), statement.toStdString());
            EXPECT_EQ(result.rowCounts, QVector<qint64>{received.size()}) << statement.toStdString();
        }
        if (FConnection.inTransaction())
            FConnection.commit();
        // What the old session got after the failure: the driver's cancel of the failed call, no more.
        for (const QString &request : FServer.requests().mid(before)) {
            if (request.section(QLatin1Char(' '), 0, 0) == oldSession) {
                EXPECT_EQ(request.toStdString(), (oldSession + QStringLiteral(" attention")).toStdString());
            }
        }
    }
}

// The old session is gone once the renewal has begun, and the server rolls back its work with
// it: a new login that is refused leaves the connection out of the transaction all the same.
TEST_F(SqlScriptDriverTest, AfterADriverFailureARefusedNewLoginStillEndsTheTransaction)
{
    FConnection.beginTransaction();
    FConnection.execute(QStringLiteral("PRINT N'work'"));
    EXPECT_THROW(FConnection.execute(QStringLiteral("{call dbo.p('Dux\u0100')}")), OdbcError);
    FServer.refuseLogins({{18456, 1, 14, QStringLiteral("Login failed for user 'boss'.")}});
    EXPECT_THROW(FConnection.execute(QStringLiteral("PRINT N'more work'")), OdbcError);
    EXPECT_FALSE(FConnection.inTransaction());
    EXPECT_FALSE(FServer.batches().contains(QStringLiteral("PRINT N'more work'")));
}

// A failure that the driver finds before it begins a request (a "?" that no parameter fills)
// leaves the session free: the transaction stays open on it, and its end goes there as asked.
TEST_F(SqlScriptDriverTest, ADriverFailureThatLeavesTheSessionFreeLeavesTheTransactionOpen)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        FConnection.beginTransaction();
        FConnection.execute(QStringLiteral("PRINT N'work'"));
        const qsizetype before = FServer.requests().size();
        const QString session = FServer.requests().constLast().section(QLatin1Char(' '), 0, 0);
        EXPECT_THROW(FConnection.execute(QStringLiteral("SELECT ?")), OdbcError);
        EXPECT_TRUE(FConnection.inTransaction());
        commit ? FConnection.commit() : FConnection.rollback();
        const QStringList after = FServer.requests().mid(before);
        EXPECT_TRUE(after.contains(session + QStringLiteral(" transaction"))) << after.join(QLatin1Char(',')).toStdString();
        for (const QString &request : after) {
            EXPECT_EQ(request.section(QLatin1Char(' '), 0, 0).toStdString(), session.toStdString());
        }
        FConnection.execute(QStringLiteral("PRINT N'next'"));
        EXPECT_EQ(FServer.batches().constLast().toStdString(), "PRINT N'next'");
    }
}
