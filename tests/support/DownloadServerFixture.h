#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <utility>

class QThread;
class QTcpSocket;

// A download server on 127.0.0.1 that speaks the protocol the download client expects, served
// from its own thread so that the client under test can wait in its own event loop:
//   GET <base>dl.php?op=HELLO          -> challenge, sets a session cookie
//   GET <base>dl.php?op=LOGIN&hash=H   -> loginReply() when H is MD5(challenge + password) in
//                                         upper-case hex, else "FEL"
//   GET <base>dl.php?op=INF            -> the file list          (logged-in session only)
//   GET <base>dl.php?op=GET&fil=NAME   -> the file NAME (percent-decoded, UTF-8)  (idem)
//   GET <any other path>               -> a page set by setPage or setPageRedirect, else 404
// Failures can be scripted per operation or per file. Everything stops when the fixture dies,
// stalled answers included.
class DownloadServerFixture {
public:
    enum class Failure {
        None,
        WrongHash,  // LOGIN: refuse even a correct hash
        NotFound,   // 404
        Redirect,   // 302 to another address on this server
        EmptyBody,  // 200 with no body
        Stall,      // accept the request and never answer
        Trickle,    // answer the body in small pieces, one every trickleIntervalMs()
        Broken,     // announce the whole body, send half of it and close the connection
    };

    static QString defaultPassword();
    static QByteArray loginHash(const QByteArray &challenge, const QString &password);

    explicit DownloadServerFixture(const QString &password = defaultPassword());
    ~DownloadServerFixture();
    DownloadServerFixture(const DownloadServerFixture &) = delete;
    DownloadServerFixture &operator=(const DownloadServerFixture &) = delete;

    quint16 port() const { return FPort; }
    QString baseUrl() const;  // "http://127.0.0.1:<port>/DUX/VimoDUXv8/"

    void setChallenge(const QByteArray &challenge);
    void setLoginReply(const QByteArray &reply);
    void setFileList(const QByteArray &text);
    void setFile(const QString &name, const QByteArray &content);
    void setFailure(const QString &op, Failure failure);        // "HELLO", "LOGIN", "INF", "GET"
    void setFileFailure(const QString &name, Failure failure);  // one file of GET
    void setTrickleIntervalMs(int ms);
    // Plain web pages beside the protocol, by path ("/DUX/VimoInfoDUXv8/Page.html").
    void setPage(const QByteArray &path, const QByteArray &content);
    void setPageRedirect(const QByteArray &path, const QByteArray &location);
    // A failure for one page (NotFound, Stall, Trickle, Broken, EmptyBody).
    void setPageFailure(const QByteArray &path, Failure failure);
    int trickleIntervalMs() const;

    // What arrived: request targets exactly as sent (path and query, still encoded).
    QList<QByteArray> requestTargets() const;
    int count(const QString &op) const;  // requests of one operation
    void clearLog();

private:
    friend class DownloadServerWorker;
    struct Answer {
        Answer(int s = 200, QByteArray b = {}, QByteArray cookie = {}, QByteArray where = {})
            : status(s), body(std::move(b)), setCookie(std::move(cookie)), location(std::move(where))
        {
        }
        int status;
        QByteArray body;
        QByteArray setCookie;
        QByteArray location;
        Failure failure = Failure::None;
    };
    Answer answer(const QByteArray &target, const QByteArray &cookie);
    Answer pageAnswer(const QByteArray &path) const;
    Answer answerLogin(const QByteArray &hash, const QByteArray &session);
    Answer answerGet(const QByteArray &query);
    bool loggedIn(const QByteArray &session) const;

    QString FPassword;
    quint16 FPort = 0;
    QThread *FThread = nullptr;

    mutable QMutex FLock;
    QByteArray FChallenge = "vimo-challenge-1";
    QByteArray FLoginReply = "OK";
    QByteArray FFileList;
    QHash<QString, QByteArray> FFiles;
    QHash<QByteArray, QByteArray> FPages;
    QHash<QByteArray, QByteArray> FPageRedirects;
    QHash<QByteArray, Failure> FPageFailures;
    QHash<QString, Failure> FOpFailures;
    QHash<QString, Failure> FFileFailures;
    QHash<QByteArray, QByteArray> FSessionChallenge;
    QHash<QByteArray, bool> FSessionLoggedIn;
    QList<QByteArray> FTargets;
    int FNextSession = 1;
    int FTrickleMs = 100;
};
