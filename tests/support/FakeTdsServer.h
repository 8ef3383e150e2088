#pragma once

#include <QString>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vimo {

// Just enough of SQL Server's side of TDS 7.2 and later, on a loopback port of its own, for a
// real ODBC driver to log in against: it answers PRELOGIN (no encryption offered) and refuses
// every LOGIN7 with the errors it is given, the way SQL Server does (ERROR tokens, then DONE with
// the error bit, then the connection is closed). In silent mode it accepts connections and never
// says a word, like a server that hangs. In recording mode it lets every login in (LOGINACK, the
// database, packet size and collation as ENVCHANGE, DONE) and answers every request after it:
// an SQL batch (packet type 0x01) with a bare DONE, or with the rows it is to get, keeping its
// text exactly as the driver sent it, what the server would have run; a remote procedure call (packet type 0x03), which a driver
// may send in place of a batch it has rewritten, with a return status and DONEPROC, keeping the
// procedure's name and its parameters' values apart from the batches. A batch that is only
// "USE [name]" switches the session's database, as SQL Server tells a client (ENVCHANGE).
// Asked to, it answers each batch with a row count of the batch's own, so that a client that
// reads an answer meant for another request shows it.
//
// It runs on a thread of its own with plain sockets, so it answers whatever the test's thread
// is doing (waiting in an event loop, blocked in a driver call).
class FakeTdsServer {
public:
    struct ServerError {
        int number;
        int state;
        int severity;  // SQL Server's "class"
        QString message;
    };

    FakeTdsServer();
    ~FakeTdsServer();
    FakeTdsServer(const FakeTdsServer &) = delete;
    FakeTdsServer &operator=(const FakeTdsServer &) = delete;

    quint16 port() const { return FPort; }
    // The connection parameter Server for this server ("127.0.0.1,PORT").
    QString serverParam() const;

    // Every later login is refused with these errors, in this order.
    void refuseLogins(const QVector<ServerError> &errors);
    // Every later connection is accepted and never answered.
    void staySilent();
    // Every later login is let in, and the SQL batches of its session are recorded. One session
    // at a time: the next connection waits until the client has closed this one.
    void acceptLogins();

    // Every later SQL batch is answered as one that changed as many rows as its number among all
    // the batches received (1 for the first), instead of with a bare DONE.
    void countBatches();
    // A later SQL batch of exactly this text is answered with a result set: one nvarchar column
    // of this name, with these values as its rows.
    void answerRows(const QString &batch, const QString &column, const QStringList &values);

    // The SQL batches received, in order, as the server reads them (UTF-16 after the headers).
    QStringList batches() const;
    // Every request received after a login, in order, as the number of its session (1 for the
    // first login let in) and its kind: "1 batch", "1 rpc", "1 attention", "1 transaction" (a
    // transaction manager request: begin, commit, rollback), "1 other".
    QStringList requests() const;
    // The remote procedure calls received, in order, each as the procedure's name and its
    // parameters' values: "dbo.p('Dux', N'Lab', 7)" (a varchar value read as Latin-1, the way
    // the session's code page holds it; "?" for a type this server does not read).
    QStringList procedureCalls() const;

    // The login names of the LOGIN7 packets received, in order.
    QStringList loginUserNames() const;

    // SQL Server's answer to a wrong user name or password.
    static QVector<ServerError> loginFailed(const QString &user);
    // SQL Server's answer to a login whose database cannot be opened: 4060, then 18456.
    static QVector<ServerError> databaseInaccessible(const QString &database, const QString &user);

private:
    void run();
    void serve(int client);
    void serveSession(int client);
    bool readMessage(int client, quint8 &type, QByteArray &payload);
    bool readExact(int client, char *data, qsizetype size);
    void sendMessage(int client, quint8 type, const QByteArray &payload);

    int FListener = -1;
    int FWakePipe[2] = {-1, -1};
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FMutex;
    bool FSilent = false;
    bool FAccepting = false;
    bool FCountingBatches = false;
    int FSessions = 0;
    QMap<QString, QPair<QString, QStringList>> FRows;  // by batch: column and values
    QStringList FBatches;
    QStringList FRequests;
    QStringList FCalls;
    QVector<ServerError> FErrors;
    QStringList FUserNames;
    std::vector<int> FSilentClients;
    std::thread FThread;
};

}  // namespace vimo
