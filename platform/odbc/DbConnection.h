#pragma once

#include "platform/odbc/ConnectionParams.h"
#include "platform/odbc/DbTypes.h"

#include <QString>
#include <functional>
#include <memory>

namespace vimo {

// A database connection. The parameters it opens with are those of its named connection
// definition (ConnectionDefManager) with its own parameters laid over them.
//
// Events, each on the thread that causes it:
// - the login handler runs at every open, before the login; it may change the definition or
//   bind the connection to another one;
// - the error handler sees every database error of opening and of statements; it may throw a
//   different exception in its place (when it returns, the original error is thrown);
// - the after-connect and after-disconnect handlers run only on a real change of state.
//
// A connection may be used from any thread, one thread at a time. Running a statement on a
// closed connection opens it first (with the whole login chain). On the main thread the driver
// work runs off it while the window keeps painting with the busy cursor (BusyWait); results and
// errors come back unchanged, and the events above still run on the main thread, in order.
class DbConnection {
public:
    using Handler = std::function<void(DbConnection &)>;
    using ErrorHandler = std::function<void(DbConnection &, const OdbcError &)>;

    virtual ~DbConnection();

    void setConnectionDefName(const QString &name) { FConnectionDefName = name; }
    const QString &connectionDefName() const { return FConnectionDefName; }
    ConnectionParams &params() { return FParams; }
    const ConnectionParams &params() const { return FParams; }
    // The definition's parameters with the connection's own over them (what an open uses).
    ConnectionParams effectiveParams() const;

    void setLoginHandler(Handler handler) { FLoginHandler = std::move(handler); }
    void setErrorHandler(ErrorHandler handler) { FErrorHandler = std::move(handler); }
    void setAfterConnectHandler(Handler handler) { FAfterConnect = std::move(handler); }
    void setAfterDisconnectHandler(Handler handler) { FAfterDisconnect = std::move(handler); }

    void open();
    void close();
    bool isConnected() const { return FConnected; }

    // Runs a statement or batch with `:name` parameters and reads every result to its end.
    DbResult execute(const QString &sql, const DbParams &params = {});
    // The database the session is using now (it changes with USE).
    QString currentDatabase();

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return FInTransaction; }

    // Seconds a statement may run before the driver cancels it; 0 waits for ever.
    void setQueryTimeout(int seconds) { FQueryTimeout = seconds; }
    int queryTimeout() const { return FQueryTimeout; }

protected:
    DbConnection() = default;

    virtual void doOpen(const ConnectionParams &params) = 0;
    virtual void doClose() = 0;
    virtual DbResult doExecute(const QString &sql, const DbParams &params) = 0;
    virtual QString doCurrentDatabase() = 0;
    virtual void doBeginTransaction() = 0;
    virtual void doEndTransaction(bool commit) = 0;

    // For a connection that learns, during a request, that the server has ended the open
    // transaction (its session is gone): the connection is out of it from then on.
    void transactionLost() { FInTransaction = false; }

private:
    template <typename F>
    auto guarded(F &&work) -> decltype(work());
    void endTransaction(bool commit);

    QString FConnectionDefName;
    ConnectionParams FParams;
    Handler FLoginHandler;
    ErrorHandler FErrorHandler;
    Handler FAfterConnect;
    Handler FAfterDisconnect;
    bool FConnected = false;
    bool FInTransaction = false;
    int FQueryTimeout = 0;
};

using DbConnectionPtr = std::shared_ptr<DbConnection>;

}  // namespace vimo
