#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace vimo {

// A request that did not end in a 2xx answer: refused connection, broken transfer, a server
// that stopped answering, or an error status (redirects included, they are not followed).
class HttpError : public Exception {
public:
    HttpError(const QString &message, int status, const QUrl &url);

    int status() const { return FStatus; }  // 0 when no HTTP answer came
    const QUrl &url() const { return FUrl; }

private:
    int FStatus;
    QUrl FUrl;
};

// One HTTP session: requests go out one at a time and the call waits for the answer the way
// every blocking call of the main thread does (BusyWait: windows keep repainting with the busy
// cursor, but no second command starts).
// Cookies that the server sets are sent back with every later request of the same client; no
// proxy is used, redirects are not followed unless asked for. Use it on the thread that made it.
class HttpClient {
public:
    using Sink = std::function<void(const QByteArray &chunk)>;

    static constexpr int kDefaultTimeoutMs = 60000;
    // Most body bytes held between the socket and the sink: a slow sink (a disk, a database)
    // then slows the socket down instead of letting the body pile up in memory.
    static constexpr qint64 kReadBufferBytes = 1 << 20;

    explicit HttpClient(int timeoutMs = kDefaultTimeoutMs);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Longest silence allowed while waiting: the timer restarts whenever bytes arrive, so a
    // slow but living download is not cut.
    void setTimeout(int ms) { FTimeoutMs = ms; }
    int timeout() const { return FTimeoutMs; }

    // Ordinary web pages may move; a redirect is then followed, though never from https to
    // http. The download protocol keeps them off: there a redirect is an error.
    void setFollowRedirects(bool follow) { FFollowRedirects = follow; }

    // The whole body of a GET.
    QByteArray get(const QUrl &url);

    // A GET whose body is handed to sink piece by piece as it arrives (nothing is kept here).
    // The sink sees only bodies of 2xx answers. An exception from the sink aborts the transfer
    // and is passed on. Answers the number of body bytes.
    qint64 get(const QUrl &url, const Sink &sink);

private:
    struct Transfer;
    void waitFor(Transfer &transfer);
    [[noreturn]] void raiseFailure(const Transfer &transfer) const;

    std::unique_ptr<QNetworkAccessManager> FManager;
    int FTimeoutMs;
    bool FFollowRedirects = false;
};

}  // namespace vimo
