/*
 * Runs one SQL text with named parameters on a statement handle and collects everything the batch
 * returns. Parameter markers are bound to storage in FBound, and large values are streamed through
 * sendPieces after SQLExecDirectW asks for them. readAllResults then walks every result of the
 * batch. note is the one place where return codes are judged: it copies diagnostics into FRecords
 * and sets FFailed, which execute turns into an OdbcError after all results have been read.
 */
#include "platform/odbc/OdbcStatement.h"

#include "platform/odbc/SqlText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>
#include <cstring>

namespace vimo {

// A bound parameter and the storage the driver reads from until the statement has run.
struct OdbcStatement::Bound {
    const DbParam *param = nullptr;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN columnSize = 1;
    SQLSMALLINT decimals = 0;
    QByteArray fixed;  // small fixed-size values (integers, dates, bit)
    QString text;      // text values, sent as UTF-16
    QByteArray bytes;  // binary values (shares the caller's data, no copy)
    // Holds a byte length, SQL_NULL_DATA or an SQL_LEN_DATA_AT_EXEC value. The driver reads it
    // through the pointer passed to SQLBindParameter, so the Bound must not move while the
    // statement runs.
    SQLLEN indicator = 0;
    bool atExecution = false;
};

namespace {

// Copies a plain value's bytes, such as a 4-byte SQLINTEGER or a DATE_STRUCT, into a QByteArray.
// This way Bound::fixed owns the buffer the driver reads.
template <typename T>
QByteArray rawBytes(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof(T));
}

bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long:
    case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

}  // namespace

OdbcStatement::OdbcStatement(SQLHDBC connection, int queryTimeoutSeconds)
{
    checkOdbc(SQLAllocHandle(SQL_HANDLE_STMT, connection, &FStmt), SQL_HANDLE_DBC, connection, "SQLAllocHandle");
    if (queryTimeoutSeconds > 0)
        SQLSetStmtAttr(FStmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(queryTimeoutSeconds)), 0);
}

OdbcStatement::~OdbcStatement()
{
    if (FStmt != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
}

DbResult OdbcStatement::execute(const QString &sql, const DbParams &params)
{
    // Without parameters the text goes to the server as written: scripts may hold colons
    // (labels, times outside literals) that are not ours to read as parameter markers.
    const PositionalSql positional = params.isEmpty() ? PositionalSql{sql, {}} : toPositionalSql(sql);
    // Binding happens before SQLExecDirectW because the driver reads the bound buffers and
    // indicators during execution. With no parameters, names is empty and nothing is bound.
    bindAll(positional.names, params);
    DbResult result;
    SQLRETURN ret = SQLExecDirectW(FStmt, odbcText(positional.sql), SQL_NTS);
    // When any value was bound as data at execution, the driver first answers SQL_NEED_DATA. After
    // the values are sent, ret holds the real outcome of the execution.
    ret = sendDataAtExecution(ret);
    readAllResults(ret, result);
    // Raised only after every result was read, so the records of later statements in the batch are
    // included. A failure without any record gets a single HY000 record.
    if (FFailed)
        throw OdbcError(FRecords.isEmpty() ? DbDiagRecords{{QStringLiteral("HY000"), 0,
                                                             QStringLiteral("The statement failed")}}
                                           : FRecords);
    return result;
}

void OdbcStatement::bindAll(const QStringList &names, const DbParams &params)
{
    FBound.resize(names.size());  // sized once: the driver keeps pointers into the elements
    for (qsizetype i = 0; i < names.size(); ++i) {
        const DbParam *found = nullptr;
        // Names compare case-insensitively. When several parameters share a name, the last one in
        // params is bound.
        for (const DbParam &p : params)
            if (p.name.compare(names.at(i), Qt::CaseInsensitive) == 0)
                found = &p;
        if (!found)
            throw Exception(QStringLiteral("Parameter '%1' has no value").arg(names.at(i)));
        FBound[i].param = found;
        bindOne(SQLUSMALLINT(i + 1), FBound[i]);
    }
}

void OdbcStatement::bindOne(SQLUSMALLINT number, Bound &b)
{
    const DbParam &p = *b.param;
    const QVariant &v = p.value;
    const int typeId = v.metaType().id();
    SQLPOINTER data = nullptr;
    SQLLEN bufferLength = 0;
    // For a stream parameter, a sequential device has no known length, so it is announced with
    // length 0 and column size 1. A seekable device announces the bytes left after its position:
    // size 5000 at pos 1000 gives 4000.
    if (p.device) {
        b.cType = SQL_C_BINARY;
        b.sqlType = SQL_LONGVARBINARY;
        const qint64 size = p.device->isSequential() ? 0 : p.device->size() - p.device->pos();
        b.columnSize = SQLULEN(qMax<qint64>(size, 1));
        b.atExecution = true;
        b.indicator = SQL_LEN_DATA_AT_EXEC(SQLLEN(size));
    } else if (typeId == QMetaType::Bool) {
        b.cType = SQL_C_BIT;
        b.sqlType = SQL_BIT;
        b.fixed = rawBytes<unsigned char>(v.toBool() ? 1 : 0);
    } else if (isIntegerType(typeId)) {
        const qint64 n = v.toLongLong();
        // Only the non-LongLong types whose value fits 32 bits go as SQL_INTEGER. A Long holding
        // 3000000000 goes as SQL_BIGINT, and so does any LongLong, even 5.
        const bool small = typeId != QMetaType::LongLong && typeId != QMetaType::ULongLong
                        && n >= INT32_MIN && n <= INT32_MAX;
        b.cType = small ? SQL_C_SLONG : SQL_C_SBIGINT;
        b.sqlType = small ? SQL_INTEGER : SQL_BIGINT;
        b.fixed = small ? rawBytes<SQLINTEGER>(SQLINTEGER(n)) : rawBytes<SQLBIGINT>(SQLBIGINT(n));
    } else if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
        b.cType = SQL_C_DOUBLE;
        b.sqlType = SQL_DOUBLE;
        b.fixed = rawBytes<double>(v.toDouble());
    } else if (typeId == QMetaType::QDate) {
        const QDate d = v.toDate();
        b.cType = SQL_C_TYPE_DATE;
        b.sqlType = SQL_TYPE_DATE;
        b.columnSize = 10;
        b.fixed = rawBytes(DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())});
    } else if (typeId == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        const QDate d = dt.date();
        const QTime t = dt.time();
        b.cType = SQL_C_TYPE_TIMESTAMP;
        b.sqlType = SQL_TYPE_TIMESTAMP;
        b.columnSize = 23;
        b.decimals = 3;
        // The struct's fraction is in nanoseconds, so 250 ms becomes 250000000. Date and time are
        // taken as stored in the QDateTime, with no time-zone conversion here.
        b.fixed = rawBytes(TIMESTAMP_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day()),
                                            SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()),
                                            SQLUINTEGER(t.msec()) * 1000000u});
    } else if (typeId == QMetaType::QByteArray) {
        b.bytes = v.toByteArray();
        b.cType = SQL_C_BINARY;
        // Up to 8000 bytes are bound inline as VARBINARY, pointing at b.bytes. From 8001 bytes on,
        // the value is sent later as LONGVARBINARY.
        b.atExecution = b.bytes.size() > MaxInlineBytes;
        b.sqlType = b.atExecution ? SQL_LONGVARBINARY : SQL_VARBINARY;
        b.columnSize = SQLULEN(qMax<qsizetype>(b.bytes.size(), 1));
        b.indicator = b.atExecution ? SQL_LEN_DATA_AT_EXEC(SQLLEN(b.bytes.size())) : SQLLEN(b.bytes.size());
        data = b.bytes.data();
        bufferLength = SQLLEN(b.bytes.size());
    } else {
        b.text = typeId == QMetaType::QUuid ? v.toUuid().toString(QUuid::WithBraces).toUpper() : v.toString();
        b.cType = SQL_C_WCHAR;
        b.atExecution = b.text.size() > MaxInlineChars;
        b.sqlType = b.atExecution ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        b.columnSize = SQLULEN(qMax<qsizetype>(b.text.size(), 1));
        // Lengths are in bytes and each UTF-16 unit takes 2. So 4000 characters make an 8000-byte
        // inline value, while 4001 characters are sent at execution.
        const SQLLEN byteLength = SQLLEN(b.text.size() * 2);
        b.indicator = b.atExecution ? SQL_LEN_DATA_AT_EXEC(byteLength) : byteLength;
        data = const_cast<ushort *>(b.text.utf16());
        bufferLength = byteLength;
    }
    if (!b.fixed.isEmpty()) {
        data = b.fixed.data();
        bufferLength = SQLLEN(b.fixed.size());
        b.indicator = bufferLength;
    }
    // A null value (other than a stream) overrides what the branch chose and is never sent at
    // execution. The type chosen above still tells the driver the column type.
    if (!p.device && v.isNull()) {
        b.atExecution = false;
        b.indicator = SQL_NULL_DATA;
    }
    // The 1-based number maps back to FBound[number - 1] in sendDataAtExecution.
    if (b.atExecution)
        data = reinterpret_cast<SQLPOINTER>(SQLULEN(number));  // the token SQLParamData hands back
    checkOdbc(SQLBindParameter(FStmt, number, SQL_PARAM_INPUT, b.cType, b.sqlType, b.columnSize, b.decimals,
                               data, bufferLength, &b.indicator),
              SQL_HANDLE_STMT, FStmt, "SQLBindParameter");
}

SQLRETURN OdbcStatement::sendDataAtExecution(SQLRETURN ret)
{
    while (ret == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        // Each SQL_NEED_DATA names the next parameter to send. Any other code is the result of the
        // execution itself and ends the loop.
        ret = SQLParamData(FStmt, &token);
        if (ret != SQL_NEED_DATA)
            break;
        try {
            sendPieces(FBound.at(reinterpret_cast<SQLULEN>(token) - 1));
        } catch (...) {
            // A value that broke off half-way must not reach the table: the statement is
            // abandoned before the driver sees its end, and the connection is free again.
            SQLCancel(FStmt);
            throw;
        }
    }
    return ret;
}

void OdbcStatement::sendPieces(const Bound &b)
{
    auto put = [&](const void *data, qsizetype length) {
        checkOdbc(SQLPutData(FStmt, const_cast<void *>(data), SQLLEN(length)), SQL_HANDLE_STMT, FStmt, "SQLPutData");
    };
    if (b.param->device) {
        // Reads the device in 1 MiB pieces, reusing one buffer for every read.
        QByteArray piece(PieceBytes, Qt::Uninitialized);
        qint64 n = 0;
        bool sent = false;
        while ((n = b.param->device->read(piece.data(), piece.size())) > 0) {
            put(piece.constData(), n);
            sent = true;
        }
        if (n < 0)
            throw Exception(QStringLiteral("Reading the value of parameter '%1' failed: %2")
                                .arg(b.param->name, b.param->device->errorString()));
        // An empty device still gets one zero-length piece, so the driver receives a value for
        // this parameter.
        if (!sent)
            put(piece.constData(), 0);
    } else if (b.cType == SQL_C_BINARY) {
        for (qsizetype off = 0; off < b.bytes.size(); off += PieceBytes)
            put(b.bytes.constData() + off, qMin(PieceBytes, b.bytes.size() - off));
    } else {
        const qsizetype pieceChars = PieceBytes / 2;
        qsizetype off = 0;
        while (off < b.text.size()) {
            qsizetype n = qMin(pieceChars, b.text.size() - off);
            // Pieces are 524288 UTF-16 units. If a piece that is not the last one ends in a high
            // surrogate, that unit moves to the next piece, so no piece holds half a character.
            if (off + n < b.text.size() && b.text.at(off + n - 1).isHighSurrogate())
                --n;  // keep a surrogate pair in one piece
            put(b.text.utf16() + off, n * 2);
            off += n;
        }
    }
}

// SQL_SUCCESS gives true. SQL_NO_DATA and SQL_NEED_DATA give false and leave the records alone.
// SQL_SUCCESS_WITH_INFO adds its records to both FRecords and result.messages and gives true. Any
// other code records the diagnostics, marks the run failed and gives false.
bool OdbcStatement::note(SQLRETURN ret, DbResult &result)
{
    if (ret == SQL_SUCCESS || ret == SQL_NO_DATA || ret == SQL_NEED_DATA)
        return ret == SQL_SUCCESS;
    const DbDiagRecords records = odbcDiagRecords(SQL_HANDLE_STMT, FStmt);
    FRecords += records;
    if (ret == SQL_SUCCESS_WITH_INFO) {
        result.messages += records;
        return true;
    }
    FFailed = true;
    return false;
}

void OdbcStatement::readAllResults(SQLRETURN ret, DbResult &result)
{
    // ODBC 3 answers a change that found no row with "no data" instead of a count; it is a
    // count of 0, or a caller could not tell a vanished row from a change that was made.
    if (ret == SQL_NO_DATA)
        result.rowCounts.append(0);
    if (note(ret, result))
        readCurrent(result);
    // Every further result of the batch, also after an error: SQL Server goes on with the
    // batch after many errors, and the driver is busy until the last result has been read.
    for (int guard = 0; guard < 1000000; ++guard) {
        ret = SQLMoreResults(FStmt);
        if (ret == SQL_NO_DATA || ret == SQL_INVALID_HANDLE)
            break;
        // before tells an error that posted records, which more results may follow, apart from one
        // that posted none.
        const int before = FRecords.size();
        if (note(ret, result))
            readCurrent(result);
        else if (ret == SQL_ERROR && FRecords.size() == before)
            break;  // an error without a record: the driver has nothing more to give
    }
    // Closes the cursor and discards any pending results so the handle can run another statement.
    // Parameter bindings stay in place.
    SQLFreeStmt(FStmt, SQL_CLOSE);
}

// A result with columns is read as a result set. Otherwise its row count is recorded, unless the
// driver reports -1 because it has no count.
void OdbcStatement::readCurrent(DbResult &result)
{
    SQLSMALLINT columns = 0;
    if (!note(SQLNumResultCols(FStmt, &columns), result))
        return;
    if (columns > 0) {
        readResultSet(columns, result);
        return;
    }
    SQLLEN count = -1;
    if (note(SQLRowCount(FStmt, &count), result) && count >= 0)
        result.rowCounts.append(count);
}

// Describes every column first, because readColumn picks the conversion from the SQL type and
// needs the scale for DECIMAL and NUMERIC. If a describe fails, it is noted and the type keeps the
// vector's initial zero, which readColumn sends to the text reader.
void OdbcStatement::readResultSet(SQLSMALLINT columnCount, DbResult &result)
{
    DbResultSet set;
    QVector<SQLSMALLINT> types(columnCount);
    QVector<SQLSMALLINT> scales(columnCount);
    for (SQLUSMALLINT c = 1; c <= columnCount; ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT nameLength = 0;
        SQLULEN size = 0;
        SQLSMALLINT nullable = 0;
        note(SQLDescribeColW(FStmt, c, name, SQLSMALLINT(std::size(name)), &nameLength, &types[c - 1], &size,
                             &scales[c - 1], &nullable),
             result);
        set.columns << QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                          qMin<qsizetype>(nameLength, std::size(name) - 1));
    }
    for (;;) {
        const SQLRETURN ret = SQLFetch(FStmt);
        // Rows end at SQL_NO_DATA or at a fetch error, which note has already recorded for execute
        // to raise.
        if (ret == SQL_NO_DATA || !note(ret, result))
            break;
        QVariantList row;
        row.reserve(columnCount);
        for (SQLUSMALLINT c = 1; c <= columnCount; ++c)
            row << readColumn(c, types[c - 1], scales[c - 1]);
        set.rows.append(row);
    }
    result.resultSets.append(set);
}

namespace {

// Builds a null QVariant that still carries type T, so a NULL column keeps its type for the
// caller.
template <typename T>
QVariant nullOf()
{
    return QVariant(QMetaType::fromType<T>());
}

}  // namespace

// Maps the column's SQL type to a C type and a QVariant. Warnings from SQLGetData go to a
// discarded result. Errors still reach FRecords through note and make execute throw.
QVariant OdbcStatement::readColumn(SQLUSMALLINT column, SQLSMALLINT sqlType, SQLSMALLINT scale)
{
    DbResult ignored;
    SQLLEN indicator = 0;
    auto get = [&](SQLSMALLINT cType, void *target, SQLLEN size) {
        return note(SQLGetData(FStmt, column, cType, target, size, &indicator), ignored)
            && indicator != SQL_NULL_DATA;
    };
    switch (sqlType) {
    case SQL_BIT: {
        unsigned char bit = 0;
        return get(SQL_C_BIT, &bit, sizeof bit) ? QVariant(bit != 0) : nullOf<bool>();
    }
    case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: {
        SQLBIGINT n = 0;
        return get(SQL_C_SBIGINT, &n, sizeof n) ? QVariant(qlonglong(n)) : nullOf<qlonglong>();
    }
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: {
        double d = 0;
        return get(SQL_C_DOUBLE, &d, sizeof d) ? QVariant(d) : nullOf<double>();
    }
    // Exact numbers are read as text and then converted. Scale 0 gives a qlonglong, so "42"
    // becomes 42. Any other scale gives a double, so "123.45" with scale 2 becomes 123.45.
    case SQL_DECIMAL: case SQL_NUMERIC: {
        const QVariant text = readText(column);
        if (text.isNull())
            return scale == 0 ? nullOf<qlonglong>() : nullOf<double>();
        return scale == 0 ? QVariant(text.toLongLong()) : QVariant(text.toDouble());
    }
    case SQL_TYPE_DATE: {
        DATE_STRUCT d{};
        return get(SQL_C_TYPE_DATE, &d, sizeof d) ? QVariant(QDate(d.year, d.month, d.day)) : nullOf<QDate>();
    }
    case SQL_TYPE_TIMESTAMP: case SQL_DATETIME: {
        TIMESTAMP_STRUCT t{};
        if (!get(SQL_C_TYPE_TIMESTAMP, &t, sizeof t))
            return nullOf<QDateTime>();
        // The nanosecond fraction becomes milliseconds: 123456789 gives 123 ms.
        return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000)));
    }
    case SQL_GUID: {
        SQLGUID g{};
        if (!get(SQL_C_GUID, &g, sizeof g))
            return nullOf<QUuid>();
        return QUuid(g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                     g.Data4[5], g.Data4[6], g.Data4[7]);
    }
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
        return readBinary(column);
    default:
        return readText(column);
    }
}

// Reads a text column in pieces straight into the result's storage: when the driver tells the
// total length the storage is sized once, so a large value is held once.
QVariant OdbcStatement::readText(SQLUSMALLINT column)
{
    DbResult ignored;
    // Starts with room for 4096 UTF-16 units. A 10000-character value reports 20000 bytes with a
    // truncation warning, and 4095 units arrive because one place goes to the terminator. The
    // string then grows to 10001, and the second call returns the remaining 5905 units with
    // SQL_SUCCESS.
    QString text(4096, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        const qsizetype room = text.size() - used;  // characters, the terminator's place included
        SQLLEN indicator = 0;
        const SQLRETURN ret = SQLGetData(FStmt, column, SQL_C_WCHAR, text.data() + used, SQLLEN(room * 2), &indicator);
        if (ret == SQL_NO_DATA)
            break;
        // A failed read is passed to note, which marks the run failed, and the column comes back
        // as a null string.
        if (!odbcSucceeded(ret)) {
            note(ret, ignored);
            return nullOf<QString>();
        }
        if (indicator == SQL_NULL_DATA)
            return nullOf<QString>();
        // The read is done when the driver reports success or the reported length fits the room.
        // The indicator counts bytes, hence the halving.
        if (ret == SQL_SUCCESS || (indicator != SQL_NO_TOTAL && indicator / 2 < room)) {
            used += indicator / 2;
            break;
        }
        const qsizetype got = room - 1;
        used += got;
        // With SQL_NO_TOTAL the length is unknown, so the buffer grows by its current size and the
        // loop asks again.
        const qsizetype left = indicator == SQL_NO_TOTAL ? text.size() : indicator / 2 - got;
        text.resize(used + left + 1);
    }
    text.resize(used);
    return text;
}

QVariant OdbcStatement::readBinary(SQLUSMALLINT column)
{
    DbResult ignored;
    // Starts with 64 KiB. Binary data has no terminator, so the whole room is filled. A
    // 100000-byte value gives 65536 bytes first, then the array grows to 100000, and the second
    // call returns the remaining 34464.
    QByteArray bytes(65536, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        const qsizetype room = bytes.size() - used;
        SQLLEN indicator = 0;
        const SQLRETURN ret = SQLGetData(FStmt, column, SQL_C_BINARY, bytes.data() + used, SQLLEN(room), &indicator);
        if (ret == SQL_NO_DATA)
            break;
        if (!odbcSucceeded(ret)) {
            note(ret, ignored);
            return nullOf<QByteArray>();
        }
        if (indicator == SQL_NULL_DATA)
            return nullOf<QByteArray>();
        if (ret == SQL_SUCCESS || (indicator != SQL_NO_TOTAL && indicator <= room)) {
            used += indicator;
            break;
        }
        used += room;
        const qsizetype left = indicator == SQL_NO_TOTAL ? bytes.size() : indicator - room;
        bytes.resize(used + left);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace vimo
