/*
 * Checks TMsSqlScriptRunnerDM, which splits a script at GO lines, fills &1, &2 and so on from an
 * argument list, and sends each batch to its database module's connection. A database error stops
 * the script without raising. Its message goes under the current caption in the error string, its
 * number into the error numbers, and the error into the spool. Other errors are listed and then
 * passed on to the caller. Most tests use a scripted fake SQL Server session that expects exact
 * statements; the last two run against a real SQLite file through ODBC.
 */
#include "update/MsSqlScriptRunnerDM.h"

#include "foundation/VimoUtilObj.h"
#include "platform/core/Format.h"
#include "platform/odbc/OdbcConnection.h"
#include "tests/support/FakeMsSqlExDm.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace vimo;

namespace {

// The scripted SQL Server session behind the database module.
class ScriptRunnerTest : public ::testing::Test {
protected:
    // Shortcut to the fake session held by the module, where the expected statements and their
    // outcomes are set.
    FakeMsSqlSession &session() { return dm->session(); }

    std::shared_ptr<FakeMsSqlExDm> dm = std::make_shared<FakeMsSqlExDm>();
    // With an empty spool file name the spool stays in memory, where GetSpool can read it.
    TMsSqlScriptRunnerDM runner{dm, QString()};
};

// A database module whose main connection is a real SQLite database through ODBC.
class SqliteDm : public FakeMsSqlExDm {
public:
    explicit SqliteDm(const QString &file)
    {
        FConnection->params().setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
        FConnection->params().setValue(QStringLiteral("Database"), file);
    }
    // Overriding GetConnection hands the runner this real ODBC connection instead of the fake
    // session.
    DbConnectionPtr GetConnection() override { return FConnection; }

private:
    std::shared_ptr<OdbcConnection> FConnection = std::make_shared<OdbcConnection>();
};

class ScriptRunnerSqliteTest : public ::testing::Test {
protected:
    QStringList names()
    {
        // Ordering by rowid returns the names in the order they were inserted.
        const DbResult rows = dm->GetConnection()->execute(QStringLiteral("SELECT name FROM t ORDER BY rowid"));
        QStringList result;
        for (const QVariantList &row : rows.first().rows)
            result.append(row.at(0).toString());
        return result;
    }

    QTemporaryDir dir;
    // dir is declared before dm, so the temporary folder exists when the database path is built
    // from it.
    std::shared_ptr<SqliteDm> dm = std::make_shared<SqliteDm>(dir.filePath(QStringLiteral("r.db")));
    TMsSqlScriptRunnerDM runner{dm, QString()};
};

}  // namespace

TEST(ScriptRunnerConstructionTest, RefusesAMissingDatabaseModule)
{
    try {
        // A null module must raise in the constructor; if it does not, FAIL reports it.
        TMsSqlScriptRunnerDM runner(nullptr, QString());
        FAIL() << "constructed without a database module";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Specified argument cannot be nil: MsSql datamodul"));
    }
}

// A SQL Server error in the second batch: the first batch stays done, the third is never sent,
// the run returns normally and the error is listed under the caption and spooled.
TEST_F(ScriptRunnerTest, ServerErrorStopsTheScriptAndIsCollected)
{
    session().expect(QStringLiteral("INSERT INTO a VALUES(1)")).returnsRowCount(1);
    session().expect(QStringLiteral("INSERT INTO b VALUES(1)"))
        .fails(FakeMsSqlSession::sqlError(208, QStringLiteral("Invalid object name 'b'.")));

    runner.ClearLoggings();
    runner.SetErrorCaption(QStringLiteral("uppdatering nr 7"));
    // The batches are split at GO and sent without their line ends, and the batch after the second
    // GO is the one that is never sent.
    EXPECT_NO_THROW(runner.ExecuteFromString(
        QStringLiteral("INSERT INTO a VALUES(1)\r\nGO\r\nINSERT INTO b VALUES(1)\r\nGO\r\nINSERT INTO c VALUES(1)\r\n"), {}));

    session().verify();
    EXPECT_EQ(session().statements(), (QStringList{"INSERT INTO a VALUES(1)", "INSERT INTO b VALUES(1)"}));
    // The heading is Fel i plus the caption, then each message indented by two spaces, with every
    // line ending in \r\n.
    EXPECT_EQ(runner.GetScriptErrorString(),
              QStringLiteral("Fel i uppdatering nr 7\r\n  Invalid object name 'b'.\r\n"));
    EXPECT_EQ(runner.GetScriptErrorNumbers(), QList<int>({208}));
    const QString spool = runner.GetSpool();
    // The spool holds each sent statement on its own line, followed by an ERROR line for the
    // failure.
    EXPECT_TRUE(spool.startsWith(QStringLiteral("INSERT INTO a VALUES(1)\r\nINSERT INTO b VALUES(1)\r\nERROR: ")))
        << spool.toStdString();
    EXPECT_TRUE(spool.contains(QStringLiteral("Invalid object name 'b'."))) << spool.toStdString();
    EXPECT_FALSE(spool.contains(QStringLiteral("INSERT INTO c")));
}

// The logs grow across runs until cleared; one heading per caption.
TEST_F(ScriptRunnerTest, LogsGrowUntilCleared)
{
    session().allow(QStringLiteral("SELECT 1/0")).fails(FakeMsSqlSession::sqlError(8134, QStringLiteral("Divide by zero error encountered.")));

    runner.SetErrorCaption(QStringLiteral("steg"));
    runner.ExecuteFromString(QStringLiteral("SELECT 1/0"), {});
    runner.ExecuteFromString(QStringLiteral("SELECT 1/0"), {});
    // Both errors come under one heading because the caption did not change between the runs.
    EXPECT_EQ(runner.GetScriptErrorString(),
              QStringLiteral("Fel i steg\r\n  Divide by zero error encountered.\r\n  Divide by zero error encountered.\r\n"));

    EXPECT_EQ(runner.GetScriptErrorNumbers(), QList<int>({8134, 8134}));

    runner.ClearLoggings();
    EXPECT_EQ(runner.GetScriptErrorString(), QString());
    EXPECT_EQ(runner.GetSpool(), QString());
    EXPECT_TRUE(runner.GetScriptErrorNumbers().isEmpty());
    // ClearLoggings keeps the caption, so a new error gets its heading again.
    runner.ExecuteFromString(QStringLiteral("SELECT 1/0"), {});
    EXPECT_TRUE(runner.GetScriptErrorString().startsWith(QStringLiteral("Fel i steg\r\n")))
        << "the caption stays until it is set again";
}

TEST_F(ScriptRunnerTest, ArgumentsFillTheirPlacesAndNoListMeansNoArguments)
{
    // &1 and &2 are replaced by the arguments in order, while a run with no arguments sends the
    // text '&1' unchanged.
    session().expect(QStringLiteral("USE [Lab1];")).returnsRowCount(-1);
    session().expect(QStringLiteral("EXEC p N'Lab1', N'Filer'")).returnsRowCount(-1);
    session().expect(QStringLiteral("SELECT '&1'")).returnsRowCount(-1);

    runner.ExecuteFromString(QStringLiteral("USE [&1];\nGO\nEXEC p N'&1', N'&2'"),
                             {QStringLiteral("Lab1"), QStringLiteral("Filer")});
    runner.ExecuteFromString(QStringLiteral("SELECT '&1'"), {});

    session().verify();
    EXPECT_EQ(runner.GetScriptErrorString(), QString());
}

// Text handed over as a string reaches the server with every character it had, also those
// that the ANSI code page cannot hold.
TEST_F(ScriptRunnerTest, StringKeepsCharactersOutsideAnsi)
{
    // Letters and signs that a single-byte code page cannot hold must reach the session as they
    // are.
    const QString sql = QStringLiteral("INSERT INTO t VALUES(N'Łódź ☺ åäö €')");
    session().expect(sql).returnsRowCount(1);

    runner.ExecuteFromString(sql, {});

    session().verify();
}

// Errors that are not the database's pass on to the caller, listed as well.
TEST_F(ScriptRunnerTest, OtherErrorsPassOnAndAreListed)
{
    // The fake raises a login error, which is not a database error, so it must leave
    // ExecuteFromString.
    session().expect(QStringLiteral("SELECT 1")).does([](FakeMsSqlSession &, const DbParams &) -> DbResult {
        throw EVimoSqlUserPasswordInvalid(QStringLiteral("Login failed"));
    });

    runner.SetErrorCaption(QStringLiteral("x"));
    EXPECT_THROW(runner.ExecuteFromString(QStringLiteral("SELECT 1\r\nGO\r\nSELECT 2"), {}), EVimoSqlUserPasswordInvalid);

    // Only SELECT 1 was sent: once the error passes on, the batch after GO is not run.
    EXPECT_EQ(session().statements(), QStringList{"SELECT 1"});
    EXPECT_TRUE(runner.GetScriptErrorString().startsWith(QStringLiteral("Fel i x\r\n  "))) << runner.GetScriptErrorString().toStdString();
}

TEST_F(ScriptRunnerTest, StreamEncodingFollowsItsByteOrderMark)
{
    const QString text = QStringLiteral("SELECT N'Tandtekniker åäö'");
    auto encoded = [&](QStringConverter::Encoding encoding) {
        // WriteBom puts the byte order mark in front of the encoded text, and ExecuteFromStream
        // must read the text by that mark.
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(text + QStringLiteral("\r\nGO\r\n")));
    };
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with mark", encoded(QStringConverter::Utf8)},
        {"UTF-16 LE with mark", encoded(QStringConverter::Utf16LE)},
        {"UTF-16 BE with mark", encoded(QStringConverter::Utf16BE)},
        {"ANSI without mark", QByteArray("SELECT N'Tandtekniker \xE5\xE4\xF6'\r\nGO\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case expects the same statement, with GO and the line ends removed.
        session().expect(text).returnsRowCount(-1);
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        runner.ExecuteFromStream(buffer, {});
        session().verify();
    }
}

TEST_F(ScriptRunnerTest, MissingResourceRaises)
{
    // An unknown resource name raises EResNotFound.
    EXPECT_THROW(runner.ExecuteOneScript(QStringLiteral("NOSUCHSCRIPT"), {}), EResNotFound);
    QStringList check;
    TVimoUtilObj::LoadStringsFromResource(QStringLiteral("FILEDBCHECK"), check);
    // The FILEDBCHECK lines joined by \r\n are expected as one statement. This shows that the
    // first script runs before the unknown name raises.
    session().expect(check.join(QStringLiteral("\r\n"))).returnsRowCount(-1);

    EXPECT_THROW(runner.ExecuteScripts({QStringLiteral("FILEDBCHECK"), QStringLiteral("NOSUCHSCRIPT")}, {}), EResNotFound);

    session().verify();
}

TEST_F(ScriptRunnerTest, SpoolFileTakesTheSpoolAndIsDeletedOnClear)
{
    QTemporaryDir dir;
    const QString spoolFile = dir.filePath(QStringLiteral("spool.txt"));
    // A second runner on the same module, this one given a spool file.
    TMsSqlScriptRunnerDM filed(dm, spoolFile);
    session().allow(QStringLiteral("SELECT 1")).returnsRowCount(-1);

    filed.ExecuteFromString(QStringLiteral("SELECT 1\r\nGO\r\nSELECT 1"), {});

    EXPECT_EQ(filed.GetSpoolFileName(), spoolFile);
    EXPECT_EQ(filed.GetSpool(), QString());
    QFile file(spoolFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In the file each statement ends with \r\n, while GetSpool above stayed empty.
    EXPECT_EQ(file.readAll(), QByteArray("SELECT 1\r\nSELECT 1\r\n"));
    file.close();
    filed.ClearLoggings();
    // ClearLoggings deletes the spool file as well as clearing the logs.
    EXPECT_FALSE(QFile::exists(spoolFile));
}

// Real driver: the script runs inside the caller's transaction, from a thread that is not the
// one that made the runner.
TEST_F(ScriptRunnerSqliteTest, RunsInTheCallersTransactionFromAnyThread)
{
    // The table is created before the transaction, so the rollback leaves it in place for names().
    runner.ExecuteFromString(QStringLiteral("CREATE TABLE t(name TEXT)"), {});
    DbConnection &connection = *dm->GetConnection();

    connection.beginTransaction();
    // The worker thread runs both batches inside the transaction begun on this thread, with &1
    // becoming a.
    std::thread worker([&] { runner.ExecuteFromString(QStringLiteral("INSERT INTO t VALUES('&1')\nGO\nINSERT INTO t VALUES('b')"), {QStringLiteral("a")}); });
    worker.join();
    // The rows are visible before the rollback and gone after it, so both batches ran inside the
    // open transaction.
    EXPECT_EQ(names(), (QStringList{"a", "b"}));
    connection.rollback();

    EXPECT_EQ(names(), QStringList());
    EXPECT_EQ(runner.GetScriptErrorString(), QString());
}

TEST_F(ScriptRunnerSqliteTest, DriverErrorEndsTheScriptWithoutRaising)
{
    runner.SetErrorCaption(QStringLiteral("uppdatering nr 3"));
    runner.ExecuteFromString(QStringLiteral("CREATE TABLE t(name TEXT)\nGO\nINSERT INTO t VALUES('kept')\nGO\n"
                                            "INSERT INTO nowhere VALUES(1)\nGO\nINSERT INTO t VALUES('never')"), {});

    // The batches before the failing one stay done, and the one after it is never run.
    EXPECT_EQ(names(), QStringList{"kept"});
    const QString errors = runner.GetScriptErrorString();
    EXPECT_TRUE(errors.startsWith(QStringLiteral("Fel i uppdatering nr 3\r\n  "))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("nowhere"))) << errors.toStdString();
}
