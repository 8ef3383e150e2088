#include "platform/odbc/DbConnection.h"

#include "platform/odbc/ConnectionDefs.h"
#include "platform/ui/BusyWait.h"

namespace vimo {

DbConnection::~DbConnection() = default;

ConnectionParams DbConnection::effectiveParams() const
{
    ConnectionParams base;
    if (!FConnectionDefName.isEmpty())
        base = ConnectionDefManager::instance().get(FConnectionDefName)->params();
    return base.mergedWith(FParams);
}

// Runs database work so that the error handler sees each database error first. The driver call
// itself never blocks the window: on the main thread it runs while the main thread waits
// without freezing; the handlers run on the calling thread, before and after it.
template <typename F>
auto DbConnection::guarded(F &&work) -> decltype(work())
{
    try {
        return BusyWait::run(work);
    } catch (const OdbcError &error) {
        if (FErrorHandler)
            FErrorHandler(*this, error);
        throw;
    }
}

void DbConnection::open()
{
    if (FConnected)
        return;
    if (FLoginHandler)
        FLoginHandler(*this);
    guarded([&] { doOpen(effectiveParams()); });
    FConnected = true;
    FInTransaction = false;
    if (FAfterConnect)
        FAfterConnect(*this);
}

void DbConnection::close()
{
    if (!FConnected)
        return;
    FConnected = false;
    FInTransaction = false;
    BusyWait::run([this] { doClose(); });
    if (FAfterDisconnect)
        FAfterDisconnect(*this);
}

DbResult DbConnection::execute(const QString &sql, const DbParams &params)
{
    open();
    return guarded([&] { return doExecute(sql, params); });
}

QString DbConnection::currentDatabase()
{
    open();
    return guarded([&] { return doCurrentDatabase(); });
}

void DbConnection::beginTransaction()
{
    open();
    if (FInTransaction)
        throw Exception(QStringLiteral("A transaction is already active"));
    guarded([&] { doBeginTransaction(); });
    FInTransaction = true;
}

void DbConnection::commit() { endTransaction(true); }

void DbConnection::rollback() { endTransaction(false); }

void DbConnection::endTransaction(bool commit)
{
    if (!FInTransaction)
        throw Exception(QStringLiteral("No transaction is active"));
    // The transaction is over whatever the server answers: a failed commit leaves nothing to
    // roll back on our side, and a second attempt must not find a stale flag.
    FInTransaction = false;
    guarded([&] { doEndTransaction(commit); });
}

}  // namespace vimo
