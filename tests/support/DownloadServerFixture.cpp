#include "tests/support/DownloadServerFixture.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Only kBasePath + kScript reaches the operation handling. Any other path must be a configured
// page or redirect, or it gets a 404.
const QByteArray kBasePath = "/DUX/VimoDUXv8/";
const QByteArray kScript = "dl.php";
const QByteArray kCookieName = "VIMOSESSION";

// Unlisted statuses still get a reason phrase, so the status line stays well-formed, e.g. 500 is
// sent as "500 Status".
QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Status";
    }
}

// Returns the first op= value undecoded, e.g. "op=GET&fil=a" gives "GET". With no op the result is
// empty, which matches no operation.
QByteArray opOf(const QByteArray &query)
{
    for (const QByteArray &pair : query.split('&'))
        if (pair.startsWith("op="))
            return pair.mid(3);
    return {};
}

// Finds the session id in a Cookie header, e.g. "a=1; VIMOSESSION=s3" gives "s3". An empty result
// has no challenge and is never logged in.
QByteArray sessionFrom(const QByteArray &cookieHeader)
{
    for (QByteArray part : cookieHeader.split(';')) {
        part = part.trimmed();
        if (part.startsWith(kCookieName + '='))
            return part.mid(kCookieName.size() + 1);
    }
    return {};
}

}  // namespace

// Lives in the fixture's thread: accepts connections, splits requests, writes answers.
class DownloadServerWorker : public QObject {
public:
    explicit DownloadServerWorker(DownloadServerFixture *fixture) : FFixture(fixture) {}

    quint16 listen()
    {
        // Port 0 lets the system choose a free port, which serverPort() then reports.
        FServer = new QTcpServer(this);
        FServer->listen(QHostAddress::LocalHost, 0);
        QObject::connect(FServer, &QTcpServer::newConnection, this, [this]() { accept(); });
        return FServer->serverPort();
    }

private:
    void accept()
    {
        // One newConnection signal can stand for several connections, so all pending ones are
        // drained. Parenting ties each socket to the worker and its thread.
        while (QTcpSocket *socket = FServer->nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket *socket)
    {
        // A stalled socket is still drained so its data is dropped, but it gets no further
        // answers.
        if (socket->property("stalled").toBool()) {
            socket->readAll();
            return;
        }
        // Partial heads carry over between readyRead calls in the "buffer" property. Bodies are
        // never read, so any request body would be taken as the start of the next head.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        qsizetype end;
        // Checking for a stall inside the loop keeps later pipelined heads unanswered once one
        // answer stalls.
        while (!socket->property("stalled").toBool() && (end = buffer.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            handle(socket, head);
        }
        socket->setProperty("buffer", buffer);
    }

    void handle(QTcpSocket *socket, const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        // The target is the request line's second word, path plus query. A malformed line gives an
        // empty target.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        QByteArray cookie;
        // Header names match in any case, and with several Cookie lines the last one wins.
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("cookie:"))
                cookie = line.mid(7).trimmed();
        const DownloadServerFixture::Answer a = FFixture->answer(requestLine.value(1), cookie);
        using Failure = DownloadServerFixture::Failure;
        // Stall writes nothing and leaves the connection open, so the client can only time out.
        if (a.failure == Failure::Stall) {
            socket->setProperty("stalled", true);
            return;
        }
        QByteArray header = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonOf(a.status)
                            + "\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                            + QByteArray::number(a.body.size()) + "\r\n";
        if (!a.setCookie.isEmpty())
            header += "Set-Cookie: " + a.setCookie + "\r\n";
        if (!a.location.isEmpty())
            header += "Location: " + a.location + "\r\n";
        socket->write(header + "\r\n");
        // Trickle sends about ten pieces of at least one byte each, e.g. 25 bytes go out in pieces
        // of 2. Broken sends half the body under the full Content-Length and then closes.
        if (a.failure == Failure::Trickle) {
            trickle(socket, a.body, std::max<qsizetype>(1, a.body.size() / 10));
        } else if (a.failure == Failure::Broken) {
            socket->write(a.body.left(a.body.size() / 2));
            socket->disconnectFromHost();
        } else {
            socket->write(a.body);
        }
    }

    void trickle(QTcpSocket *socket, const QByteArray &body, qsizetype piece)
    {
        // Each step sends one piece and schedules the rest on a timer bound to the socket. The
        // chain ends when the body runs out or the socket is deleted, and the interval is re-read
        // at every step.
        if (body.isEmpty())
            return;
        socket->write(body.left(piece));
        const QByteArray rest = body.mid(piece);
        QTimer::singleShot(FFixture->trickleIntervalMs(), socket,
                           [this, socket, rest, piece]() { trickle(socket, rest, piece); });
    }

    DownloadServerFixture *FFixture;
    QTcpServer *FServer = nullptr;
};

QString DownloadServerFixture::defaultPassword()
{
    return QStringLiteral("TestSecret0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ab");
}

// The expected LOGIN hash is the upper-case hex MD5 of the challenge bytes followed by the
// password in Latin-1.
QByteArray DownloadServerFixture::loginHash(const QByteArray &challenge, const QString &password)
{
    return QCryptographicHash::hash(challenge + password.toLatin1(), QCryptographicHash::Md5)
        .toHex()
        .toUpper();
}

DownloadServerFixture::DownloadServerFixture(const QString &password)
    : FPassword(password), FThread(new QThread)
{
    // The worker keeps a raw pointer to the fixture and is deleted on its own thread once FThread
    // finishes, so the thread must stop before the fixture's members go.
    auto *worker = new DownloadServerWorker(this);
    worker->moveToThread(FThread);
    QObject::connect(FThread, &QThread::finished, worker, &QObject::deleteLater);
    FThread->start();
    // The blocking call runs listen() on the worker thread and waits for it, so FPort is set
    // before the constructor returns.
    QMetaObject::invokeMethod(
        worker, [this, worker]() { FPort = worker->listen(); }, Qt::BlockingQueuedConnection);
}

DownloadServerFixture::~DownloadServerFixture()
{
    // Stopping and waiting first ensures no answer() call is still running when members are
    // destroyed.
    FThread->quit();
    FThread->wait();
    delete FThread;
}

QString DownloadServerFixture::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(QString::fromLatin1(kBasePath));
}

void DownloadServerFixture::setChallenge(const QByteArray &challenge)
{
    QMutexLocker lock(&FLock);
    FChallenge = challenge;
}

void DownloadServerFixture::setLoginReply(const QByteArray &reply)
{
    QMutexLocker lock(&FLock);
    FLoginReply = reply;
}

void DownloadServerFixture::setFileList(const QByteArray &text)
{
    QMutexLocker lock(&FLock);
    FFileList = text;
}

void DownloadServerFixture::setFile(const QString &name, const QByteArray &content)
{
    QMutexLocker lock(&FLock);
    FFiles.insert(name, content);
}

void DownloadServerFixture::setFailure(const QString &op, Failure failure)
{
    QMutexLocker lock(&FLock);
    FOpFailures.insert(op, failure);
}

void DownloadServerFixture::setFileFailure(const QString &name, Failure failure)
{
    QMutexLocker lock(&FLock);
    FFileFailures.insert(name, failure);
}

int DownloadServerFixture::trickleIntervalMs() const
{
    QMutexLocker lock(&FLock);
    return FTrickleMs;
}

void DownloadServerFixture::setTrickleIntervalMs(int ms)
{
    QMutexLocker lock(&FLock);
    FTrickleMs = ms;
}

void DownloadServerFixture::setPage(const QByteArray &path, const QByteArray &content)
{
    QMutexLocker lock(&FLock);
    FPages.insert(path, content);
}

void DownloadServerFixture::setPageRedirect(const QByteArray &path, const QByteArray &location)
{
    QMutexLocker lock(&FLock);
    FPageRedirects.insert(path, location);
}

QList<QByteArray> DownloadServerFixture::requestTargets() const
{
    QMutexLocker lock(&FLock);
    return FTargets;
}

// A target without "?" has indexOf -1, so the whole target is searched for op=.
int DownloadServerFixture::count(const QString &op) const
{
    QMutexLocker lock(&FLock);
    int n = 0;
    for (const QByteArray &target : FTargets)
        if (opOf(target.mid(target.indexOf('?') + 1)) == op.toLatin1())
            ++n;
    return n;
}

void DownloadServerFixture::clearLog()
{
    QMutexLocker lock(&FLock);
    FTargets.clear();
}

// This takes no lock; answer() calls it with FLock already held.
bool DownloadServerFixture::loggedIn(const QByteArray &session) const
{
    return FSessionLoggedIn.value(session, false);
}

DownloadServerFixture::Answer DownloadServerFixture::answer(const QByteArray &target,
                                                            const QByteArray &cookie)
{
    QMutexLocker lock(&FLock);
    // Every target is logged before any decision, including 404s and stalls.
    FTargets.append(target);
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q < 0 ? target : target.left(q);
    const QByteArray query = q < 0 ? QByteArray() : target.mid(q + 1);
    // Pages win over redirects, and both win over the script path, so a page set at the script
    // path overrides every operation.
    if (FPages.contains(path))
        return pageAnswer(path);
    if (FPageRedirects.contains(path))
        return {302, "moved", {}, FPageRedirects.value(path)};
    if (path != kBasePath + kScript)
        return {404, "no such page"};

    const QByteArray op = opOf(query);
    const QByteArray session = sessionFrom(cookie);
    // Failures are looked up by op name, e.g. setFailure("INF", Failure::NotFound) turns every INF
    // into a 404.
    const Failure failure = FOpFailures.value(QString::fromLatin1(op), Failure::None);
    Answer a;
    if (op == "HELLO") {
        // Each HELLO opens a new numbered session bound to the current challenge, e.g.
        // FNextSession 3 sets "VIMOSESSION=s3; Path=/". A later setChallenge leaves open sessions
        // unchanged.
        const QByteArray id = "s" + QByteArray::number(FNextSession++);
        FSessionChallenge.insert(id, FChallenge);
        a = {200, FChallenge, kCookieName + '=' + id + "; Path=/"};
    } else if (op == "LOGIN") {
        const QByteArray hash = query.mid(query.indexOf("hash=") + 5);
        // WrongHash answers FEL whatever hash was sent. Otherwise the hash is everything after the
        // first "hash=".
        a = failure == Failure::WrongHash ? Answer{200, "FEL"} : answerLogin(hash, session);
    } else if (!loggedIn(session)) {
        a = {403, "not logged in"};
    } else if (op == "INF") {
        a = {200, FFileList};
    } else if (op == "GET") {
        a = answerGet(query);
    } else {
        a = {404, "unknown operation"};
    }
    // A file's failure from answerGet takes precedence over the operation's failure. NotFound and
    // Redirect replace the answer and EmptyBody drops only the body. Other failures are left for
    // the worker to apply when writing.
    const Failure applied = a.failure != Failure::None ? a.failure : failure;
    switch (applied) {
    case Failure::NotFound: return {404, "not found"};
    case Failure::Redirect: return {302, "moved", {}, kBasePath + "elsewhere.php"};
    case Failure::EmptyBody: a.body.clear(); break;
    default: break;
    }
    a.failure = applied;
    return a;
}

// Pages use only their own failures. Trickle, Broken and Stall pass through to the worker, while
// Redirect and WrongHash change nothing here.
DownloadServerFixture::Answer DownloadServerFixture::pageAnswer(const QByteArray &path) const
{
    Answer a{200, FPages.value(path)};
    a.failure = FPageFailures.value(path, Failure::None);
    if (a.failure == Failure::NotFound)
        return {404, "not found"};
    if (a.failure == Failure::EmptyBody)
        a.body.clear();
    return a;
}

void DownloadServerFixture::setPageFailure(const QByteArray &path, Failure failure)
{
    QMutexLocker lock(&FLock);
    FPageFailures.insert(path, failure);
}

DownloadServerFixture::Answer DownloadServerFixture::answerLogin(const QByteArray &hash,
                                                                 const QByteArray &session)
{
    // A session that was never given a challenge fails like a wrong hash: status 200 with body
    // FEL, not an HTTP error.
    if (!FSessionChallenge.contains(session)
        || hash != loginHash(FSessionChallenge.value(session), FPassword))
        return {200, "FEL"};
    FSessionLoggedIn.insert(session, true);
    return {200, FLoginReply};
}

DownloadServerFixture::Answer DownloadServerFixture::answerGet(const QByteArray &query)
{
    // The name runs from fil= to the end of the query, percent-decoded as UTF-8, e.g.
    // "fil=a%20b.txt" names "a b.txt". Without fil= the answer is 404.
    const qsizetype at = query.indexOf("fil=");
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(query.mid(at + 4)));
    if (at < 0 || !FFiles.contains(name))
        return {404, "no such file"};
    Answer a{200, FFiles.value(name)};
    a.failure = FFileFailures.value(name, Failure::None);
    return a;
}
