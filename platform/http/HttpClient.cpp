/*
 * Runs blocking HTTP GETs. get builds the request and hands the reply to a Transfer, and waitFor
 * spins BusyWait until the reply finishes. While it waits, a single-shot silence timer restarts on
 * each header, upload progress or body chunk, and it aborts the reply if it fires. Body chunks
 * pass through Transfer::drain to the caller's sink; the buffering overload of get appends them
 * into one array. Afterwards a sink exception is rethrown first, and any timeout, network error or
 * non-2xx status then becomes an HttpError.
 */
#include "platform/http/HttpClient.h"

#include "platform/core/Format.h"
#include "platform/ui/BusyWait.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <exception>

namespace vimo {

HttpError::HttpError(const QString &message, int status, const QUrl &url)
    : Exception(message), FStatus(status), FUrl(url)
{
}

struct HttpClient::Transfer {
    QUrl url;
    std::unique_ptr<QNetworkReply> reply;
    const Sink *sink = nullptr;
    qint64 bytes = 0;
    bool timedOut = false;
    std::exception_ptr sinkError;

    int status() const
    {
        // The value is 0 until headers arrive, because toInt on the absent attribute answers 0.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    bool succeeded() const { return status() >= 200 && status() < 300; }

    // Bodies of error answers (a 404 page, a redirect notice) never reach the sink.
    void drain()
    {
        const QByteArray chunk = reply->readAll();
        // The chunk is read before this check so that discarded bytes still leave the read buffer
        // and the socket keeps flowing.
        if (chunk.isEmpty() || sinkError || !succeeded())
            return;
        try {
            (*sink)(chunk);
            bytes += chunk.size();
        } catch (...) {
            sinkError = std::current_exception();
            // Aborting finishes the reply, so the wait in waitFor ends quickly and get rethrows
            // the saved exception.
            reply->abort();
        }
    }
};

HttpClient::HttpClient(int timeoutMs)
    : FManager(std::make_unique<QNetworkAccessManager>()), FTimeoutMs(timeoutMs)
{
    FManager->setProxy(QNetworkProxy::NoProxy);
    // This is only the manager's default; get sets the policy on each request from
    // FFollowRedirects.
    FManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QByteArray HttpClient::get(const QUrl &url)
{
    QByteArray body;
    get(url, [&body](const QByteArray &chunk) { body.append(chunk); });
    return body;
}

qint64 HttpClient::get(const QUrl &url, const Sink &sink)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         FFollowRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                          : QNetworkRequest::ManualRedirectPolicy);
    Transfer transfer;
    transfer.url = url;
    transfer.sink = &sink;
    transfer.reply.reset(FManager->get(request));
    // Without a limit the network thread reads ahead of a slower sink as fast as the peer
    // sends, and a large body piles up in memory.
    transfer.reply->setReadBufferSize(kReadBufferBytes);
    waitFor(transfer);
    // This is checked before the reply's error, because the abort in drain leaves a cancel error
    // that would otherwise hide the sink's own exception.
    if (transfer.sinkError)
        std::rethrow_exception(transfer.sinkError);
    if (transfer.timedOut || transfer.reply->error() != QNetworkReply::NoError
        || !transfer.succeeded())
        raiseFailure(transfer);
    return transfer.bytes;
}

void HttpClient::waitFor(Transfer &transfer)
{
    QNetworkReply *reply = transfer.reply.get();
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(FTimeoutMs);
    BusyWait::keepRunningDuringWaits(&silence);
    // The flag is set before aborting so that raiseFailure reports the silence rather than the
    // cancel error the abort causes.
    QObject::connect(&silence, &QTimer::timeout, reply, [&transfer, reply]() {
        transfer.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&transfer, &silence]() {
        silence.start();
        transfer.drain();
    });
    // Headers and upload progress also count as signs of life, so a long upload does not trip the
    // timer.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &silence,
                     qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::uploadProgress, &silence,
                     qOverload<>(&QTimer::start));
    silence.start();
    BusyWait::until([reply] { return reply->isFinished(); });
    silence.stop();
    // Reads whatever was still buffered when the reply finished, so the tail of the body reaches
    // the sink.
    transfer.drain();
}

void HttpClient::raiseFailure(const Transfer &transfer) const
{
    const QString address = transfer.url.toDisplayString();
    // The timeout is rounded up to whole seconds: 60000 ms gives 60 and 1500 ms gives 2.
    if (transfer.timedOut)
        throw HttpError(Format("Servern svarade inte inom %d sekunder: %s",
                               (FTimeoutMs + 999) / 1000, address),
                        0, transfer.url);
    const int status = transfer.status();
    // A status of 0 means no HTTP answer came; an unfollowed 3xx redirect lands here as an error
    // too.
    if (status != 0 && !transfer.succeeded()) {
        const QString reason = QString::fromUtf8(
            transfer.reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        throw HttpError(Format("HTTP-fel %d %s: %s", status, reason, address), status,
                        transfer.url);
    }
    // Covers connection-level failures without an error status, such as a refused or broken
    // connection; the status may then be 0.
    throw HttpError(Format("%s: %s", transfer.reply->errorString(), address), status,
                    transfer.url);
}

}  // namespace vimo
