#pragma once

#include "platform/odbc/DbConnection.h"

#include <QMap>
#include <QSemaphore>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vimo {

// A table of the fake server: named columns, rows, and optionally an identity column whose
// values the server gives on insert and never reuses.
struct FakeTable {
    QStringList columns;
    QString identityColumn;
    QVector<QVariantList> rows;
    qint64 lastIdentity = 0;
};

// One statement the fake received, with its parameter values (device data read into bytes)
// and the database the session was using.
struct FakeStatement {
    QString sql;
    DbParams params;
    QString database;
};

// A scripted SQL Server session behind the DbConnection interface, for testing the code that
// speaks T-SQL. A test scripts exact statement texts and their answers; anything else fails the
// test. The session keeps the state the system relies on: the current database (USE), the
// identity of the last insert (@@IDENTITY, SCOPE_IDENTITY()), tables, single/multi-user state of
// databases, transactions that roll table changes back. It records every statement and every
// connect, disconnect and transaction step, so tests can assert the exact SQL sent.
//
// Answering order for a statement: the next expect() when its text matches; else an allow()
// with that text; else the session's own statements (USE, SET options, ALTER DATABASE ... SET
// SINGLE_USER/MULTI_USER, SELECT DB_NAME(), SELECT @@IDENTITY, SELECT SCOPE_IDENTITY()), a text
// made only of those; else the test fails and the statement raises an error.
class FakeMsSqlSession : public DbConnection {
public:
    using Handler = std::function<DbResult(FakeMsSqlSession &, const DbParams &)>;

    // The answer to a scripted statement, filled by chaining.
    class Reply {
    public:
        // The parameters the statement must carry (names ignoring case, values compared).
        Reply &withParams(const DbParams &params);
        Reply &returns(const DbResult &result);
        Reply &returnsRows(const QStringList &columns, const QVector<QVariantList> &rows);
        Reply &returnsRowCount(qint64 count);
        Reply &fails(const OdbcError &error);
        // Computes the answer; the handler may change the session's state and may throw.
        Reply &does(Handler handler);

    private:
        friend class FakeMsSqlSession;
        QString sql;
        std::optional<QRegularExpression> pattern;
        std::optional<DbParams> params;
        DbResult result;
        std::optional<OdbcError> error;
        Handler handler;
    };

    FakeMsSqlSession();
    ~FakeMsSqlSession() override;

    // A statement that must come next (after the earlier expect()s), once.
    Reply &expect(const QString &sql);
    // A statement that may come any number of times, in any order.
    Reply &allow(const QString &sql);
    // Any statement whose whole text matches the pattern, any number of times; for scripts whose
    // texts the test does not restate. A handler finds the text in received().last().
    Reply &allowMatching(const QRegularExpression &pattern);
    // Fails the test for every expect() not yet received, then forgets them.
    void verify();

    // The next open fails with this error (queued; one error per open).
    void failNextConnect(const OdbcError &error);
    // While gone, every open and statement fails as a lost server does.
    void setServerGone(bool gone) { FServerGone = gone; }

    // Databases that exist; USE of another one fails (error 911). Empty: every name exists.
    void setDatabases(const QStringList &names) { FDatabases = names; }
    // Runs before each close of the connection, on the thread that closes it: a test holds the
    // close there to act while the tool waits for it. Null for none.
    void setBeforeClose(std::function<void()> hook) { FBeforeClose = std::move(hook); }
    QString database() const;
    void setDatabase(const QString &name);
    bool isSingleUser(const QString &database) const;
    void setSingleUser(const QString &database, bool single);

    FakeTable &table(const QString &name);
    bool hasTable(const QString &name) const;
    // Adds a row (missing columns are NULL); answers the identity value given, or 0.
    qint64 insertRow(const QString &tableName, const QVariantMap &values);
    // Every row of a table as one result set, columns in table order.
    DbResult selectAll(const QString &tableName);
    // The identity value of the last insert into a table with identity; null before any.
    QVariant lastIdentity() const { return FLastIdentity; }

    QVector<FakeStatement> received() const;
    QStringList statements() const;
    // Connect, disconnect and transaction steps ("CONNECT", "DISCONNECT", "BEGIN TRANSACTION",
    // "COMMIT", "ROLLBACK") between the statement texts, in order.
    QStringList journal() const;
    // The parameters of every open, in order.
    QVector<ConnectionParams> connects() const;

    // SQL Server's own errors, as the driver reports them.
    static OdbcError loginFailed(const QString &user);
    static OdbcError databaseInaccessible(const QString &database, const QString &user);
    static OdbcError serverGoneError();
    static OdbcError sqlError(int nativeError, const QString &message, const QString &sqlState = QStringLiteral("42000"));

    // For a reply's handler: the statement is held on the server while the test does what it
    // wants to do meanwhile. It tells the test it has begun (started) and waits for the test's
    // word (mayEnd), 10 s at most: a word that never comes fails the test instead of hanging it.
    static void holdStatement(QSemaphore &started, QSemaphore &mayEnd);

protected:
    void doOpen(const ConnectionParams &params) override;
    void doClose() override;
    DbResult doExecute(const QString &sql, const DbParams &params) override;
    QString doCurrentDatabase() override;
    void doBeginTransaction() override;
    void doEndTransaction(bool commit) override;

private:
    DbResult answer(const QString &sql, const DbParams &params);
    std::optional<DbResult> answerBuiltIn(const QString &sql);
    std::optional<DbResult> answerBuiltInStatement(const QString &statement);
    DbResult run(Reply &reply, const DbParams &params, const QString &sql);
    void applyStateChanges(const QString &sql);
    void useDatabase(const QString &name, DbResult &result);
    [[noreturn]] void failUnexpected(const QString &why, const QString &sql, const DbParams &params);

    mutable std::recursive_mutex FMutex;
    std::deque<Reply> FExpected;
    std::deque<Reply> FAllowed;
    std::deque<OdbcError> FConnectFailures;
    bool FServerGone = false;
    QStringList FDatabases;
    QString FDatabase = QStringLiteral("master");
    QMap<QString, bool> FSingleUser;  // by upper-case name
    std::map<QString, FakeTable> FTables;  // by upper-case name
    std::optional<std::map<QString, FakeTable>> FSnapshot;
    std::function<void()> FBeforeClose;
    QVariant FLastIdentity;
    QVector<FakeStatement> FReceived;
    QStringList FJournal;
    QVector<ConnectionParams> FConnects;
};

}  // namespace vimo
