/*
 * Runs HttpClient against a local download server fixture. Its dl.php answers HELLO with a
 * challenge, and a LOGIN carrying a hash of that challenge opens a session that later requests
 * such as INF and GET need. The cases check that the session belongs to one client, that error
 * statuses raise HttpError without feeding the sink or following a redirect, and that an empty
 * body is a success. They also cover the constructor's time-out in milliseconds, bodies streamed
 * in chunks, a refused connection, and a sink exception that ends the transfer but not the client.
 */
#include "platform/http/HttpClient.h"

#include "tests/support/DownloadServerFixture.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <stdexcept>

using vimo::HttpClient;
using vimo::HttpError;
using Failure = DownloadServerFixture::Failure;

namespace {

// Every operation is the fixture's base URL plus "dl.php?" and the query, so the base URL is
// expected to end with a slash.
QUrl op(const DownloadServerFixture &server, const QString &query)
{
    return QUrl(server.baseUrl() + QStringLiteral("dl.php?") + query);
}

void login(HttpClient &client, const DownloadServerFixture &server)
{
    const QByteArray challenge = client.get(op(server, QStringLiteral("op=HELLO")));
    // The hash comes from the challenge and the fixture's default password; the server answers OK
    // only to a matching hash.
    const QByteArray hash = DownloadServerFixture::loginHash(challenge, server.defaultPassword());
    ASSERT_EQ(client.get(op(server, QStringLiteral("op=LOGIN&hash=") + QString::fromLatin1(hash))),
              "OK");
}

// Runs the request and answers the HttpError it raised (or fails the test).
HttpError failureOf(HttpClient &client, const QUrl &url, QByteArray *sinkSaw = nullptr)
{
    try {
        // Passing a sink selects the streaming form of get, and any chunk it delivers is recorded
        // for the caller to inspect.
        client.get(url, [sinkSaw](const QByteArray &chunk) {
            if (sinkSaw)
                sinkSaw->append(chunk);
        });
    } catch (const HttpError &e) {
        return e;
    }
    // The HttpError with status -1 is only there so the function can return after recording the
    // failure.
    ADD_FAILURE() << "no HttpError for " << url.toString().toStdString();
    return HttpError(QString(), -1, url);
}

}  // namespace

TEST(HttpClient, SessionCookieIsKeptAcrossRequestsOfOneClientOnly)
{
    DownloadServerFixture server;
    server.setFileList("[files]\r\ncount=0\r\n");
    HttpClient client;
    login(client, server);
    EXPECT_EQ(client.get(op(server, QStringLiteral("op=INF"))), "[files]\r\ncount=0\r\n");

    HttpClient stranger;
    // The second client never logged in, so the same request gets 403, which shows the session is
    // kept per client.
    const HttpError e = failureOf(stranger, op(server, QStringLiteral("op=INF")));
    EXPECT_EQ(e.status(), 403);
    EXPECT_EQ(e.url(), op(server, QStringLiteral("op=INF")));
    EXPECT_TRUE(e.Message().contains(QStringLiteral("403"))) << e.what();
}

TEST(HttpClient, ErrorStatusesRaiseAndTheirBodiesNeverReachTheSink)
{
    const struct {
        Failure failure;
        int status;
    } cases[] = {{Failure::NotFound, 404}, {Failure::Redirect, 302}};
    for (const auto &c : cases) {
        DownloadServerFixture server;
        server.setFailure(QStringLiteral("HELLO"), c.failure);
        HttpClient client;
        QByteArray sinkSaw;
        const QUrl url = op(server, QStringLiteral("op=HELLO"));
        const HttpError e = failureOf(client, url, &sinkSaw);
        EXPECT_EQ(e.status(), c.status);
        EXPECT_TRUE(e.Message().contains(url.toDisplayString())) << e.what();
        EXPECT_TRUE(sinkSaw.isEmpty());
        // A single request reaching the server shows that the 302 answer was reported rather than
        // followed.
        EXPECT_EQ(server.requestTargets().size(), 1) << "a redirect was followed";
    }
}

TEST(HttpClient, EmptyBodyIsAnEmptySuccess)
{
    DownloadServerFixture server;
    server.setFailure(QStringLiteral("HELLO"), Failure::EmptyBody);
    HttpClient client;
    EXPECT_EQ(client.get(op(server, QStringLiteral("op=HELLO"))), QByteArray());
}

TEST(HttpClient, SilentServerEndsTheRequestAfterTheTimeout)
{
    DownloadServerFixture server;
    server.setFailure(QStringLiteral("HELLO"), Failure::Stall);
    // The argument is the time-out in milliseconds; the stalled server never answers within 300.
    HttpClient client(300);
    const HttpError e = failureOf(client, op(server, QStringLiteral("op=HELLO")));
    // Status 0 means no HTTP status was received at all.
    EXPECT_EQ(e.status(), 0);
    EXPECT_TRUE(e.Message().contains(QStringLiteral("svarade inte"))) << e.what();

    // The same client goes on working after a time-out.
    server.setFailure(QStringLiteral("HELLO"), Failure::None);
    EXPECT_FALSE(client.get(op(server, QStringLiteral("op=HELLO"))).isEmpty());
}

TEST(HttpClient, SlowBodyThatKeepsFlowingIsNotCut)
{
    DownloadServerFixture server;
    const QByteArray content(200000, 'z');
    server.setFile(QStringLiteral("slow.bin"), content);
    server.setFileFailure(QStringLiteral("slow.bin"), Failure::Trickle);
    server.setTrickleIntervalMs(150);  // ten pieces: about 1.5 s in all, gaps well under 600 ms
    // The whole body takes about 1.5 s, more than the 600 ms limit, so the limit has to be on
    // silence between pieces, not on the whole request.
    HttpClient client(600);
    login(client, server);

    int chunks = 0;
    QByteArray received;
    // The streaming form returns the number of bytes delivered to the sink.
    const qint64 n = client.get(op(server, QStringLiteral("op=GET&fil=slow.bin")),
                                [&](const QByteArray &chunk) {
                                    ++chunks;
                                    received += chunk;
                                });
    EXPECT_EQ(n, content.size());
    EXPECT_EQ(received, content);
    EXPECT_GT(chunks, 1) << "the body was held back instead of streamed";
}

TEST(HttpClient, RefusedConnectionRaises)
{
    // The port comes from a listener that is closed again, so a connection to it is expected to be
    // refused.
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    HttpClient client(5000);
    const HttpError e =
        failureOf(client, QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
    EXPECT_EQ(e.status(), 0);
    EXPECT_FALSE(e.Message().isEmpty());
}

TEST(HttpClient, SinkErrorAbortsAndPassesOn)
{
    DownloadServerFixture server;
    // A 4 MiB body makes sure the sink is called while the transfer is still running.
    server.setFile(QStringLiteral("big.bin"), QByteArray(4 << 20, 'b'));
    HttpClient client;
    login(client, server);
    EXPECT_THROW(client.get(op(server, QStringLiteral("op=GET&fil=big.bin")),
                            [](const QByteArray &) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    // Getting an answer instead of an error shows the client, and its session, still work after
    // the aborted download; no file list was set, so INF returns empty.
    EXPECT_EQ(client.get(op(server, QStringLiteral("op=INF"))), QByteArray());
}
