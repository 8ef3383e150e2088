/*
 * Holds the process's single ODBC environment handle, plus helpers that turn ODBC return codes
 * into OdbcError. handle() builds the environment once, and every other call here goes through it.
 * odbcDiagRecords reads a handle's records, and checkOdbc raises them. When the driver left no
 * record, checkOdbc raises one HY000 record instead.
 */
#include "platform/odbc/OdbcEnvironment.h"


#include <algorithm>

namespace vimo {

SQLHENV OdbcEnvironment::handle()
{
    // A function-local static is built only once, even when several threads call at the same time.
    // If the lambda throws, the next call tries again, so a failed allocation never leaves a null
    // handle cached.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!odbcSucceeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw OdbcError(QStringLiteral("HY000"), 0, QStringLiteral("Cannot allocate the ODBC environment"));
        // The ODBC version has to be set on the environment before any connection handle is
        // allocated from it.
        checkOdbc(SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_HANDLE_ENV, h, "SQLSetEnvAttr");
        return h;
    }();
    return env;
}

QStringList OdbcEnvironment::registeredDrivers()
{
    QStringList drivers;
    SQLWCHAR name[512];
    SQLWCHAR attributes[2048];
    SQLSMALLINT nameLen = 0;
    SQLSMALLINT attrLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // The first call asks for the first driver and later calls ask for the next one. The loop ends
    // on the first non-success, which normally means no driver is left. The attributes buffer is
    // filled but never read.
    while (odbcSucceeded(SQLDriversW(handle(), direction, name, SQLSMALLINT(std::size(name)), &nameLen,
                                     attributes, SQLSMALLINT(std::size(attributes)), &attrLen))) {
        drivers << QString::fromUtf16(reinterpret_cast<const char16_t *>(name), nameLen);
        direction = SQL_FETCH_NEXT;
    }
    return drivers;
}

DbDiagRecords odbcDiagRecords(SQLSMALLINT handleType, SQLHANDLE handle)
{
    DbDiagRecords records;
    // Ask with a real buffer first: a zero-sized probe makes some drivers post a record of
    // their own about the truncation, which would then be read as one more error.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        QVector<SQLWCHAR> text(1024);
        SQLRETURN ret = SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(),
                                       SQLSMALLINT(text.size()), &len);
        if (!odbcSucceeded(ret))
            break;
        // len is the full message length in characters. A message of 1500 does not fit the
        // 1024-unit buffer, so the same record is fetched again into 1501 units, leaving room for
        // the terminator.
        if (len >= text.size()) {
            text.resize(len + 1);
            SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(), SQLSMALLINT(text.size()), &len);
        }
        records.append({QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5), int(native),
                        QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()),
                                           std::min<qsizetype>(len, text.size() - 1))});
    }
    return records;
}

void checkOdbc(SQLRETURN ret, SQLSMALLINT handleType, SQLHANDLE handle, const char *what)
{
    if (odbcSucceeded(ret))
        return;
    DbDiagRecords records = odbcDiagRecords(handleType, handle);
    if (records.isEmpty())
        records.append({QStringLiteral("HY000"), 0,
                        QStringLiteral("%1 failed (return code %2)").arg(QLatin1String(what)).arg(ret)});
    throw OdbcError(records);
}

}  // namespace vimo
