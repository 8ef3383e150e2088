#pragma once

#include "platform/odbc/DbTypes.h"
#include "platform/odbc/OdbcEnvironment.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace vimo {

// One run of a statement or batch on an open ODBC connection: binds the `:name` parameters
// (large values are sent in pieces as data at execution), executes, and reads every result of
// the batch to its end, so that the driver is free for the next statement and an error of a
// later statement in the batch is not lost.
class OdbcStatement {
public:
    OdbcStatement(SQLHDBC connection, int queryTimeoutSeconds);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement &) = delete;
    OdbcStatement &operator=(const OdbcStatement &) = delete;

    // Raises OdbcError with every diagnostic record when any statement of the batch failed.
    DbResult execute(const QString &sql, const DbParams &params);

    // Values above these sizes go to the driver as data at execution, in pieces.
    static constexpr qsizetype MaxInlineBytes = 8000;
    static constexpr qsizetype MaxInlineChars = 4000;
    static constexpr qsizetype PieceBytes = 1 << 20;

private:
    struct Bound;

    void bindAll(const QStringList &names, const DbParams &params);
    void bindOne(SQLUSMALLINT number, Bound &bound);
    SQLRETURN sendDataAtExecution(SQLRETURN ret);
    void sendPieces(const Bound &bound);
    void readAllResults(SQLRETURN ret, DbResult &result);
    void readCurrent(DbResult &result);
    void readResultSet(SQLSMALLINT columnCount, DbResult &result);
    QVariant readColumn(SQLUSMALLINT column, SQLSMALLINT sqlType, SQLSMALLINT scale);
    QVariant readText(SQLUSMALLINT column);
    QVariant readBinary(SQLUSMALLINT column);
    bool note(SQLRETURN ret, DbResult &result);

    SQLHSTMT FStmt = SQL_NULL_HSTMT;
    std::vector<Bound> FBound;
    DbDiagRecords FRecords;  // every record of this run, in order
    bool FFailed = false;
};

}  // namespace vimo
