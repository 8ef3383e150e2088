/*
 * Sorts driver diagnostic records into a DbErrorKind and builds OdbcError from them. Each rule
 * scans all records, and the rules run in a fixed priority order, so the first rule that any
 * record meets decides the kind. The message and the main record skip warnings (SQLSTATE class
 * 01). They fall back to the first record only when no real error exists.
 */
#include "platform/odbc/OdbcError.h"

#include <algorithm>
#include <utility>

namespace vimo {

namespace {

bool anyRecord(const DbDiagRecords &records, auto predicate)
{
    return std::any_of(records.begin(), records.end(), predicate);
}

bool isServerGone(const DbDiagRecord &r)
{
    // 08xxx: connection exceptions. The natives are the TCP/named-pipe provider's and FreeTDS's
    // (20009 unreachable, 20004/20006 read/write failed, 20003 time-out while logging in).
    static const int natives[] = {233, 10053, 10054, 10060, 10061, 11001, 20003, 20004, 20006, 20009, 20017};
    // Any one of these SQLSTATEs alone marks the server as gone. The native list below is checked
    // whatever the SQLSTATE is.
    if (r.sqlState == QLatin1String("08S01") || r.sqlState == QLatin1String("08001")
        || r.sqlState == QLatin1String("08003") || r.sqlState == QLatin1String("08007"))
        return true;
    return std::find(std::begin(natives), std::end(natives), r.nativeError) != std::end(natives);
}

// Returns the first non-warning message. With only warnings it returns the first warning, and with
// no records at all a fixed text.
QString messageOf(const DbDiagRecords &records)
{
    for (const DbDiagRecord &r : records)
        if (!r.isWarning())
            return r.message;
    return records.isEmpty() ? QStringLiteral("Unknown database error") : records.first().message;
}

}  // namespace

// Each rule looks at every record, not just the first. A batch where 08S01 comes before a native
// 18456 still ends up as UserPasswordInvalid.
DbErrorKind classifyDbError(const DbDiagRecords &records)
{
    // Login failures first: a refused login also closes the link, and the system must see the
    // login problem, not a lost server.
    if (anyRecord(records, [](const DbDiagRecord &r) {
            return r.nativeError == 18456 || r.nativeError == 4060 || r.sqlState == QLatin1String("28000");
        }))
        return DbErrorKind::UserPasswordInvalid;
    if (anyRecord(records, [](const DbDiagRecord &r) { return r.nativeError == 18487 || r.nativeError == 18488; }))
        return DbErrorKind::UserPasswordExpired;
    if (anyRecord(records, isServerGone))
        return DbErrorKind::ServerGone;
    // Time-outs and cancels are tested after the lost-server rules. A time-out that also carries a
    // connection SQLSTATE therefore counts as ServerGone.
    if (anyRecord(records, [](const DbDiagRecord &r) {
            return r.sqlState == QLatin1String("HYT00") || r.sqlState == QLatin1String("HYT01")
                || r.sqlState == QLatin1String("HY008");
        }))
        return DbErrorKind::CommandAborted;
    if (anyRecord(records, [](const DbDiagRecord &r) { return r.nativeError == 2601 || r.nativeError == 2627; }))
        return DbErrorKind::UniqueKeyViolated;
    if (anyRecord(records, [](const DbDiagRecord &r) { return r.nativeError == 547; }))
        return DbErrorKind::ForeignKeyViolated;
    if (anyRecord(records, [](const DbDiagRecord &r) {
            return r.nativeError == 208 || r.nativeError == 2812 || r.sqlState == QLatin1String("42S02");
        }))
        return DbErrorKind::ObjectNotExists;
    return DbErrorKind::Other;
}

// The message is taken before the records are moved in. FKind is then read from the already-filled
// FRecords. This works only because FKind is declared after FRecords and members are initialised
// in declaration order.
OdbcError::OdbcError(DbDiagRecords records)
    : Exception(messageOf(records)), FRecords(std::move(records)), FKind(classifyDbError(FRecords))
{
}

OdbcError::OdbcError(const QString &sqlState, int nativeError, const QString &message)
    : OdbcError(DbDiagRecords{{sqlState, nativeError, message}})
{
}

// Makes the same choice as messageOf, so the message, sqlState() and nativeError() all describe
// one record. The pointer points into FRecords and is valid for as long as this error lives.
const DbDiagRecord *OdbcError::mainRecord() const
{
    for (const DbDiagRecord &r : FRecords)
        if (!r.isWarning())
            return &r;
    return FRecords.isEmpty() ? nullptr : &FRecords.first();
}

int OdbcError::nativeError() const
{
    const DbDiagRecord *r = mainRecord();
    return r ? r->nativeError : 0;
}

QString OdbcError::sqlState() const
{
    const DbDiagRecord *r = mainRecord();
    return r ? r->sqlState : QString();
}

bool OdbcError::hasSqlState(const QString &sqlState) const
{
    return anyRecord(FRecords, [&](const DbDiagRecord &r) { return r.sqlState == sqlState; });
}

bool OdbcError::hasNativeError(int nativeError) const
{
    return anyRecord(FRecords, [&](const DbDiagRecord &r) { return r.nativeError == nativeError; });
}

}  // namespace vimo
