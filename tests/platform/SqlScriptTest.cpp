/*
 * Checks SqlScript's splitting of script lines into batches, numbered &N argument substitution and
 * line splitting, then runs scripts over an ODBC connection to an SQLite file. The pure cases are
 * table driven, and SCOPED_TRACE names the failing row. The run tests install spool and error
 * handlers in SetUp, call execute, and then read table t back through the same connection to see
 * which batches took effect. They also check what reached the spool and how often the error
 * handler fired.
 */
#include "platform/odbc/OdbcConnection.h"
#include "platform/sqlscript/SqlScript.h"
#include "platform/sqlscript/SqlScriptArguments.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vimo;

// Each row pairs script lines with the batches expected for separator "GO". The separator line
// matches in any case with blanks around it, but "GO 5", "GO;" and "x GO" stay as text. Batches of
// only blanks are dropped, and a last batch with no separator after it is still returned.
TEST(SqlScriptTest, SplitsAtLinesHoldingOnlyTheSeparator)
{
    const struct {
        const char *what;
        QStringList lines;
        QStringList batches;
    } cases[] = {
        {"plain", {"SELECT 1", "GO", "SELECT 2", "GO"}, {"SELECT 1", "SELECT 2"}},
        {"last batch without separator", {"SELECT 1", "GO", "SELECT 2"}, {"SELECT 1", "SELECT 2"}},
        {"any case, blanks around", {"A", "  go\t", "B", "Go", "C"}, {"A", "B", "C"}},
        {"lines of a batch joined by CR LF", {"CREATE TABLE t(", "  a int)", "GO"}, {"CREATE TABLE t(\r\n  a int)"}},
        {"blank batches are not sent", {"GO", "", "  ", "GO", "A", "GO", "GO", ""}, {"A"}},
        {"separator only as a whole line", {"GOTO done", "SELECT 'GO'", "GO 5", "GO;", "x GO"},
         {"GOTO done\r\nSELECT 'GO'\r\nGO 5\r\nGO;\r\nx GO"}},
        {"comment lines stay with their batch", {"-- head", "SET ANSI_NULLS ON", "GO"}, {"-- head\r\nSET ANSI_NULLS ON"}},
        {"empty script", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The separator is passed in, so the match is against that argument. Lines of one batch
        // come back joined with CR LF, as the CREATE TABLE row shows.
        EXPECT_EQ(SqlScript::splitBatches(c.lines, QStringLiteral("GO")), c.batches);
    }
}

TEST(SqlScriptTest, ReplacesNumberedArguments)
{
    // Ten arguments, so the two-digit reference &10 is within range.
    const QStringList ten{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"};
    const struct {
        const char *what;
        QString text;
        QStringList arguments;
        QString expected;
    } cases[] = {
        {"first and second", "USE [&1]; SELECT '&2', '&1'", {"Lab1", "Filer"}, "USE [Lab1]; SELECT 'Filer', 'Lab1'"},
        {"two digits are one number", "&10 &1", ten, "a10 a1"},
        {"number beyond the arguments stays", "&1 &3", {"x"}, "x &3"},
        {"no arguments: text unchanged", "SELECT &1", {}, "SELECT &1"},
        {"ampersand without number", "a & b &x &", {"x"}, "a & b &x &"},
        {"zero is no argument", "&0", {"x"}, "&0"},
        {"argument text is not read again", "&1", {"&2"}, "&2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A number of 0 or past the end of the list, an & without digits, and an empty list all
        // leave the text unchanged. Replacement text is not scanned again, so an argument "&2"
        // comes out literally.
        EXPECT_EQ(SqlScript::substituteArguments(c.text, c.arguments), c.expected);
    }
}

TEST(SqlScriptTest, QuotesEachArgumentForWhereItStands)
{
    // Names of databases are legal with "]", "'" and '"' in them; an argument must stay inside
    // the quoted name or literal that the script puts it in.
    const struct {
        const char *what;
        QString text;
        QString expected;
    } cases[] = {
        {"name in brackets", "USE [&1];", "USE [Dux]]Test O'Hara\"];"},
        {"national literal", "SELECT DB_ID(N'&1')", "SELECT DB_ID(N'Dux]Test O''Hara\"')"},
        {"literal keeps its own prefix", "PRINT '&1 saknas'", "PRINT 'Dux]Test O''Hara\" saknas'"},
        {"name in double quotes", "SELECT 1 AS \"&1\"", "SELECT 1 AS \"Dux]Test O'Hara\"\"\""},
        {"part of a longer name", "[&1_stream]", "[Dux]]Test O'Hara\"_stream]"},
        {"quoted text around it kept", "N'a''b &1 [c]'", "N'a''b Dux]Test O''Hara\" [c]'"},
        {"comment as it stands", "-- &1 = namnet", "-- Dux]Test O'Hara\" = namnet"},
        {"statement word as it stands", "USE &1", "USE Dux]Test O'Hara\""},
        // Left open by the script, the name or literal still holds the argument to its end.
        {"unclosed literal", "SELECT 'a''b &1", "SELECT 'a''b Dux]Test O''Hara\""},
        {"unclosed name in brackets", "USE [&1", "USE [Dux]]Test O'Hara\""},
        {"unclosed name in double quotes", "SELECT 1 AS \"&1", "SELECT 1 AS \"Dux]Test O'Hara\"\""},
        {"quoted piece without argument untouched", "SELECT N'x' + [a]]b] + &1", "SELECT N'x' + [a]]b] + Dux]Test O'Hara\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row uses one argument holding ], ' and ", so each row shows one rule. Inside [...]
        // the ] is doubled. Inside '...', with or without N, the ' is doubled. Inside "..." the "
        // is doubled. Outside any quotes, as in a comment or after USE, the text goes in
        // unchanged. Doubled quotes before the & ('a''b, [a]]b) are read as staying inside the
        // quoted piece.
        EXPECT_EQ(SqlScript::substituteArguments(c.text, {QStringLiteral("Dux]Test O'Hara\"")}), c.expected);
    }
}

TEST(SqlScriptTest, SplitsTextIntoLinesAtEveryLineEnd)
{
    const struct {
        const char *what;
        QString text;
        QStringList lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF and lone CR", "a\nb\rc", {"a", "b", "c"}},
        {"empty lines kept", "a\r\n\r\nb", {"a", "", "b"}},
        {"empty text", "", {}},
        {"only a line end", "\r\n", {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A lone CR, a lone LF and CR LF each end a line. A final line end adds no empty line,
        // text that is only a line end gives one empty line, and empty text gives none.
        EXPECT_EQ(SqlScript::splitLines(c.text), c.lines);
    }
}

namespace {

// A real connection through SQLite's ODBC driver.
class SqlScriptRunTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory and SQLite file s.db, so table t does not exist
    // until a test creates it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        connection.params().setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
        connection.params().setValue(QStringLiteral("Database"), dir.filePath(QStringLiteral("s.db")));
        script.setConnection(&connection);
        // The spool handler keeps every text the script spools, in order. The error handler only
        // counts calls, because the tests check how many times it fires.
        script.setSpoolHandler([this](const QString &text) { spooled.append(text); });
        script.setErrorHandler([this](const std::exception_ptr &) { ++errorEvents; });
    }

    // Reads column name of every row of t in name order, using only the first result set.
    QStringList names()
    {
        QStringList result;
        const DbResult rows = connection.execute(QStringLiteral("SELECT name FROM t ORDER BY name"));
        for (const QVariantList &row : rows.first().rows)
            result.append(row.at(0).toString());
        return result;
    }

    QTemporaryDir dir;
    OdbcConnection connection;
    SqlScript script;
    QStringList spooled;
    int errorEvents = 0;
};

}  // namespace

TEST_F(SqlScriptRunTest, RunsEveryBatchInOrderWithArguments)
{
    script.setArguments({QStringLiteral("first"), QStringLiteral("second")});
    // Three batches split at the GO lines. &1 and &2 inside the quotes become first and second.
    script.execute({"CREATE TABLE t(name TEXT)", "GO", "INSERT INTO t VALUES('&1')", "GO",
                    "INSERT INTO t VALUES('&2')"});

    EXPECT_EQ(names(), (QStringList{"first", "second"}));
    // The spool gets one entry per batch, with arguments already substituted and without the
    // separator lines.
    EXPECT_EQ(spooled, (QStringList{"CREATE TABLE t(name TEXT)", "INSERT INTO t VALUES('first')",
                                    "INSERT INTO t VALUES('second')"}));
    EXPECT_EQ(errorEvents, 0);
}

// The failing batch ends the script: earlier batches stay done, later ones never run, the error
// handler sees it once, the spool ends with its error, and the caller gets the driver's error.
TEST_F(SqlScriptRunTest, FirstFailingBatchEndsTheScript)
{
    const QStringList lines{"CREATE TABLE t(name TEXT)", "GO", "INSERT INTO t VALUES('kept')", "GO",
                            "INSERT INTO missing VALUES(1)", "GO", "INSERT INTO t VALUES('never')"};

    EXPECT_THROW(script.execute(lines), OdbcError);

    // Only the batch before the failing one took effect; 'never' was not inserted.
    EXPECT_EQ(names(), QStringList{"kept"});
    EXPECT_EQ(errorEvents, 1);
    // Four entries: the three batches tried, the failing one included, then one line that starts
    // with "ERROR: " and names the missing table.
    ASSERT_EQ(spooled.size(), 4);
    EXPECT_EQ(spooled.at(2), QStringLiteral("INSERT INTO missing VALUES(1)"));
    EXPECT_TRUE(spooled.at(3).startsWith(QStringLiteral("ERROR: "))) << spooled.at(3).toStdString();
    EXPECT_TRUE(spooled.at(3).contains(QStringLiteral("missing"))) << spooled.at(3).toStdString();
}

// An argument that a later batch puts where it cannot stand stops the script before its first
// batch: nothing runs, nothing is spooled, and the error handler, which is for batches, is not told.
TEST_F(SqlScriptRunTest, AnArgumentThatCannotStandStopsTheScriptBeforeItsFirstBatch)
{
    script.setArguments({QStringLiteral("a; DROP TABLE x")});

    // The second batch puts &1 inside a literal and the third puts it bare. The whole call throws
    // SqlArgumentError while no batch runs, so every batch's arguments are checked before the
    // first is sent.
    EXPECT_THROW(script.execute({"CREATE TABLE t(name TEXT)", "GO", "INSERT INTO t VALUES('&1')", "GO", "SELECT &1"}),
                 SqlArgumentError);

    // t was never created, so querying it fails, which shows the CREATE TABLE batch did not run.
    EXPECT_THROW(connection.execute(QStringLiteral("SELECT name FROM t")), OdbcError);
    EXPECT_EQ(spooled, QStringList());
    EXPECT_EQ(errorEvents, 0);
}

TEST_F(SqlScriptRunTest, WithoutConnectionRaises)
{
    // Without a setConnection call, execute is expected to throw the base Exception type.
    SqlScript lonely;
    EXPECT_THROW(lonely.execute({"SELECT 1"}), Exception);
}
