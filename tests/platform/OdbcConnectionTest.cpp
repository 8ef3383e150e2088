/*
 * Exercises OdbcConnection end to end against SQLite's ODBC driver. Each fixture test gets a fresh
 * database file in its own temporary folder, with table t created in SetUp, so tests share no
 * rows. Statements go through execute with named parameters or QIODevice sources, and the tests
 * read the DbResult sets by row and column name. Further tests cover diagnostic records,
 * transactions, connection events and handlers, definitions bound at login, use from another
 * thread, and values whose source fails or has no known length.
 */
#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcConnection.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <future>
#include <gtest/gtest.h>

using namespace vimo;

namespace {

// A real connection through SQLite's ODBC driver on a database file in a temporary folder.
class OdbcConnectionTest : public ::testing::Test {
protected:
    // SetUp's CREATE TABLE is the first statement, so it also opens the connection; a test that
    // counts events closes it first.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        connection.params().setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
        connection.params().setValue(QStringLiteral("Database"), dir.filePath(QStringLiteral("test.db")));
        connection.execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB, n INTEGER)"));
    }

    // Builds the WHERE clause by plain concatenation, so callers pass only fixed SQL text; the
    // default 1=1 counts every row.
    qint64 count(const QString &where = QStringLiteral("1=1"))
    {
        return connection.execute(QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + where).scalar().toLongLong();
    }

    // Declared before connection, so it is destroyed after it and the folder outlives the
    // connection.
    QTemporaryDir dir;
    OdbcConnection connection;
};

TEST_F(OdbcConnectionTest, NamedParametersRoundTripEveryValueType)
{
    struct Case {
        const char *what;
        QVariant value;
        QVariant expected;
    };
    // Each value goes through a SELECT, and bytes also through a stored column. Expected values
    // are what the driver returns, so int and bool come back as 64-bit integers, with true as 1.
    const QVector<Case> cases = {
        {"text", QStringLiteral("Tandtekniker åäö €"), QStringLiteral("Tandtekniker åäö €")},
        {"int", 42, qlonglong(42)},
        {"int64", qlonglong(1) << 40, qlonglong(1) << 40},
        {"negative", -7, qlonglong(-7)},
        {"double", 2.5, 2.5},
        {"bool", true, qlonglong(1)},
        {"bytes", QByteArray("\0\x01\xff", 3), QByteArray("\0\x01\xff", 3)},
        {"apostrophe", QStringLiteral("O'Brien; DROP TABLE t --"), QStringLiteral("O'Brien; DROP TABLE t --")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The parameter is named V while the text says :v, so binding matches names without regard
        // to case.
        const QVariant got = connection.execute(QStringLiteral("SELECT :v AS v"), {{QStringLiteral("V"), c.value}}).scalar();
        // Compared as text so that the driver's choice of result type, such as qlonglong for an
        // int, does not fail the check.
        EXPECT_EQ(got.toString(), c.expected.toString());
        // Only the bytes case inserts, which is why the final count expects exactly one row; the
        // leading zero byte shows the value is not cut at a zero.
        if (c.value.metaType().id() == QMetaType::QByteArray) {
            connection.execute(QStringLiteral("INSERT INTO t(data) VALUES(:d)"), {{QStringLiteral("d"), c.value}});
            EXPECT_EQ(connection.execute(QStringLiteral("SELECT data FROM t")).scalar().toByteArray(), c.expected.toByteArray());
        }
    }
    EXPECT_EQ(count(), 1);  // the apostrophe text stayed a value
}

TEST_F(OdbcConnectionTest, ParameterUsedTwiceAndColonsInLiteralsAreLeftAlone)
{
    // One value fills both :a markers. The quoted ':a', the '::x' and the :b in the block comment
    // are not taken as markers; had :b been taken, it would have no value and the call would
    // throw.
    const DbResult r = connection.execute(
        QStringLiteral("SELECT :a + :a AS twice, ':a' AS literal, '::x' AS colons /* :b */"), {{QStringLiteral("a"), 20}});
    // 20 + 20 gives 40.
    EXPECT_EQ(r.first().value(0, QStringLiteral("twice")).toLongLong(), 40);
    EXPECT_EQ(r.first().value(0, QStringLiteral("literal")).toString(), QStringLiteral(":a"));
    EXPECT_EQ(r.first().value(0, QStringLiteral("colons")).toString(), QStringLiteral("::x"));
}

TEST_F(OdbcConnectionTest, MissingParameterValueIsRefusedBeforeTheStatementRuns)
{
    // :other has no value, so execute throws; the count of 0 shows the insert never reached the
    // table.
    EXPECT_THROW(connection.execute(QStringLiteral("INSERT INTO t(name) VALUES(:name || :other)"),
                                    {{QStringLiteral("name"), QStringLiteral("x")}}),
                 Exception);
    EXPECT_EQ(count(), 0);
}

TEST_F(OdbcConnectionTest, TextWithoutParametersGoesToTheServerAsWritten)
{
    // A script batch is sent as it stands: a colon in it is the server's business, not a marker
    // of ours. Here the driver itself sees ":name" and refuses it, with its own diagnostics.
    try {
        // Without a parameter list the text is not scanned, so :name reaches the driver unbound.
        connection.execute(QStringLiteral("SELECT :name AS v"));
        FAIL() << "the driver accepted an unbound marker";
    } catch (const OdbcError &e) {
        EXPECT_FALSE(e.records().isEmpty());
    }
}

TEST_F(OdbcConnectionTest, NullsGoInAndComeOutAsNull)
{
    // Three forms of null are bound here: a typed null QString, a typed null QByteArray and an
    // untyped invalid QVariant. Each must arrive as SQL NULL.
    connection.execute(QStringLiteral("INSERT INTO t(name, data, n) VALUES(:name, :data, :n)"),
                       {{QStringLiteral("name"), QVariant(QMetaType::fromType<QString>())},
                        {QStringLiteral("data"), QVariant(QMetaType::fromType<QByteArray>())},
                        {QStringLiteral("n"), QVariant()}});
    EXPECT_EQ(count(QStringLiteral("name IS NULL AND data IS NULL AND n IS NULL")), 1);
    const DbResultSet rows = connection.execute(QStringLiteral("SELECT name, data, n FROM t")).first();
    // Every column of the single row must come back null; the type name is printed for one that
    // does not.
    for (const QVariant &value : rows.rows.first())
        EXPECT_TRUE(value.isNull()) << value.typeName();
    // An empty text is not NULL.
    connection.execute(QStringLiteral("UPDATE t SET name = :e"), {{QStringLiteral("e"), QString(QLatin1String(""))}});
    // name = '' matches an empty text but never NULL, so a count of 1 shows the empty QString was
    // sent as a value.
    EXPECT_EQ(count(QStringLiteral("name = ''")), 1);
}

TEST_F(OdbcConnectionTest, LargeBlobsAndTextsAreStreamedBothWays)
{
    // 5 MiB plus 17 bytes, 5242897 in all, is odd, so no power-of-two piece size divides it and
    // the last piece is a short one.
    QByteArray blob(5 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The bytes vary along the buffer, so truncation or misplaced pieces would show; index 1, for
    // example, gives 131.
    for (qsizetype i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 131) ^ (i >> 9));
    QString text;
    // The UTF-16 literal holds six code units, the emoji taking two. 300000 is a multiple of 6, so
    // the text is 50000 whole repetitions and every surrogate pair stays complete.
    for (int i = 0; i < 300000; ++i)
        text += QChar(u"aåö€😀"[i % 6]);  // a surrogate pair among them
    connection.execute(QStringLiteral("INSERT INTO t(name, data) VALUES(:name, :data)"),
                       {{QStringLiteral("name"), text}, {QStringLiteral("data"), blob}});
    const DbResultSet row = connection.execute(QStringLiteral("SELECT name, data, length(data) FROM t")).first();
    // length(data) is measured by SQLite itself, so a short write shows here whatever happens when
    // the value is fetched back.
    EXPECT_EQ(row.rows[0][2].toLongLong(), blob.size());
    // EXPECT_TRUE on == keeps a failure from printing megabytes of data.
    EXPECT_TRUE(row.rows[0][1].toByteArray() == blob);
    EXPECT_TRUE(row.rows[0][0].toString() == text);
}

TEST_F(OdbcConnectionTest, DeviceParameterIsReadFromItsPositionToItsEnd)
{
    QFile file(dir.filePath(QStringLiteral("payload.bin")));
    // Holds 3 MiB of x plus four tail bytes; the file gets four more bytes in front, which the
    // statement must skip.
    const QByteArray content = QByteArray(3 * 1024 * 1024, 'x') + "tail";
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("skip" + content);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The parameter is read from the device's current position, 4, so the stored value must equal
    // content, not the whole file.
    file.seek(4);
    connection.execute(QStringLiteral("INSERT INTO t(data) VALUES(:data)"), {DbParam(QStringLiteral("data"), &file)});
    EXPECT_TRUE(connection.execute(QStringLiteral("SELECT data FROM t")).scalar().toByteArray() == content);

    // An open device with nothing to read gives an empty value, not NULL: length(NULL) is NULL and
    // would not match length(data) = 0.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    connection.execute(QStringLiteral("UPDATE t SET data = :data"), {DbParam(QStringLiteral("data"), &empty)});
    EXPECT_EQ(count(QStringLiteral("length(data) = 0")), 1);
}

TEST_F(OdbcConnectionTest, ResultSetsCarryColumnsRowsAndRowCounts)
{
    // Each single-row insert reports one affected row.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(connection.execute(QStringLiteral("INSERT INTO t(id, name) VALUES(:id, :name)"),
                                     {{QStringLiteral("id"), i}, {QStringLiteral("name"), QStringLiteral("lab%1").arg(i)}})
                      .rowsAffected(),
                  1);
    // Only rows with id 2 and 3 match, so 2.
    EXPECT_EQ(connection.execute(QStringLiteral("UPDATE t SET n = 5 WHERE id >= 2")).rowsAffected(), 2);
    // A change that finds no row says so (ODBC 3 drivers answer such a statement with "no
    // data"); callers tell a vanished row from a done change by this count.
    EXPECT_EQ(connection.execute(QStringLiteral("UPDATE t SET n = 6 WHERE id > 10")).rowsAffected(), 0);
    EXPECT_EQ(connection.execute(QStringLiteral("DELETE FROM t WHERE id > 10")).rowsAffected(), 0);
    // Aliases keep their spelling in columns, while value() finds a column by name in any case.
    // Ordered by id descending, row 0 is id 3, named lab3.
    const DbResult r = connection.execute(QStringLiteral("SELECT id AS LabNr, name AS LabName FROM t ORDER BY id DESC"));
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(r.first().columns, (QStringList{QStringLiteral("LabNr"), QStringLiteral("LabName")}));
    ASSERT_EQ(r.first().rows.size(), 3);
    EXPECT_EQ(r.first().value(0, QStringLiteral("labname")).toString(), QStringLiteral("lab3"));
    // A column name absent from the set throws rather than giving an empty value.
    EXPECT_THROW(r.first().value(0, QStringLiteral("DbName")), Exception);
    // A query that finds no rows still yields a set, an empty one.
    EXPECT_TRUE(connection.execute(QStringLiteral("SELECT * FROM t WHERE id > 10")).first().isEmpty());
}

TEST_F(OdbcConnectionTest, ErrorsKeepTheirDiagnosticRecords)
{
    try {
        connection.execute(QStringLiteral("SELECT * FROM missing_table"));
        FAIL() << "no error";
    } catch (const OdbcError &e) {
        ASSERT_FALSE(e.records().isEmpty());
        // SQLite's driver reports the missing table under the general state HY000.
        EXPECT_EQ(e.sqlState(), QStringLiteral("HY000"));
        EXPECT_TRUE(e.Message().contains(QLatin1String("missing_table"))) << e.Message().toStdString();
        // The exception's message is taken from the first record.
        EXPECT_EQ(e.Message(), e.records().first().message);
    }
    // The connection is usable after the error.
    EXPECT_EQ(count(), 0);
}

TEST_F(OdbcConnectionTest, TransactionsCommitAndRollBack)
{
    // After the commit the 'kept' row stays. The nested begin throws but leaves the open
    // transaction in place, so the rollback still drops 'dropped'.
    connection.beginTransaction();
    connection.execute(QStringLiteral("INSERT INTO t(name) VALUES('kept')"));
    connection.commit();
    connection.beginTransaction();
    EXPECT_TRUE(connection.inTransaction());
    EXPECT_THROW(connection.beginTransaction(), Exception);
    connection.execute(QStringLiteral("INSERT INTO t(name) VALUES('dropped')"));
    connection.rollback();
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(count(QStringLiteral("name = 'kept'")), 1);
    EXPECT_EQ(count(QStringLiteral("name = 'dropped'")), 0);
    // commit with no open transaction throws.
    EXPECT_THROW(connection.commit(), Exception);
    // Back in autocommit: a second connection sees a plain insert at once.
    connection.execute(QStringLiteral("INSERT INTO t(name) VALUES('auto')"));
    // A separate connection with copied params opens its own session. It counts 2, kept and auto,
    // only if nothing is left uncommitted.
    OdbcConnection other;
    other.params() = connection.params();
    EXPECT_EQ(other.execute(QStringLiteral("SELECT COUNT(*) FROM t")).scalar().toLongLong(), 2);
}

// A statement that fails in the server leaves the transaction to its owner: its end does what it
// is asked, on the same session, with the work done before and after the failure.
TEST_F(OdbcConnectionTest, AFailedStatementLeavesTheTransactionToItsEnd)
{
    // A commit keeps the rows inserted before and after the failures, 2 in all; a rollback drops
    // both, leaving 0.
    const struct {
        bool commit;
        qint64 kept;
    } cases[] = {{true, 2}, {false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commit ? "commit" : "rollback");
        // Runs outside the transaction to clear the rows left by the previous case.
        connection.execute(QStringLiteral("DELETE FROM t"));
        connection.beginTransaction();
        connection.execute(QStringLiteral("INSERT INTO t(name) VALUES('before')"));
        // There are two failures, one between the inserts and one after them, so the ending call
        // meets a session that has just failed.
        EXPECT_THROW(connection.execute(QStringLiteral("SELECT * FROM missing_table")), OdbcError);
        connection.execute(QStringLiteral("INSERT INTO t(name) VALUES('after')"));
        EXPECT_THROW(connection.execute(QStringLiteral("SELECT * FROM missing_table")), OdbcError);
        c.commit ? connection.commit() : connection.rollback();
        EXPECT_FALSE(connection.inTransaction());
        OdbcConnection other;
        other.params() = connection.params();
        // Another connection sees only committed rows, so the count tells which ending took
        // effect.
        EXPECT_EQ(other.execute(QStringLiteral("SELECT COUNT(*) FROM t")).scalar().toLongLong(), c.kept);
    }
}

TEST_F(OdbcConnectionTest, EventsRunOnRealStateChangesOnly)
{
    // SetUp's statement already opened the connection; closing it before the handlers are set
    // keeps that open and this close out of events.
    connection.close();
    QStringList events;
    connection.setLoginHandler([&](DbConnection &) { events << QStringLiteral("login"); });
    connection.setAfterConnectHandler([&](DbConnection &) { events << QStringLiteral("connected"); });
    connection.setAfterDisconnectHandler([&](DbConnection &) { events << QStringLiteral("disconnected"); });
    // Closing a closed connection and opening an open one raise no events. Only the first open,
    // the later close and the reopen by execute are counted.
    connection.close();
    connection.open();
    connection.open();
    connection.execute(QStringLiteral("SELECT 1"));
    connection.close();
    connection.execute(QStringLiteral("SELECT 1"));  // a statement opens a closed connection
    // The connection is still open at the check, so the list ends with connected.
    EXPECT_EQ(events, (QStringList{QStringLiteral("login"), QStringLiteral("connected"), QStringLiteral("disconnected"),
                                   QStringLiteral("login"), QStringLiteral("connected")}));
}

TEST_F(OdbcConnectionTest, ErrorHandlerMayReplaceTheError)
{
    struct Replaced : Exception {
        using Exception::Exception;
    };
    int seen = 0;
    // The handler runs for every failed statement. If it throws, its exception replaces the
    // OdbcError; if it returns, the OdbcError propagates unchanged.
    connection.setErrorHandler([&](DbConnection &, const OdbcError &e) {
        ++seen;
        if (e.Message().contains(QLatin1String("replace_me")))
            throw Replaced(QStringLiteral("replaced"));
    });
    EXPECT_THROW(connection.execute(QStringLiteral("SELECT * FROM replace_me")), Replaced);
    EXPECT_THROW(connection.execute(QStringLiteral("SELECT * FROM keep_me")), OdbcError);
    // Both failures passed through the handler.
    EXPECT_EQ(seen, 2);
}

TEST_F(OdbcConnectionTest, LoginHandlerBindsTheConnectionToADefinitionThatIsReadAtOpen)
{
    const QString defName = QStringLiteral("OdbcConnectionTestDef");
    // The definition lives in the process-wide manager, so it is removed at the end to keep other
    // tests clear of it.
    ConnectionDefManager::instance().add(defName, ConnectionParams::fromStrings(
        {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + dir.filePath(QStringLiteral("other.db"))}));
    OdbcConnection bound;
    // The handler names the definition at login, so the definition's parameters are read when the
    // connection opens.
    bound.setLoginHandler([&](DbConnection &c) { c.setConnectionDefName(defName); });
    bound.execute(QStringLiteral("CREATE TABLE only_in_other(x INTEGER)"));
    // The file appears only if the open used the definition's Database.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("other.db"))));
    bound.close();
    // The connection's own parameters lie over the definition's.
    bound.params().setValue(QStringLiteral("database"), dir.filePath(QStringLiteral("test.db")));
    EXPECT_EQ(bound.execute(QStringLiteral("SELECT COUNT(*) FROM t")).scalar().toLongLong(), 0);
    EXPECT_EQ(bound.effectiveParams().value(QStringLiteral("DATABASE")), dir.filePath(QStringLiteral("test.db")));
    ConnectionDefManager::instance().remove(defName);
}

TEST_F(OdbcConnectionTest, ConnectionOpenedOnOneThreadServesAnother)
{
    connection.execute(QStringLiteral("INSERT INTO t(name) VALUES('main')"));
    // The connection was opened on the main thread in SetUp; get() waits for the worker, so the
    // two threads never use it at once.
    auto worker = std::async(std::launch::async, [&] {
        connection.execute(QStringLiteral("INSERT INTO t(name) VALUES('worker')"));
        return connection.execute(QStringLiteral("SELECT COUNT(*) FROM t")).scalar().toLongLong();
    });
    // main plus worker makes 2.
    EXPECT_EQ(worker.get(), 2);
    EXPECT_EQ(count(QStringLiteral("name = 'worker'")), 1);
}

TEST_F(OdbcConnectionTest, DatesAndTimesRoundTrip)
{
    connection.execute(QStringLiteral("CREATE TABLE d(day DATE, stamp TIMESTAMP)"));
    // A day that exists only in leap years and a stamp with milliseconds, both of which must come
    // back unchanged.
    const QDate day(2024, 2, 29);
    const QDateTime stamp(QDate(2023, 12, 31), QTime(23, 59, 58, 125));
    connection.execute(QStringLiteral("INSERT INTO d VALUES(:day, :stamp)"),
                       {{QStringLiteral("day"), day}, {QStringLiteral("stamp"), stamp}});
    const DbResultSet rows = connection.execute(QStringLiteral("SELECT day, stamp FROM d")).first();
    EXPECT_EQ(rows.rows[0][0].toDate(), day);
    EXPECT_EQ(rows.rows[0][1].toDateTime(), stamp);
}

// Uses no fixture, so nothing opens the connection before open() is called.
TEST(OdbcConnectionFailure, OpenFailureRaisesAndLeavesTheConnectionClosed)
{
    OdbcConnection connection;
    connection.params().setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    // The folder does not exist, so SQLite cannot create the file and the open fails.
    connection.params().setValue(QStringLiteral("Database"), QStringLiteral("/nonexistent-folder/x/y.db"));
    bool afterConnect = false;
    connection.setAfterConnectHandler([&](DbConnection &) { afterConnect = true; });
    EXPECT_THROW(connection.open(), OdbcError);
    EXPECT_FALSE(connection.isConnected());
    // The after-connect handler runs only after a successful open.
    EXPECT_FALSE(afterConnect);
}

}  // namespace

namespace {

// A one-way source of bytes, like a network body: sequential, so its length is not known in
// advance; fails with a read error after failAfter bytes when that is set.
class StreamSource : public QIODevice {
public:
    // Opens itself so a statement can read from it at once; a failAfter below 0 means reads never
    // fail.
    StreamSource(QByteArray content, qint64 failAfter = -1)
        : FContent(std::move(content)), FFailAfter(failAfter)
    {
        open(QIODevice::ReadOnly);
    }
    // Sequential, so the reader cannot learn the total length in advance.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Once the position reaches failAfter, every read fails and sets an error string; with
        // failAfter 0 the very first read fails.
        if (FFailAfter >= 0 && FPos >= FFailAfter) {
            setErrorString(QStringLiteral("connection reset"));
            return -1;
        }
        // At the end of content this gives 0, which QIODevice takes as the end of data.
        qint64 n = qMin(maxSize, FContent.size() - FPos);
        // Stops the read exactly at failAfter, so the failure comes on the next call.
        if (FFailAfter >= 0)
            n = qMin(n, FFailAfter - FPos);
        memcpy(data, FContent.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FContent;
    qint64 FFailAfter;
    qint64 FPos = 0;
};

}  // namespace

// A driver that must know a long value's length before the first piece (SQLite's does) would
// store a one-way source truncated; it is refused instead, and nothing is written.
TEST_F(OdbcConnectionTest, SourceOfUnknownLengthIsNeverStoredTruncated)
{
    // 2 MiB, that is 2097152 bytes, the length the check below looks for.
    StreamSource source(QByteArray(2 * 1024 * 1024, 'z'));
    // Either outcome passes: the whole value stored, or an exception with no row written.
    try {
        connection.execute(QStringLiteral("INSERT INTO t(data) VALUES(:data)"), {DbParam(QStringLiteral("data"), &source)});
        EXPECT_EQ(count(QStringLiteral("length(data) = 2097152")), 1) << "stored, then it must be whole";
    } catch (const Exception &) {
        EXPECT_EQ(count(), 0);
    }
}

// A value that fails while its pieces are being sent leaves no row behind, whether it failed in
// the first piece or later, and the connection serves the next statement.
TEST_F(OdbcConnectionTest, FailingValueLeavesNoRowAndTheConnectionUsable)
{
    const QByteArray content(3 * 1024 * 1024 + 5, 'y');
    // The read fails at once, after 1 KiB, or after just over 2 MiB of the 3 MiB + 5 value.
    for (const qint64 failAfter : {qint64(0), qint64(1024), qint64(2 * 1024 * 1024 + 1)}) {
        // Each case gets a fresh folder for its spooled file.
        QTemporaryDir spool;
        QFile file(spool.filePath(QStringLiteral("v.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // A file that ends early through a read error: the statement knows its full length.
        struct FailingFile : QFile {
            using QFile::QFile;
            qint64 failAfter = 0;
            // Unlike StreamSource, a QFile has a known size, so the statement knows the full
            // length before sending.
            qint64 readData(char *data, qint64 maxSize) override
            {
                if (pos() >= failAfter) {
                    setErrorString(QStringLiteral("disk gone"));
                    return -1;
                }
                // Reads never pass failAfter; the next read then fails.
                return QFile::readData(data, qMin(maxSize, failAfter - pos()));
            }
        } failing(file.fileName());
        failing.failAfter = failAfter;
        // Unbuffered, so each read goes straight to readData instead of through the device's own
        // buffer.
        ASSERT_TRUE(failing.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        EXPECT_THROW(connection.execute(QStringLiteral("INSERT INTO t(name, data) VALUES('x', :data)"),
                                        {DbParam(QStringLiteral("data"), &failing)}),
                     Exception)
            << failAfter;
        // Not even the row with name 'x' is left, so the whole insert was discarded.
        EXPECT_EQ(count(), 0) << failAfter;
    }
    // The connection still serves statements after all three failures.
    connection.execute(QStringLiteral("INSERT INTO t(name) VALUES('after')"));
    EXPECT_EQ(count(QStringLiteral("name = 'after'")), 1);
}
