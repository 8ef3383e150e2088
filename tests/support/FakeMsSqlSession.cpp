/*
 * Plays a SQL Server connection for tests: each executed text is logged, then answered from a
 * queue of expected statements taken strictly in order, else from allowed replies, else from
 * built-in handling of USE, SET, user mode, DB_NAME() and identity queries, and otherwise reported
 * as a test failure and thrown. Tables live in memory as column lists and rows; a transaction
 * snapshots them all and a rollback restores the snapshot while keeping identity counters. A reply
 * may run a handler that reads or changes the tables.
 */
#include "tests/support/FakeMsSqlSession.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vimo {

namespace {

// Prefix on server-side messages built here; connection-level errors below carry a shorter driver
// prefix without the server part.
const QString DriverPrefix = QStringLiteral("[Microsoft][ODBC Driver 17 for SQL Server][SQL Server]");

// Splits a text at line breaks and ";" outside brackets and quotes; pieces come trimmed.
QStringList splitStatements(const QString &sql)
{
    QStringList pieces;
    QString current;
    QChar closing;
    // Inside a bracketed name or quoted string every character is copied until the closing one, so
    // "USE [a;b]; SELECT 1" splits into "USE [a;b]" and "SELECT 1"; a doubled ']]' or '' just
    // closes and reopens.
    for (QChar c : sql) {
        if (!closing.isNull()) {
            current += c;
            if (c == closing)
                closing = QChar();
            continue;
        }
        if (c == QLatin1Char('[') || c == QLatin1Char('\'')) {
            closing = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('\'');
            current += c;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(';')) {
            pieces << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    pieces << current.trimmed();
    // Drops the empty pieces left by blank lines and doubled separators, so "A;;B" gives two
    // pieces.
    pieces.removeAll(QString());
    return pieces;
}

QString unquoteName(const QString &name)
{
    // Unwraps one bracket pair and undoes doubled closing brackets: "[my]]db]" becomes "my]db";
    // unbracketed names pass unchanged.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        return name.mid(1, name.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
    return name;
}

// Group 1 is either a bracketed name that may contain doubled ']]' or a bare run without spaces,
// brackets or ';'.
const QString NamePattern = QStringLiteral(R"((\[(?:[^\]]|\]\])*\]|[^\s\[\];]+))");

QRegularExpression pattern(const QString &text)
{
    return QRegularExpression(QLatin1Char('^') + text + QLatin1Char('$'), QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression &useStatement()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"(USE\s+)") + NamePattern);
    return re;
}

const QRegularExpression &alterUserMode()
{
    // Captures the database name and the mode; any text after the mode is allowed and ignored.
    static const QRegularExpression re =
        pattern(QStringLiteral(R"(ALTER\s+DATABASE\s+)") + NamePattern + QStringLiteral(R"(\s+SET\s+(SINGLE_USER|MULTI_USER)\b.*)"));
    return re;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

QString describe(const DbParams &params)
{
    QStringList parts;
    for (const DbParam &p : params)
        parts << QStringLiteral("%1=%2").arg(p.name, p.value.isNull() ? QStringLiteral("NULL") : p.value.toString());
    return parts.isEmpty() ? QString() : QStringLiteral(" {") + parts.join(QLatin1String(", ")) + QLatin1Char('}');
}

bool paramsMatch(const DbParams &expected, const DbParams &actual)
{
    // Counts must agree; then each expected name is looked up case-insensitively, so parameter
    // order does not matter, and extra or missing names fail.
    if (expected.size() != actual.size())
        return false;
    for (const DbParam &e : expected) {
        const auto it = std::find_if(actual.begin(), actual.end(), [&](const DbParam &a) {
            return a.name.compare(e.name, Qt::CaseInsensitive) == 0;
        });
        if (it == actual.end() || !sameValue(e.value, it->value))
            return false;
    }
    return true;
}

// Device parameters are read here, so that records and comparisons see plain bytes.
DbParams materialized(const DbParams &params)
{
    DbParams result;
    // readAll consumes the device, so the bytes are captured once here for logging and matching;
    // handlers also get the bytes, not the device.
    for (const DbParam &p : params)
        result.append(p.device ? DbParam(p.name, p.device->readAll()) : p);
    return result;
}

DbResult oneValue(const QString &column, const QVariant &value)
{
    DbResult result;
    result.resultSets.append(DbResultSet{{column}, {{value}}});
    return result;
}

}  // namespace

// Each setter returns the same reply, so a test chains e.g.
// expect(sql).withParams(p).returnsRowCount(1).
FakeMsSqlSession::Reply &FakeMsSqlSession::Reply::withParams(const DbParams &expected)
{
    params = expected;
    return *this;
}

FakeMsSqlSession::Reply &FakeMsSqlSession::Reply::returns(const DbResult &value)
{
    result = value;
    return *this;
}

FakeMsSqlSession::Reply &FakeMsSqlSession::Reply::returnsRows(const QStringList &columns,
                                                              const QVector<QVariantList> &rows)
{
    result.resultSets.append(DbResultSet{columns, rows});
    return *this;
}

FakeMsSqlSession::Reply &FakeMsSqlSession::Reply::returnsRowCount(qint64 count)
{
    result.rowCounts.append(count);
    return *this;
}

FakeMsSqlSession::Reply &FakeMsSqlSession::Reply::fails(const OdbcError &value)
{
    error = value;
    return *this;
}

FakeMsSqlSession::Reply &FakeMsSqlSession::Reply::does(Handler value)
{
    handler = std::move(value);
    return *this;
}

FakeMsSqlSession::FakeMsSqlSession() = default;

FakeMsSqlSession::~FakeMsSqlSession()
{
    verify();
}

FakeMsSqlSession::Reply &FakeMsSqlSession::expect(const QString &sql)
{
    std::lock_guard lock(FMutex);
    FExpected.emplace_back();
    FExpected.back().sql = sql;
    return FExpected.back();
}

FakeMsSqlSession::Reply &FakeMsSqlSession::allow(const QString &sql)
{
    std::lock_guard lock(FMutex);
    FAllowed.emplace_back();
    FAllowed.back().sql = sql;
    return FAllowed.back();
}

FakeMsSqlSession::Reply &FakeMsSqlSession::allowMatching(const QRegularExpression &pattern)
{
    std::lock_guard lock(FMutex);
    FAllowed.emplace_back();
    FAllowed.back().pattern = pattern;
    return FAllowed.back();
}

void FakeMsSqlSession::verify()
{
    std::lock_guard lock(FMutex);
    for (const Reply &reply : FExpected)
        ADD_FAILURE() << "FakeMsSqlSession: expected statement never received:\n  " << reply.sql.toStdString();
    FExpected.clear();
}

void FakeMsSqlSession::failNextConnect(const OdbcError &error)
{
    std::lock_guard lock(FMutex);
    FConnectFailures.push_back(error);
}

QString FakeMsSqlSession::database() const
{
    std::lock_guard lock(FMutex);
    return FDatabase;
}

void FakeMsSqlSession::setDatabase(const QString &name)
{
    std::lock_guard lock(FMutex);
    FDatabase = name;
}

bool FakeMsSqlSession::isSingleUser(const QString &database) const
{
    std::lock_guard lock(FMutex);
    return FSingleUser.value(database.toUpper(), false);
}

void FakeMsSqlSession::setSingleUser(const QString &database, bool single)
{
    std::lock_guard lock(FMutex);
    FSingleUser[database.toUpper()] = single;
}

FakeTable &FakeMsSqlSession::table(const QString &name)
{
    std::lock_guard lock(FMutex);
    return FTables[name.toUpper()];
}

bool FakeMsSqlSession::hasTable(const QString &name) const
{
    std::lock_guard lock(FMutex);
    return FTables.count(name.toUpper()) > 0;
}

qint64 FakeMsSqlSession::insertRow(const QString &tableName, const QVariantMap &values)
{
    std::lock_guard lock(FMutex);
    FakeTable &t = table(tableName);
    QVariantList row;
    qint64 identity = 0;
    // Builds the row in the table's column order; a column missing from values becomes null, and
    // the identity column takes the next counter value whatever values holds for it.
    for (const QString &column : t.columns) {
        if (!t.identityColumn.isEmpty() && column.compare(t.identityColumn, Qt::CaseInsensitive) == 0) {
            // E.g. lastIdentity 4 gives the row identity 5; the counter survives rollbacks, so
            // numbers are never reused.
            identity = ++t.lastIdentity;
            row << QVariant(identity);
            continue;
        }
        QVariant value;
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                value = it.value();
        row << value;
    }
    t.rows.append(row);
    // Only tables with an identity column move FLastIdentity, which SELECT @@IDENTITY answers; an
    // insert elsewhere returns 0.
    if (!t.identityColumn.isEmpty())
        FLastIdentity = identity;
    return identity;
}

DbResult FakeMsSqlSession::selectAll(const QString &tableName)
{
    std::lock_guard lock(FMutex);
    const FakeTable &t = table(tableName);
    DbResult result;
    result.resultSets.append(DbResultSet{t.columns, t.rows});
    return result;
}

QVector<FakeStatement> FakeMsSqlSession::received() const
{
    std::lock_guard lock(FMutex);
    return FReceived;
}

QStringList FakeMsSqlSession::statements() const
{
    std::lock_guard lock(FMutex);
    QStringList result;
    for (const FakeStatement &s : FReceived)
        result << s.sql;
    return result;
}

QStringList FakeMsSqlSession::journal() const
{
    std::lock_guard lock(FMutex);
    return FJournal;
}

QVector<ConnectionParams> FakeMsSqlSession::connects() const
{
    std::lock_guard lock(FMutex);
    return FConnects;
}

OdbcError FakeMsSqlSession::loginFailed(const QString &user)
{
    return OdbcError(QStringLiteral("28000"), 18456, DriverPrefix + QStringLiteral("Login failed for user '%1'.").arg(user));
}

OdbcError FakeMsSqlSession::databaseInaccessible(const QString &database, const QString &user)
{
    return OdbcError(DbDiagRecords{
        {QStringLiteral("42000"), 4060,
         DriverPrefix + QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(database)},
        {QStringLiteral("28000"), 18456, DriverPrefix + QStringLiteral("Login failed for user '%1'.").arg(user)}});
}

OdbcError FakeMsSqlSession::serverGoneError()
{
    return OdbcError(DbDiagRecords{
        {QStringLiteral("08S01"), 10054,
         QStringLiteral("[Microsoft][ODBC Driver 17 for SQL Server]TCP Provider: Error code 0x2746")},
        {QStringLiteral("08S01"), 10054, QStringLiteral("[Microsoft][ODBC Driver 17 for SQL Server]Communication link failure")}});
}

OdbcError FakeMsSqlSession::sqlError(int nativeError, const QString &message, const QString &sqlState)
{
    return OdbcError(sqlState, nativeError, DriverPrefix + message);
}

void FakeMsSqlSession::doOpen(const ConnectionParams &params)
{
    std::lock_guard lock(FMutex);
    // Logged before any failure, so refused attempts still show in connects() and the journal.
    FConnects.append(params);
    FJournal << QStringLiteral("CONNECT");
    // A vanished server refuses every connect; queued failures apply only while it is reachable.
    if (FServerGone)
        throw OdbcError(QStringLiteral("08001"), 10061,
                        QStringLiteral("[Microsoft][ODBC Driver 17 for SQL Server]TCP Provider: Error code 0x274D"));
    if (!FConnectFailures.empty()) {
        const OdbcError error = FConnectFailures.front();
        FConnectFailures.pop_front();
        throw error;
    }
    const QString database = params.value(QStringLiteral("Database"));
    FDatabase = database.isEmpty() ? QStringLiteral("master") : database;
}

void FakeMsSqlSession::doClose()
{
    if (FBeforeClose)
        FBeforeClose();
    std::lock_guard lock(FMutex);
    FJournal << QStringLiteral("DISCONNECT");
    // A close drops an open transaction's snapshot, so a later rollback changes nothing.
    FSnapshot.reset();
}

QString FakeMsSqlSession::doCurrentDatabase() { return database(); }

void FakeMsSqlSession::doBeginTransaction()
{
    std::lock_guard lock(FMutex);
    FJournal << QStringLiteral("BEGIN TRANSACTION");
    // Copies every table, so a rollback restores all of them, not only those the transaction
    // wrote.
    FSnapshot = FTables;
}

void FakeMsSqlSession::doEndTransaction(bool commit)
{
    std::lock_guard lock(FMutex);
    FJournal << (commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    // Commit just drops the snapshot; a rollback without a snapshot, e.g. after a close, only
    // logs.
    if (!commit && FSnapshot) {
        // Identity values stay used, as on the server.
        for (auto &[name, t] : *FSnapshot)
            if (FTables.count(name))
                t.lastIdentity = FTables[name].lastIdentity;
        // Tables created inside the transaction vanish on rollback, since the snapshot lacks them.
        FTables = *FSnapshot;
    }
    FSnapshot.reset();
}

DbResult FakeMsSqlSession::doExecute(const QString &sql, const DbParams &rawParams)
{
    std::lock_guard lock(FMutex);
    const DbParams params = materialized(rawParams);
    // Recorded with the database current at the time and before the server-gone check, so
    // statements sent to a dead server are still visible.
    FReceived.append({sql, params, FDatabase});
    FJournal << sql;
    if (FServerGone)
        throw serverGoneError();
    return answer(sql, params);
}

DbResult FakeMsSqlSession::answer(const QString &sql, const DbParams &params)
{
    // Only the head of the expected queue is tried; if its text differs, the statement may still
    // be allowed or built-in, and the head stays queued.
    if (!FExpected.empty() && FExpected.front().sql == sql) {
        Reply reply = FExpected.front();
        FExpected.pop_front();
        // A matching text with wrong parameters consumes the expectation and fails the test rather
        // than falling through.
        if (reply.params && !paramsMatch(*reply.params, params))
            failUnexpected(QStringLiteral("parameters differ from") + describe(*reply.params), sql, params);
        return run(reply, params, sql);
    }
    // First registered match wins; an allowed reply is never used up, and one whose parameters
    // differ is skipped, not failed.
    for (Reply &reply : FAllowed) {
        const bool textMatches = reply.pattern ? reply.pattern->match(sql).hasMatch() : reply.sql == sql;
        if (textMatches && (!reply.params || paramsMatch(*reply.params, params)))
            return run(reply, params, sql);
    }
    if (std::optional<DbResult> builtIn = answerBuiltIn(sql))
        return *builtIn;
    failUnexpected(FExpected.empty() ? QStringLiteral("no statement expected")
                                     : QStringLiteral("expected next:\n  ") + FExpected.front().sql,
                   sql, params);
}

DbResult FakeMsSqlSession::run(Reply &reply, const DbParams &params, const QString &sql)
{
    if (reply.error)
        throw *reply.error;
    // A handler's result replaces any canned result; USE and ALTER DATABASE in the text are
    // applied afterwards, so scripted replies still move the session.
    DbResult result = reply.handler ? reply.handler(*this, params) : reply.result;
    applyStateChanges(sql);
    return result;
}

void FakeMsSqlSession::failUnexpected(const QString &why, const QString &sql, const DbParams &params)
{
    const QString text = QStringLiteral("FakeMsSqlSession: unexpected statement:\n  %1%2\n%3")
                             .arg(sql, describe(params), why);
    ADD_FAILURE() << text.toStdString();
    // Besides the test failure, the code under test gets an ODBC error, so it cannot carry on as
    // if the statement had worked.
    throw OdbcError(QStringLiteral("HY000"), 0, text);
}

void FakeMsSqlSession::applyStateChanges(const QString &sql)
{
    DbResult ignored;
    for (const QString &statement : splitStatements(sql)) {
        // E.g. "USE [Lab2]; ALTER DATABASE [Lab2] SET SINGLE_USER" makes Lab2 current and marks
        // LAB2 single-user; useDatabase can still throw here.
        if (const auto m = useStatement().match(statement); m.hasMatch())
            useDatabase(unquoteName(m.captured(1)), ignored);
        else if (const auto a = alterUserMode().match(statement); a.hasMatch())
            FSingleUser[unquoteName(a.captured(1)).toUpper()] =
                a.captured(2).compare(QLatin1String("SINGLE_USER"), Qt::CaseInsensitive) == 0;
    }
}

void FakeMsSqlSession::useDatabase(const QString &name, DbResult &result)
{
    // With no database list every name is accepted; with one, the name must be in it, compared
    // case-insensitively.
    if (!FDatabases.isEmpty() && !FDatabases.contains(name, Qt::CaseInsensitive))
        throw sqlError(911, QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.")
                                .arg(name),
                       QStringLiteral("08004"));
    FDatabase = name;
    // The informational message reaches a result only for built-in answers; applyStateChanges
    // passes a throwaway result.
    result.messages.append({QStringLiteral("01000"), 5701,
                            DriverPrefix + QStringLiteral("Changed database context to '%1'.").arg(name)});
}

std::optional<DbResult> FakeMsSqlSession::answerBuiltIn(const QString &sql)
{
    static const QRegularExpression setOption = pattern(QStringLiteral(R"(SET\s+[A-Z_]+(\s+.*)?)"));
    const QStringList pieces = splitStatements(sql);
    // Queries like DB_NAME() are answered only as the sole statement of a text.
    if (pieces.size() == 1)
        if (std::optional<DbResult> select = answerBuiltInStatement(pieces.first()))
            return select;
    // Any other piece sends the whole text to the unexpected path; e.g. "SET NOCOUNT ON; USE [X]"
    // is built-in, "SET NOCOUNT ON; SELECT 1" is not.
    for (const QString &piece : pieces)
        if (!useStatement().match(piece).hasMatch() && !alterUserMode().match(piece).hasMatch()
            && !setOption.match(piece).hasMatch())
            return std::nullopt;
    if (pieces.isEmpty())
        return std::nullopt;
    DbResult result;
    for (const QString &piece : pieces) {
        if (const auto m = useStatement().match(piece); m.hasMatch())
            useDatabase(unquoteName(m.captured(1)), result);
        else
            applyStateChanges(piece);
    }
    return result;
}

// The session's own one-value queries.
std::optional<DbResult> FakeMsSqlSession::answerBuiltInStatement(const QString &statement)
{
    // An optional AS alias, bracketed or a plain word, names the column; without one the column
    // name is empty.
    static const QString alias = QStringLiteral(R"((?:\s+AS\s+(\[[^\]]*\]|\w+))?)");
    static const QRegularExpression dbName = pattern(QStringLiteral(R"(SELECT\s+DB_NAME\(\))") + alias);
    static const QRegularExpression identity =
        pattern(QStringLiteral(R"(SELECT\s+(?:@@IDENTITY|SCOPE_IDENTITY\(\)))") + alias);
    if (const auto m = dbName.match(statement); m.hasMatch())
        return oneValue(unquoteName(m.captured(1)), FDatabase);
    if (const auto m = identity.match(statement); m.hasMatch())
        return oneValue(unquoteName(m.captured(1)), FLastIdentity);
    return std::nullopt;
}

void FakeMsSqlSession::holdStatement(QSemaphore &started, QSemaphore &mayEnd)
{
    // Signals that the statement has started, then blocks the executing thread until the test
    // releases mayEnd, at most ten seconds; on timeout it records a failure and returns normally.
    started.release();
    if (!mayEnd.tryAcquire(1, 10000))
        ADD_FAILURE() << "the test never let the held statement end";
}

}  // namespace vimo
