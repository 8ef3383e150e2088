#pragma once

#include "platform/core/Exception.h"

#include <QString>
#include <QVector>

namespace vimo {

// One diagnostic record of the driver: SQLSTATE, the server's native error number and the text.
struct DbDiagRecord {
    QString sqlState;
    int nativeError = 0;
    QString message;

    bool isWarning() const { return sqlState.startsWith(QLatin1String("01")); }
    bool operator==(const DbDiagRecord &other) const = default;
};
using DbDiagRecords = QVector<DbDiagRecord>;

// What kind of failure a database error is, read from its records. The system sorts login
// failures and lost servers on this, so the rules live in one place.
enum class DbErrorKind {
    Other,
    UserPasswordInvalid,  // login rejected (18456, 28000) or its database refused (4060)
    UserPasswordExpired,  // 18487, 18488
    ServerGone,           // the link to the server is lost or was never made
    ObjectNotExists,      // 208 invalid object name, 2812 unknown procedure
    UniqueKeyViolated,    // 2601, 2627
    ForeignKeyViolated,   // 547
    CommandAborted,       // time-out (HYT00) or cancel (HY008)
};

DbErrorKind classifyDbError(const DbDiagRecords &records);

// A database error with every diagnostic record the driver gave. Message() is the text of the
// first real error (warnings such as PRINT output are skipped unless there is nothing else).
class OdbcError : public Exception {
public:
    explicit OdbcError(DbDiagRecords records);
    OdbcError(const QString &sqlState, int nativeError, const QString &message);

    const DbDiagRecords &records() const { return FRecords; }
    DbErrorKind kind() const { return FKind; }
    // The first error record's values (0 / empty when there are none).
    int nativeError() const;
    QString sqlState() const;
    bool hasSqlState(const QString &sqlState) const;
    bool hasNativeError(int nativeError) const;

private:
    const DbDiagRecord *mainRecord() const;

    DbDiagRecords FRecords;
    DbErrorKind FKind;
};

}  // namespace vimo
