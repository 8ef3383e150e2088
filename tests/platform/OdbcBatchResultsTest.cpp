#include "platform/odbc/OdbcConnection.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vimo;

// Batches through a real driver that returns several results from one batch: PostgreSQL's
// ODBC driver against a private server (SQLite's driver refuses any batch of two statements).
namespace {

void pointAt(OdbcConnection &connection, const PostgresServer &server)
{
    ConnectionParams &p = connection.params();
    p.setValue(QStringLiteral("DriverID"), QStringLiteral("PG"));
    p.setValue(QStringLiteral("Server"), server.host());
    p.setValue(QStringLiteral("Port"), QString::number(server.port()));
    p.setValue(QStringLiteral("Database"), server.database());
    p.setValue(QStringLiteral("User_Name"), server.user());
}

class OdbcBatchResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString reason = PostgresServer::missingReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        PostgresServer *server = nullptr;
        try {
            server = &PostgresServer::shared();
        } catch (const std::exception &e) {
            FAIL() << e.what();
        }
        pointAt(connection, *server);
    }

    // Runs a batch that must fail and answers its error.
    OdbcError failure(const QString &sql)
    {
        try {
            const DbResult r = connection.execute(sql);
            ADD_FAILURE() << "no error from: " << sql.toStdString() << " (" << r.resultSets.size() << " result sets)";
        } catch (const OdbcError &e) {
            return e;
        }
        return OdbcError(QString(), 0, QString());
    }

    // The connection answers a plain query afterwards: no statement is left busy and no
    // aborted transaction is left behind.
    void expectUsable()
    {
        EXPECT_EQ(connection.execute(QStringLiteral("SELECT 5 AS after")).scalar().toLongLong(), 5);
        EXPECT_FALSE(connection.inTransaction());
    }

    OdbcConnection connection;
};

// Starts a server of its own while TMPDIR names the folder, and asks it one question.
void expectAnswerWithTemporaryFolder(const QString &folder)
{
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(folder));
    std::unique_ptr<PostgresServer> server;
    try {
        server = PostgresServer::startNew();
    } catch (const std::exception &e) {
        FAIL() << e.what();
    }
    OdbcConnection connection;
    pointAt(connection, *server);
    EXPECT_EQ(connection.execute(QStringLiteral("SELECT 7 AS answer")).scalar().toLongLong(), 7);
    connection.close();
}

// A per-user temporary folder is private (mode 0700); when the tests run as root, the server
// runs as another user, who cannot pass such a folder. It starts and answers all the same.
TEST(PostgresServerFixture, StartsWhenTheTemporaryFolderIsPrivate)
{
    if (const QString reason = PostgresServer::missingReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    QTemporaryDir privateTemp;
    ASSERT_TRUE(QFile::setPermissions(privateTemp.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    expectAnswerWithTemporaryFolder(privateTemp.path());
}

// The path of a unix socket may be at most 107 bytes long: a temporary folder deep down must not
// keep the server from starting.
TEST(PostgresServerFixture, StartsWhenTheTemporaryFolderLiesDeep)
{
    if (const QString reason = PostgresServer::missingReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    QTemporaryDir base;
    const QString deep = base.path() + QLatin1Char('/') + QString(100, u'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    // Open to all, so that a server that runs as another user works in it too.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(base.path(), open));
    ASSERT_TRUE(QFile::setPermissions(deep, open));
    expectAnswerWithTemporaryFolder(deep);
}

TEST_F(OdbcBatchResultsTest, ResultSetsArriveInOrderWithTheirColumnsAndRows)
{
    const DbResult r = connection.execute(
        QStringLiteral("SELECT 1 AS a, 'x' AS b; SELECT n FROM generate_series(1, 3) n; SELECT 'never' AS none WHERE false"));
    ASSERT_EQ(r.resultSets.size(), 3);
    EXPECT_EQ(r.resultSets[0].columns, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(r.resultSets[0].rows, QVector<QVariantList>({{qlonglong(1), QStringLiteral("x")}}));
    EXPECT_EQ(r.resultSets[1].columns, QStringList({QStringLiteral("n")}));
    EXPECT_EQ(r.resultSets[1].rows, QVector<QVariantList>({{qlonglong(1)}, {qlonglong(2)}, {qlonglong(3)}}));
    // A result set without rows still takes its place, so later sets keep their positions.
    EXPECT_EQ(r.resultSets[2].columns, QStringList({QStringLiteral("none")}));
    EXPECT_TRUE(r.resultSets[2].isEmpty());
}

TEST_F(OdbcBatchResultsTest, LongBatchDeliversEveryResultSet)
{
    QString sql;
    for (int i = 0; i < 300; ++i)
        sql += QStringLiteral("SELECT %1 AS n;").arg(i);
    const DbResult r = connection.execute(sql);
    ASSERT_EQ(r.resultSets.size(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(r.resultSets[i].value(0, QStringLiteral("n")).toLongLong(), i) << "set " << i;
}

TEST_F(OdbcBatchResultsTest, RowCountsOfTheStatementsComeInOrderBesideTheResultSets)
{
    connection.execute(QStringLiteral("CREATE TEMP TABLE lab(id int, name text)"));
    const DbResult r = connection.execute(QStringLiteral(
        "INSERT INTO lab VALUES (1, 'a'), (2, 'b'), (3, 'c');"
        "UPDATE lab SET name = 'z' WHERE id > 1;"
        "SELECT id, name FROM lab ORDER BY id;"
        "DELETE FROM lab WHERE id = 1;"
        "UPDATE lab SET name = 'y' WHERE id > 99"));
    EXPECT_EQ(r.rowCounts, QVector<qint64>({3, 2, 1, 0}));
    EXPECT_EQ(r.rowsAffected(), 0);
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(r.resultSets[0].rows, QVector<QVariantList>({{qlonglong(1), QStringLiteral("a")},
                                                           {qlonglong(2), QStringLiteral("z")},
                                                           {qlonglong(3), QStringLiteral("z")}}));
    EXPECT_EQ(connection.execute(QStringLiteral("SELECT count(*) FROM lab")).scalar().toLongLong(), 2);
}

TEST_F(OdbcBatchResultsTest, ParametersReachEveryStatementOfTheBatch)
{
    const DbResult r = connection.execute(QStringLiteral("SELECT :x AS a; SELECT :x + 1 AS b, :t AS t"),
                                          {{QStringLiteral("x"), 41}, {QStringLiteral("t"), QStringLiteral("åäö")}});
    ASSERT_EQ(r.resultSets.size(), 2);
    EXPECT_EQ(r.resultSets[0].value(0, QStringLiteral("a")).toLongLong(), 41);
    EXPECT_EQ(r.resultSets[1].value(0, QStringLiteral("b")).toLongLong(), 42);
    EXPECT_EQ(r.resultSets[1].value(0, QStringLiteral("t")).toString(), QStringLiteral("åäö"));
}

TEST_F(OdbcBatchResultsTest, ErrorOfAnyStatementIsRaisedWithItsRecordAndTheConnectionStaysUsable)
{
    struct Case {
        const char *where;
        const char *sql;
        const char *sqlState;
        const char *text;
    };
    const Case cases[] = {
        {"last", "SELECT 1 AS a; SELECT 2 AS b; SELECT 1/0", "22012", "division by zero"},
        {"last after a change", "CREATE TEMP TABLE t(a int); INSERT INTO t VALUES (1); SELECT * FROM missing_table",
         "42P01", "missing_table"},
        {"first", "SELECT 1/0; SELECT 2 AS b", "22012", "division by zero"},
        {"middle", "SELECT 1 AS a; SELECT * FROM missing_table; SELECT 3 AS c", "42P01", "missing_table"},
        {"syntax", "SELECT 1 AS a; SELEKT 2", "42601", "SELEKT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        const OdbcError e = failure(QString::fromUtf8(c.sql));
        ASSERT_FALSE(e.records().isEmpty());
        for (const auto &record : e.records())  // no phantom records from reading them
            EXPECT_FALSE(record.message.isEmpty()) << record.sqlState.toStdString();
        EXPECT_TRUE(e.hasSqlState(QLatin1String(c.sqlState))) << e.Message().toStdString();
        EXPECT_EQ(e.sqlState(), QLatin1String(c.sqlState));
        EXPECT_TRUE(e.Message().contains(QLatin1String(c.text))) << e.Message().toStdString();
        expectUsable();
    }
}

TEST_F(OdbcBatchResultsTest, ErrorWhileFetchingAfterEarlierRowsIsRaised)
{
    // Fetching through a cursor two rows at a time: the third row fails on the server only
    // after the first rows have been handed out, so the error arrives at SQLFetch.
    connection.params().setValue(QStringLiteral("ODBCAdvanced"), QStringLiteral("UseDeclareFetch=1;Fetch=2"));
    const OdbcError e = failure(QStringLiteral("SELECT 10 / (x - 3) AS q FROM generate_series(1, 5) x"));
    EXPECT_EQ(e.sqlState(), QLatin1String("22012"));
    EXPECT_TRUE(e.Message().contains(QLatin1String("division by zero"))) << e.Message().toStdString();
    expectUsable();
}

TEST_F(OdbcBatchResultsTest, MessagesOfALaterStatementAreKept)
{
    const DbResult r = connection.execute(QStringLiteral(
        "SELECT 1 AS a; DO $$ BEGIN RAISE NOTICE 'sent by the second statement'; END $$; SELECT 2 AS b"));
    ASSERT_EQ(r.resultSets.size(), 2);
    EXPECT_EQ(r.resultSets[1].value(0, QStringLiteral("b")).toLongLong(), 2);
    bool found = false;
    for (const DbDiagRecord &m : r.messages)
        found = found || m.message.contains(QLatin1String("sent by the second statement"));
    EXPECT_TRUE(found);
}

}  // namespace
