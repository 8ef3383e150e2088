#pragma once

#include "platform/odbc/OdbcError.h"

#include <QString>
#include <QStringList>
#include <sql.h>
#include <sqlext.h>

namespace vimo {

// The process's one ODBC environment (ODBC 3 behaviour, no driver-manager pooling), made on
// first use and kept to the end of the process.
class OdbcEnvironment {
public:
    static SQLHENV handle();
    // The names of the drivers the driver manager knows (odbcinst.ini).
    static QStringList registeredDrivers();
};

// Every diagnostic record of a handle.
DbDiagRecords odbcDiagRecords(SQLSMALLINT handleType, SQLHANDLE handle);

// Raises OdbcError with the handle's records unless `ret` is a success; `what` names the call
// for the rare case that the driver leaves no record.
void checkOdbc(SQLRETURN ret, SQLSMALLINT handleType, SQLHANDLE handle, const char *what);

inline bool odbcSucceeded(SQLRETURN ret) { return ret == SQL_SUCCESS || ret == SQL_SUCCESS_WITH_INFO; }

// UTF-16 text for the wide ODBC calls (unixODBC's SQLWCHAR is 16 bits wide).
inline SQLWCHAR *odbcText(const QString &text)
{
    return const_cast<SQLWCHAR *>(text.utf16());
}

}  // namespace vimo
