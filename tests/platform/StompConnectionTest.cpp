/*
 * Exercises the STOMP client: address parsing, the adapter registry, connecting over TCP and TLS
 * transports, sending, receiving, acknowledging and message listeners. Most tests talk to
 * FakeStompPeer, which answers chosen commands with fixed bytes and records what the client wrote.
 * framesIn parses that record back into frames the way a peer of a given version reads them.
 * Before each connection, useAdapterFor sets the registry's default adapter from the URL scheme,
 * and connections use that default. The last group runs against an ActiveMQ broker from the
 * fixture and reads the queues back through its helper.
 */
#include "platform/stomp/StompAdapter.h"
#include "platform/stomp/StompConnection.h"
#include "platform/stomp/StompError.h"
#include "platform/stomp/StompFrameParser.h"
#include "platform/stomp/StompMessage.h"
#include "platform/stomp/StompSession.h"
#include "platform/stomp/StompTlsTransport.h"
#include "tests/support/ActiveMqBroker.h"
#include "tests/support/StompTestPeers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace vimo::stomp;

namespace {

// One NUL byte, the end of every STOMP frame. It is built by count because a QByteArray made from
// a literal containing "\0" stops at the NUL.
QByteArray nul()
{
    return QByteArray(1, '\0');
}

// The same limit applies to connecting and to each later operation, so a silent peer fails a test
// after timeoutMs instead of hanging. The default is 2000 ms.
std::shared_ptr<StompConnection> connectionTo(const QString &url, int timeoutMs = 2000)
{
    auto connection = StompConnection::create(url, QStringLiteral("user"), QStringLiteral("pw"));
    connection->setConnectTimeout(timeoutMs);
    connection->setOperationTimeout(timeoutMs);
    return connection;
}

// The frames in the bytes, read as a peer of that STOMP version reads them.
QList<StompFrame> framesIn(const QByteArray &bytes, const QByteArray &version)
{
    StompFrameParser parser;
    // Unescaping is off for 1.0, which defines no header escapes. 1.1 and 1.2 decode backslash
    // sequences such as \c and \n.
    parser.setUnescapeHeaders(version != "1.0");
    parser.feed(bytes);
    QList<StompFrame> frames;
    // next() yields frames until the fed bytes hold no complete one, so a trailing partial frame
    // is not returned.
    while (std::optional<StompFrame> frame = parser.next())
        frames << *frame;
    return frames;
}

// Picks the adapter for the address's scheme, as a connection's owner does before connecting.
void useAdapterFor(const QString &url)
{
    // The prefix test ignores case, so STOMP+SSL also picks TLS. Every other scheme, including
    // unknown ones, gets the TCP adapter.
    StompAdapterRegistry::setDefaultAdapter(url.startsWith(QLatin1String("stomp+ssl"), Qt::CaseInsensitive)
                                                ? TlsStompAdapter::adapterName()
                                                : TcpStompAdapter::adapterName());
}

}  // namespace

// ---- peers that fail while connecting --------------------------------------------------------

TEST(StompConnect, PeerThatNeverAnswersEndsInTheConnectTimeout)
{
    SilentTcpPort silent;
    // Both schemes use the same port and a 300 ms connect limit. Each must fail as
    // StompConnectError and leave the connection unconnected.
    for (const QString &scheme : {QStringLiteral("stomp"), QStringLiteral("stomp+ssl")}) {
        const QString url = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(silent.port());
        useAdapterFor(url);
        auto connection = connectionTo(url, 300);
        EXPECT_THROW(connection->start(), StompConnectError) << scheme.toStdString();
        EXPECT_FALSE(connection->isConnected());
    }
}

TEST(StompConnect, HostLookupThatDoesNotAnswerEndsInTheConnectTimeout)
{
    // A resolver that stays silent until the test lets it go (or, should the client wait for it,
    // long after the deadline). It outlives the test in case a lookup is still running.
    struct Resolver {
        std::mutex mutex;
        std::condition_variable released;
        // Set by the test after its checks. Until then a lookup waits, for at most five seconds.
        bool free = false;
        // Counts lookups that finished waiting. A nonzero value inside the loop means connect sat
        // through the lookup instead of leaving at its deadline.
        int answered = 0;
    };
    const auto resolver = std::make_shared<Resolver>();
    // Blocks until released or five seconds pass, then throws as an unknown host would. It never
    // returns an address.
    const HostLookup silentLookup = [resolver](const QByteArray &host, const QByteArray &) -> AddressList {
        std::unique_lock lock(resolver->mutex);
        resolver->released.wait_for(lock, std::chrono::seconds(5), [&] { return resolver->free; });
        ++resolver->answered;
        throw StompConnectError(QStringLiteral("Host %1 not found").arg(QString::fromUtf8(host)));
    };
    SilentTcpPort silent;
    TcpTransport tcp(silentLookup);
    TlsTransport tls({}, silentLookup);
    for (StompTransport *transport : {static_cast<StompTransport *>(&tcp), static_cast<StompTransport *>(&tls)}) {
        // A host name with a 200 ms deadline. The transport must give up while the lookup is still
        // blocked and stay closed.
        EXPECT_THROW(transport->connect(QStringLiteral("mq.example.com"), silent.port(), deadlineIn(200)),
                     StompConnectError);
        EXPECT_FALSE(transport->isOpen());
        std::lock_guard lock(resolver->mutex);
        EXPECT_EQ(resolver->answered, 0) << "the connect waited for the lookup past its deadline";
    }
    // Releasing after the checks lets a lookup still blocked return at once instead of waiting out
    // its five seconds. The shared_ptr keeps the state alive for it.
    std::lock_guard lock(resolver->mutex);
    resolver->free = true;
    resolver->released.notify_all();
}

TEST(StompConnect, HostNameIsLookedUp)
{
    FakeStompPeer peer;
    // The host is the name "localhost", not an address, so the connection goes through host lookup
    // before reaching the peer.
    const QString url = QStringLiteral("stomp://localhost:%1").arg(peer.port());
    useAdapterFor(url);
    auto connection = connectionTo(url);
    connection->start();
    EXPECT_TRUE(connection->isConnected());
}

TEST(StompConnect, ClosedPortIsAConnectError)
{
    const QString url = QStringLiteral("stomp://127.0.0.1:%1").arg(closedLoopbackPort());
    useAdapterFor(url);
    // A port with no listener must fail as StompConnectError.
    EXPECT_THROW(connectionTo(url)->start(), StompConnectError);
}

TEST(StompConnect, BrokenAnswersToConnectAreConnectErrorsAndErrorFramesTheirOwnKind)
{
    const struct {
        const char *name;
        QByteArray reply;
        bool close;
        bool brokerError;
    } cases[] = {
        {"half a CONNECTED, then gone", "CONNECTED\nversion:1.", true, false},
        {"garbage without frame end", QByteArray(4096, 'g'), false, false},
        {"broken header", "CONNECTED\nversion\n\n" + nul(), false, false},
        {"ERROR frame", "ERROR\nmessage:User name [user] or password is invalid.\n\n" + nul(), true, true},
    };
    // Each row's reply answers CONNECT, with c.close passed along. Only a well-formed ERROR frame
    // raises StompBrokerError, whose Message() is the frame's message header. A cut-off, endless
    // or malformed reply raises StompConnectError, and the 500 ms limit ends the wait for the
    // endless one.
    for (const auto &c : cases) {
        FakeStompPeer peer;
        peer.onFrame("CONNECT", {c.reply, false, c.close});
        useAdapterFor(peer.url());
        auto connection = connectionTo(peer.url(), 500);
        try {
            connection->start();
            ADD_FAILURE() << c.name << ": connected";
        } catch (const StompBrokerError &e) {
            EXPECT_TRUE(c.brokerError) << c.name;
            EXPECT_EQ(e.Message(), QStringLiteral("User name [user] or password is invalid."));
        } catch (const StompConnectError &) {
            EXPECT_FALSE(c.brokerError) << c.name;
        }
        EXPECT_FALSE(connection->isConnected()) << c.name;
    }
}

TEST(StompConnect, CredentialThatWouldAddALineToConnectIsRefusedBeforeAnyByteIsWritten)
{
    // CONNECT is never escaped, whatever version the broker will speak.
    const struct {
        const char *what;
        QString login;
        QString passcode;
        QString clientId;
    } cases[] = {
        {"line feed in the login", QStringLiteral("user\nhost:evil"), QStringLiteral("pw"), {}},
        {"blank line in the passcode", QStringLiteral("user"), QStringLiteral("pw\n\nbody"), {}},
        {"carriage return in the passcode", QStringLiteral("user"), QStringLiteral("pw\r"), {}},
        {"NUL in the login", QString::fromUtf8(QByteArray("us\0er", 5)), QStringLiteral("pw"), {}},
        {"line feed in the client id", QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("id\nlogin:other")},
    };
    // A fresh peer per row. The refused connection is destroyed in the inner scope before a good
    // one connects to the same peer. The record must hold exactly one CONNECT, the good one's, so
    // the refused credentials were never written.
    for (const auto &c : cases) {
        FakeStompPeer peer;
        useAdapterFor(peer.url());
        {
            auto refused = StompConnection::create(peer.url(), c.login, c.passcode);
            refused->setConnectTimeout(2000);
            refused->setClientId(c.clientId);
            EXPECT_THROW(refused->start(), StompConnectError) << c.what;
            EXPECT_FALSE(refused->isConnected()) << c.what;
        }
        auto good = connectionTo(peer.url());
        good->start();
        EXPECT_EQ(peer.receivedCommands().join(' ').toStdString(), "CONNECT") << c.what;
        EXPECT_TRUE(peer.received().startsWith("CONNECT\n")) << c.what;
        // Login and passcode follow the command line as plain header lines, which is why a line
        // end inside either would make a new header.
        EXPECT_TRUE(peer.received().contains("\nlogin:user\npasscode:pw\n")) << c.what;
    }
}

TEST(StompConnect, TlsToAPlainPeerFailsTheHandshake)
{
    FakeStompPeer peer;
    // The upper-case scheme also shows that adapter choice and address parsing ignore case. The
    // plain peer cannot complete a TLS handshake, so start must fail within 1000 ms.
    const QString url = QStringLiteral("STOMP+SSL://127.0.0.1:%1").arg(peer.port());
    useAdapterFor(url);
    EXPECT_THROW(connectionTo(url, 1000)->start(), StompConnectError);
}

TEST(StompConnect, AdapterThatCannotServeTheSchemeIsRefused)
{
    FakeStompPeer peer;
    StompAdapterRegistry::setDefaultAdapter(TlsStompAdapter::adapterName());
    EXPECT_THROW(connectionTo(peer.url())->start(), StompConnectError);
    EXPECT_TRUE(peer.receivedCommands().isEmpty());
}

TEST(StompAdapters, UnknownNameAndSecondRegistrationAreRefused)
{
    EXPECT_THROW(StompAdapterRegistry::setDefaultAdapter(QStringLiteral("NoSuchAdapter")), StompError);
    // The TCP adapter is already registered, so registering another instance must throw. Both
    // built-in adapters stay registered.
    EXPECT_THROW(StompAdapterRegistry::registerAdapter(std::make_shared<TcpStompAdapter>()), StompError);
    EXPECT_TRUE(StompAdapterRegistry::isRegistered(TcpStompAdapter::adapterName()));
    EXPECT_TRUE(StompAdapterRegistry::isRegistered(TlsStompAdapter::adapterName()));
}

TEST(StompAddress, SchemeInAnyCaseHostAndPort)
{
    // The scheme comes back lower case, a missing port becomes 61613, an IPv6 host loses its
    // brackets, and the path and query are ignored.
    const struct {
        QString url;
        QString scheme;
        QString host;
        quint16 port;
    } cases[] = {
        {QStringLiteral("STOMP+SSL://mq.example.com:61617"), QStringLiteral("stomp+ssl"), QStringLiteral("mq.example.com"), 61617},
        {QStringLiteral("stomp://10.0.0.1"), QStringLiteral("stomp"), QStringLiteral("10.0.0.1"), 61613},
        {QStringLiteral("stomp+ssl://[::1]:4000/path?x=1"), QStringLiteral("stomp+ssl"), QStringLiteral("::1"), 4000},
    };
    for (const auto &c : cases) {
        const StompAddress a = StompAddress::parse(c.url);
        EXPECT_EQ(a.scheme, c.scheme);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
    // An address without a scheme, a port above 65535 and an empty host are each refused as
    // StompConnectError.
    for (const QString &bad : {QStringLiteral("mq.example.com:61613"), QStringLiteral("stomp://host:99999"),
                               QStringLiteral("stomp://:61613")})
        EXPECT_THROW(StompAddress::parse(bad), StompConnectError) << bad.toStdString();
}

TEST(StompConnect, HeartBeatIntervalAsLongAsTheBrokerLikesStillCountsAsArriving)
{
    // A broker may ask for any interval up to the largest int; twice that must not wrap.
    FakeStompPeer peer;
    // The peer's CONNECTED gives a send interval of the largest int. The agreed incoming interval
    // must be that value, and heartBeatsArriving must hold right after connecting.
    peer.speak("1.2", "2147483647,0");
    useAdapterFor(peer.url());
    auto connection = connectionTo(peer.url());
    connection->setHeartBeat(0, 1);
    connection->start();
    EXPECT_EQ(connection->heartBeatIncoming(), 2147483647);
    EXPECT_TRUE(connection->heartBeatsArriving());
}

// ---- peers that fail once connected -----------------------------------------------------------

TEST(StompReceive, BrokenFramesFromThePeerFailTheReceiveAndLeaveTheClientUsable)
{
    const struct {
        const char *name;
        QByteArray reply;
        bool close;
    } cases[] = {
        {"dropped mid-frame", "MESSAGE\nsubscription:sub-1\n\nhalf", true},
        {"frame larger than the limit", "MESSAGE\nsubscription:sub-1\n\n" + QByteArray(70000, 'x'), false},
        {"frame without its NUL end", "MESSAGE\nsubscription:sub-1\ncontent-length:2\n\nokMESSAGE", false},
    };
    for (const auto &c : cases) {
        FakeStompPeer peer;
        // The reply follows the client's SUBSCRIBE. In every row no complete valid frame arrives:
        // the peer hangs up, the body passes the size limit, or the NUL is missing after
        // content-length's two bytes. receive must throw StompNetworkError and drop the
        // connection, and close then start must revive the same object.
        peer.onFrame("SUBSCRIBE", {c.reply, true, c.close});
        useAdapterFor(peer.url());
        auto connection = connectionTo(peer.url());
        // 64 KiB is 65536 bytes, below the 70000-byte body of the second row.
        connection->setMaxFrameSize(64 * 1024);
        connection->start();
        const QByteArray id = connection->subscribe("/queue/q", StompAckMode::Auto);
        EXPECT_THROW(connection->receive(id, 2000), StompNetworkError) << c.name;
        EXPECT_FALSE(connection->isConnected()) << c.name;
        connection->close();
        connection->start();  // the same object connects again
        EXPECT_TRUE(connection->isConnected()) << c.name;
    }
}

TEST(StompReceive, NothingArrivingIsNothingAfterTheTimeout)
{
    FakeStompPeer peer;
    useAdapterFor(peer.url());
    auto connection = connectionTo(peer.url());
    connection->start();
    const QByteArray id = connection->subscribe("/queue/q", StompAckMode::Auto);
    // With nothing queued, receive returns an empty result after 100 ms and the connection stays
    // up.
    EXPECT_FALSE(connection->receive(id, 100));
    EXPECT_TRUE(connection->isConnected());
}

TEST(StompSend, MissingReceiptIsANetworkErrorAndErrorFrameABrokerError)
{
    FakeStompPeer peer;
    // Two scripted answers to SEND, taken in turn. send waits for a receipt, so the silent first
    // answer ends in StompNetworkError after the 300 ms operation limit. The second answer is an
    // ERROR frame, which raises StompBrokerError and leaves the connection unconnected.
    peer.onFrame("SEND", {{}, false, false});  // swallowed: no receipt
    peer.onFrame("SEND", {"ERROR\nmessage:not allowed\n\n" + nul(), false, false});
    useAdapterFor(peer.url());
    auto connection = connectionTo(peer.url(), 300);
    connection->start();
    StompFrame frame("SEND");
    frame.setHeader("destination", "/queue/q");
    EXPECT_THROW(connection->send(frame), StompNetworkError);
    // start is called again before the second send.
    connection->start();
    EXPECT_THROW(connection->send(frame), StompBrokerError);
    EXPECT_FALSE(connection->isConnected());
}

TEST(StompSend, HeaderValuesAreEscapedOnTheWire)
{
    FakeStompPeer peer;
    useAdapterFor(peer.url());
    auto connection = connectionTo(peer.url());
    connection->start();
    StompMessage message;
    message.setText(QStringLiteral("hej"));
    message.setReplyTo(StompDestination::fromPath("/temp-queue/ID:a:b"));
    message.setStringProperty(QStringLiteral("Note"), QStringLiteral("two\nlines"));
    StompProducer(connection, StompDestination::make(StompDestinationKind::Queue, QStringLiteral("q")))
        .send(message);
    const QByteArray wire = peer.received();
    // Colons in the reply-to value go out as \c and the property's line feed as \n, the header
    // escapes of STOMP 1.1 and 1.2.
    EXPECT_TRUE(wire.contains("reply-to:/temp-queue/ID\\ca\\cb\n")) << wire.constData();
    EXPECT_TRUE(wire.contains("Note:two\\nlines\n")) << wire.constData();
    EXPECT_FALSE(wire.contains("content-length")) << "a text body goes without its length";
}

TEST(StompSend, HeaderTheVersionCannotCarryIsRefusedBeforeAnyByteAndOthersArriveAsGiven)
{
    // No version escapes a NUL, and a broker may end the frame at the first one it meets; a
    // line that starts with its colon has no name in any version.
    const QList<QByteArray> everyVersion = {"1.0", "1.1", "1.2"};
    // refusedIn lists the versions whose framing cannot carry the header. 1.0 escapes nothing, 1.1
    // escapes line feed, colon and backslash but not carriage return, and 1.2 also escapes
    // carriage return. A NUL or an empty name fails in all three.
    const struct {
        const char *what;
        QByteArray name;
        QByteArray value;
        QList<QByteArray> refusedIn;
    } cases[] = {
        {"a value that brings its own header and ends the head", "Note",
         "line1\ndestination:/queue/evil\n\nBODY", {"1.0"}},
        {"carriage return in a value", "Note", "a\rb", {"1.0", "1.1"}},
        {"value ending in a carriage return", "Note", "end\r", {"1.0", "1.1"}},
        {"NUL in a value", "Note", QByteArray("a\0b", 3), everyVersion},
        {"line feed in a name", "No\nte", "x", {"1.0"}},
        {"carriage return in a name", "No\rte", "x", {"1.0", "1.1"}},
        {"NUL in a name", QByteArray("No\0te", 5), "x", everyVersion},
        {"empty name", "", "v", everyVersion},
        {"colon in a name", "No:te", "x", {"1.0"}},
        {"colons and backslashes in a value", "Path", "C:\\temp\\n:x\\", {}},
        {"plain text", "Note", "plain åäö", {}},
    };
    const StompDestination queue = StompDestination::make(StompDestinationKind::Queue, QStringLiteral("q"));
    // Each version runs the whole table on one connection. A refused row must throw
    // StompNetworkError before writing, keep the connection up, and let a following send through.
    // Each row then leaves exactly one new frame in the peer's record.
    for (const QByteArray version : {"1.0", "1.1", "1.2"}) {
        FakeStompPeer peer;
        peer.speak(version);
        useAdapterFor(peer.url());
        auto connection = connectionTo(peer.url());
        connection->start();
        StompProducer producer(connection, queue);
        for (const auto &c : cases) {
            const std::string where = version.toStdString() + ", " + c.what;
            const bool refused = c.refusedIn.contains(version);
            // Marks where this row's bytes begin in the record, so only frames written for it are
            // parsed.
            const qsizetype before = peer.received().size();
            StompMessage message;
            message.setText(QString::fromUtf8(c.what));
            message.setStringProperty(QString::fromUtf8(c.name), QString::fromUtf8(c.value));
            if (refused) {
                EXPECT_THROW(producer.send(message), StompNetworkError) << where;
                EXPECT_TRUE(connection->isConnected()) << where;
                StompMessage next;
                next.setText(QStringLiteral("next"));
                ASSERT_NO_THROW(producer.send(next)) << where;
            } else {
                ASSERT_NO_THROW(producer.send(message)) << where;
            }
            // Once the receipt is in, the peer has read all that was written.
            const QList<StompFrame> arrived = framesIn(peer.received().mid(before), version);
            // Exactly one frame: the refused message wrote nothing, so only "next" or the accepted
            // message arrived.
            ASSERT_EQ(arrived.size(), 1) << where;
            EXPECT_EQ(arrived[0].header("destination"), "/queue/q") << where;
            EXPECT_EQ(arrived[0].body(), refused ? QByteArray("next") : QByteArray(c.what)) << where;
            if (!refused) {
                // Parsed with that version's unescaping, the accepted header comes back byte for
                // byte. For example, "C:\temp\n:x\" is written escaped in 1.1 and 1.2 and
                // literally in 1.0.
                EXPECT_EQ(arrived[0].header(c.name), c.value) << where;
            }
        }

        // Any frame, not only SEND: here a subscription's selector.
        const QString selector = QStringLiteral("Note = 'a\rb'");
        const qsizetype before = peer.received().size();
        if (version == "1.2") {
            connection->subscribe("/queue/q", StompAckMode::Auto, selector);
            const QList<StompFrame> arrived = framesIn(peer.received().mid(before), version);
            ASSERT_EQ(arrived.size(), 1);
            EXPECT_EQ(arrived[0].header("selector"), selector.toUtf8());
        } else {
            EXPECT_THROW(connection->subscribe("/queue/q", StompAckMode::Auto, selector), StompNetworkError)
                << version.constData();
            EXPECT_TRUE(connection->isConnected());
            EXPECT_EQ(peer.received().size(), before) << version.constData();
        }
    }
}

TEST(StompSend, PropertyNamedLikeAHeaderNeverReachesTheFrame)
{
    StompMessage message;
    // Names the client writes itself are refused as properties.
    for (const char *name : {"destination", "content-length", "receipt", "transaction", "message-id"})
        EXPECT_THROW(message.setStringProperty(QString::fromLatin1(name), QStringLiteral("x")), StompError) << name;
    // The check is case-sensitive: "Destination" is accepted and travels as its own header beside
    // destination.
    message.setStringProperty(QStringLiteral("Destination"), QStringLiteral("x"));
    const StompFrame frame =
        message.toSendFrame(StompDestination::make(StompDestinationKind::Queue, QStringLiteral("q")));
    EXPECT_EQ(frame.header("destination"), "/queue/q");
    EXPECT_EQ(frame.header("Destination"), "x");
    // toSendFrame adds no receipt header of its own.
    EXPECT_FALSE(frame.hasHeader("receipt"));
}

TEST(StompReceive, Stomp11AcknowledgementsNameTheirSubscription)
{
    // STOMP 1.1 identifies the message of an ACK or NACK by its id and subscription together.
    FakeStompPeer peer;
    peer.speak("1.1");
    // Two MESSAGE frames answer the SUBSCRIBE. In Client mode the first is ACKed and the second
    // NACKed, and both frames must name the consumer's subscription along with the message-id the
    // peer sent.
    peer.onFrame("SUBSCRIBE", {"MESSAGE\nsubscription:sub-1\nmessage-id:m-7\ndestination:/queue/q\n\none" + nul()
                                   + "MESSAGE\nsubscription:sub-1\nmessage-id:m-8\ndestination:/queue/q\n\ntwo" + nul(),
                               true, false});
    useAdapterFor(peer.url());
    auto connection = connectionTo(peer.url());
    connection->start();
    StompSession session(connection, StompAckMode::Client);
    auto consumer = session.createConsumer(StompDestination::make(StompDestinationKind::Queue, QStringLiteral("q")));
    const auto first = consumer->receive(2000);
    const auto second = consumer->receive(2000);
    ASSERT_TRUE(first && second);
    first->acknowledge();
    second->negativeAcknowledge();
    consumer->close();  // its receipt comes after the peer has read both

    QList<StompFrame> settled;
    // Every frame the client wrote, as a 1.1 peer parses it. Only ACK and NACK are kept, in the
    // order written.
    for (const StompFrame &frame : framesIn(peer.received(), "1.1"))
        if (frame.command() == "ACK" || frame.command() == "NACK")
            settled << frame;
    ASSERT_EQ(settled.size(), 2);
    EXPECT_EQ(settled[0].header("message-id"), "m-7");
    EXPECT_EQ(settled[1].header("message-id"), "m-8");
    for (const StompFrame &frame : settled)
        EXPECT_EQ(frame.header("subscription"), consumer->subscriptionId()) << frame.command().constData();
}

TEST(StompReceive, Stomp10HeadersTravelAsWrittenBothWays)
{
    // STOMP 1.0 escapes nothing: a backslash or a colon in a value is just that character.
    FakeStompPeer peer;
    peer.speak("1.0");
    // In 1.0 the value C:\temp\new is read literally: \t and \n are not escapes, and the second
    // colon stays in the value.
    peer.onFrame("SUBSCRIBE", {"MESSAGE\nsubscription:sub-1\nmessage-id:m-1\nPath:C:\\temp\\new\n\nx" + nul(),
                               true, false});
    useAdapterFor(peer.url());
    auto connection = connectionTo(peer.url());
    connection->start();
    const QByteArray id = connection->subscribe("/queue/q", StompAckMode::Auto);
    const std::optional<StompFrame> frame = connection->receive(id, 2000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header("Path"), "C:\\temp\\new");

    StompMessage message;
    message.setText(QStringLiteral("hej"));
    message.setReplyTo(StompDestination::fromPath("/temp-queue/ID:a:b"));
    StompProducer(connection, StompDestination::make(StompDestinationKind::Queue, QStringLiteral("q")))
        .send(message);
    // Under 1.0 the colons of reply-to go out unescaped, the opposite of the 1.2 case above.
    EXPECT_TRUE(peer.received().contains("reply-to:/temp-queue/ID:a:b\n")) << peer.received().constData();
}

TEST(StompReceive, PropertiesKeepTheirOrderAndTheFirstOfARepeatedNameWins)
{
    StompFrame frame("MESSAGE");
    for (const auto &[name, value] : {std::pair{"destination", "/queue/q"}, {"B", "1"}, {"A", "2"},
                                      {"B", "3"}, {"priority", "5"}, {"b", "4"}})
        frame.addHeader(name, value);
    const auto message = StompMessage::fromFrame(frame, {});
    EXPECT_EQ(message->propertyNames(), QStringList({"B", "A", "b"}));
    EXPECT_EQ(message->stringProperty(QStringLiteral("B")), QStringLiteral("1"));
    EXPECT_EQ(message->priority(), 5);
}

// ---- a listener that stops -----------------------------------------------------------------

namespace {

// The ids of the messages handed to listeners, in the order they were handed.
class HandedIds {
public:
    // The listener captures this, so the HandedIds must outlive any delivery to it. It records
    // each id under the mutex and wakes waitFor.
    StompConsumer::Listener listener()
    {
        return [this](std::shared_ptr<StompMessage> message) {
            std::lock_guard lock(m_mutex);
            m_ids << message->messageId();
            m_changed.notify_all();
        };
    }
    QStringList ids() const
    {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }
    // Waits up to ten seconds for at least count ids and returns false on timeout. A count of zero
    // or less returns true at once.
    bool waitFor(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_ids.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_ids;
};

QByteArray messageFrame(const QByteArray &subscription, const QByteArray &id, const QByteArray &version)
{
    // 1.2 adds an ack header equal to the id, because a 1.2 ACK names it in its id header rather
    // than by message-id. The body is the id as well.
    const QByteArray ack = version == "1.2" ? "ack:" + id + "\n" : QByteArray();
    return "MESSAGE\nsubscription:" + subscription + "\nmessage-id:" + id + "\ndestination:/queue/q\n" + ack
           + "\n" + id + nul();
}

// The ids the client's ACK frames name.
QStringList acknowledgedIds(const QByteArray &sent, const QByteArray &version)
{
    QStringList ids;
    // Reads ACK frames only. The id comes from "id" for 1.2 and from "message-id" for the older
    // versions.
    for (const StompFrame &frame : framesIn(sent, version))
        if (frame.command() == "ACK")
            ids << QString::fromUtf8(frame.header(version == "1.2" ? "id" : "message-id"));
    return ids;
}

}  // namespace

TEST(StompListener, MessageArrivingWhileTheListenerStopsIsTheNextOneReceived)
{
    const struct {
        const char *what;
        QByteArray version;
        StompAckMode mode;
        bool replaced;  // another listener takes over instead of none
    } cases[] = {
        {"1.2, auto acknowledge", "1.2", StompAckMode::Auto, false},
        {"1.2, client acknowledge", "1.2", StompAckMode::Client, false},
        {"1.0, auto acknowledge", "1.0", StompAckMode::Auto, false},
        {"1.0, client acknowledge", "1.0", StompAckMode::Client, false},
        {"1.2, auto acknowledge, listener replaced", "1.2", StompAckMode::Auto, true},
        {"1.0, client acknowledge, listener replaced", "1.0", StompAckMode::Client, true},
    };
    const QStringList sent = {QStringLiteral("m-1"), QStringLiteral("m-2")};
    for (const auto &c : cases) {
        // The messages go out once the stop is under way; should the listener still take them
        // before the stop takes hold, it is handed them, and the round is tried again.
        bool arrivedWhileStopping = false;
        bool wrong = false;
        // Up to ten rounds, ending early once a round shows the messages arriving while the stop
        // was in progress, or once an expectation fails.
        for (int round = 0; round < 10 && !arrivedWhileStopping && !wrong; ++round) {
            FakeStompPeer peer;
            peer.speak(c.version);
            useAdapterFor(peer.url());
            auto connection = connectionTo(peer.url(), 5000);
            connection->start();
            StompSession session(connection, c.mode);
            auto consumer = session.createConsumer(StompDestination::make(StompDestinationKind::Queue, QStringLiteral("q")));
            HandedIds first;
            HandedIds second;
            consumer->setMessageListener(first.listener());

            std::promise<void> underWay;
            // The thread signals before calling setMessageListener, so the push below races the
            // stop. The retry loop waits for the outcome where the stop wins.
            std::thread stopper([&] {
                underWay.set_value();
                consumer->setMessageListener(c.replaced ? second.listener() : StompConsumer::Listener());
            });
            underWay.get_future().wait();
            // Both frames go in one push, each naming this consumer's subscription.
            ASSERT_TRUE(peer.push(messageFrame(consumer->subscriptionId(), "m-1", c.version)
                                  + messageFrame(consumer->subscriptionId(), "m-2", c.version)));
            stopper.join();
            if (c.replaced) {
                // Whatever the first listener did not get must reach the replacement, so wait for
                // that count before detaching it.
                second.waitFor(sent.size() - first.ids().size());
                consumer->setMessageListener({});
            }
            QStringList handed = first.ids() + second.ids();
            // Messages no listener took must still come through receive, after those already
            // handed out, so the combined list equals m-1,m-2 in order.
            while (handed.size() < sent.size()) {
                const std::shared_ptr<StompMessage> next = consumer->receive(5000);
                if (!next)
                    break;
                handed << next->messageId();
            }
            consumer->close();  // its receipt comes after the peer has read every ACK
            const QStringList acknowledged = acknowledgedIds(peer.received(), c.version);
            // Auto mode ACKs every handed message in order. In Client mode nothing is acknowledged
            // here, so no ACK may appear.
            const QStringList expectedAcks = c.mode == StompAckMode::Auto ? handed : QStringList();
            EXPECT_EQ(handed.join(',').toStdString(), sent.join(',').toStdString())
                << c.what << "; the first listener was handed " << first.ids().join(',').toStdString();
            EXPECT_EQ(acknowledged.join(',').toStdString(), expectedAcks.join(',').toStdString()) << c.what;
            wrong = handed != sent || acknowledged != expectedAcks;
            // A round counts only if the first listener got nothing. Otherwise the messages beat
            // the stop and the round shows nothing about the stop.
            arrivedWhileStopping = first.ids().isEmpty();
        }
        EXPECT_TRUE(wrong || arrivedWhileStopping) << c.what << ": the messages never arrived while the listener stopped";
    }
}

TEST(StompListener, MessageWhoseAcknowledgementCannotBeSentStaysFirst)
{
    // STOMP 1.0 acknowledges cumulatively: were the first message passed over and the second
    // acknowledged, the first would be acknowledged with it though nobody had it. Its id, as
    // the broker wrote it, holds a carriage return that no 1.0 ACK can carry.
    FakeStompPeer peer;
    peer.speak("1.0");
    useAdapterFor(peer.url());
    auto connection = connectionTo(peer.url());
    connection->start();
    StompSession session(connection, StompAckMode::Auto);
    auto consumer = session.createConsumer(StompDestination::make(StompDestinationKind::Queue, QStringLiteral("q")));
    // The first id holds a carriage return, which no 1.0 ACK can carry, and Auto mode would need
    // that ACK to hand it out.
    ASSERT_TRUE(peer.push(messageFrame(consumer->subscriptionId(), "m\r1", "1.0")
                          + messageFrame(consumer->subscriptionId(), "m-2", "1.0")));
    // Both attempts throw. The first message stays at the front, so m-2 is never handed out or
    // ACKed, and the connection stays up.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(consumer->receive(5000), StompNetworkError) << "attempt " << attempt;
    EXPECT_TRUE(connection->isConnected());
    consumer->close();
    // No ACK reached the peer at all, not even one for m-2.
    EXPECT_FALSE(peer.receivedCommands().contains("ACK"));
}

// ---- a real broker -------------------------------------------------------------------------

class StompBrokerTest : public ActiveMqBrokerTest {
protected:
    // Sets the adapter for the URL and then starts. A refused login surfaces from start, as the
    // wrong-password test expects.
    std::shared_ptr<StompConnection> connect(const QString &url, const QString &password = ActiveMqBroker::password())
    {
        useAdapterFor(url);
        auto connection = StompConnection::create(url, ActiveMqBroker::user(), password);
        connection->start();
        return connection;
    }

    // Sends one text message through a new producer from the session.
    static void sendText(const StompSession &session, const StompDestination &queue, const QString &text)
    {
        StompMessage m;
        m.setText(text);
        session.createProducer(queue)->send(m);
    }
};

TEST_F(StompBrokerTest, PlainAndTlsConnectionsSpeakStomp12WithTheExpiredSelfSignedCertificate)
{
    // The TLS URL is tried as given and in upper case. Each must connect, negotiate 1.2, and be
    // unconnected after close.
    for (const QString &url : {broker->stompUrl(), broker->sslUrl(), broker->sslUrl().toUpper()}) {
        auto connection = connect(url);
        EXPECT_TRUE(connection->isConnected()) << url.toStdString();
        EXPECT_EQ(connection->protocolVersion(), QStringLiteral("1.2"));
        connection->close();
        EXPECT_FALSE(connection->isConnected());
    }
}

TEST_F(StompBrokerTest, WrongPasswordIsTheBrokersError)
{
    // A wrong password must come from the broker as StompBrokerError, not as a connect error.
    EXPECT_THROW(connect(broker->stompUrl(), QStringLiteral("wrong")), StompBrokerError);
}

TEST_F(StompBrokerTest, TextStaysTextAndBytesOrNulBodiesBecomeBytes)
{
    auto connection = connect(broker->sslUrl());
    StompSession session(connection, StompAckMode::Auto);
    const StompDestination queue = session.createQueue(QStringLiteral("Stomp.Kinds"));
    auto producer = session.createProducer(queue);
    StompMessage text;
    text.setText(QStringLiteral("{\"Namn\":\"åäö\"}"));
    StompMessage textWithNul;
    // A text containing a NUL is stored by the broker as bytes, with the NUL kept, as the checks
    // below show.
    textWithNul.setText(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    StompMessage bytes(StompMessage::BodyKind::Bytes);
    bytes.setBytes("raw");
    for (StompMessage *m : {&text, &textWithNul, &bytes})
        producer->send(*m);

    const QList<BrokerMessage> held = broker->takeMessages(queue.name);
    // The broker holds the three messages in the order sent, as the indexes below assume.
    ASSERT_EQ(held.size(), 3);
    EXPECT_TRUE(held[0].isText());
    EXPECT_EQ(QString::fromUtf8(held[0].body), text.text());
    EXPECT_EQ(held[1].kind, QStringLiteral("bytes"));
    EXPECT_EQ(held[1].body, QByteArray("a\0b", 3));
    EXPECT_EQ(held[2].kind, QStringLiteral("bytes"));
    EXPECT_EQ(held[2].body, "raw");
}

TEST_F(StompBrokerTest, SelectorPicksTheMessageAndOthersStayQueued)
{
    auto connection = connect(broker->stompUrl());
    StompSession session(connection, StompAckMode::Auto);
    const StompDestination queue = session.createQueue(QStringLiteral("Stomp.Selector"));
    auto producer = session.createProducer(queue);
    for (const QString &id : {QStringLiteral("{A:1}"), QStringLiteral("{B:2}")}) {
        StompMessage m;
        m.setCorrelationId(id);
        m.setText(id);
        producer->send(m);
    }
    // Created after both sends. Only the {B:2} correlation id matches, a second receive within 200
    // ms finds nothing, and {A:1} stays on the queue.
    auto consumer = session.createConsumer(queue, QStringLiteral("JMSCorrelationID = '{B:2}'"));
    const std::shared_ptr<StompMessage> got = consumer->receive(10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text(), QStringLiteral("{B:2}"));
    EXPECT_EQ(got->bodyKind(), StompMessage::BodyKind::Text);
    EXPECT_FALSE(consumer->receive(200));
    consumer->close();
    const QList<BrokerMessage> left = broker->takeMessages(queue.name);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].correlationId, QStringLiteral("{A:1}"));
}

TEST_F(StompBrokerTest, MessagesOfOneSubscriptionWaitWhileAnotherIsRead)
{
    auto connection = connect(broker->stompUrl());
    StompSession session(connection, StompAckMode::Auto);
    const StompDestination first = session.createQueue(QStringLiteral("Stomp.First"));
    const StompDestination second = session.createQueue(QStringLiteral("Stomp.Second"));
    // Both subscriptions exist before the sends. Reading the second queue first must not be held
    // up by the first's waiting message, which is still delivered afterwards.
    auto firstConsumer = session.createConsumer(first);
    auto secondConsumer = session.createConsumer(second);
    for (const StompDestination &d : {first, second})
        sendText(session, d, d.name);
    const auto fromSecond = secondConsumer->receive(10000);
    ASSERT_TRUE(fromSecond);
    EXPECT_EQ(fromSecond->text(), second.name);
    const auto fromFirst = firstConsumer->receive(10000);
    ASSERT_TRUE(fromFirst);
    EXPECT_EQ(fromFirst->text(), first.name);
}

TEST_F(StompBrokerTest, ClientAcknowledgeKeepsOnlyTheUnacknowledgedMessage)
{
    const QString name = QStringLiteral("Stomp.Ack");
    // Both rounds use the same queue name. Unacknowledged, the message is still queued after
    // consumer and connection close; acknowledged, the queue is empty, read with a 500 ms wait.
    for (const bool acknowledge : {false, true}) {
        auto connection = connect(broker->stompUrl());
        StompSession session(connection, StompAckMode::Client);
        const StompDestination queue = session.createQueue(name);
        sendText(session, queue, QStringLiteral("one"));
        auto consumer = session.createConsumer(queue);
        const std::shared_ptr<StompMessage> got = consumer->receive(10000);
        ASSERT_TRUE(got);
        if (acknowledge)
            got->acknowledge();
        consumer->close();
        connection->close();
        EXPECT_EQ(broker->takeMessages(name, 500).size(), acknowledge ? 0 : 1);
    }
}

TEST_F(StompBrokerTest, NegativeAcknowledgeLeavesTheConnectionWorking)
{
    auto connection = connect(broker->stompUrl());
    // ClientIndividual mode, so the NACK covers this one message. The later send and the connected
    // state show the connection is still usable.
    StompSession session(connection, StompAckMode::ClientIndividual);
    const StompDestination queue = session.createQueue(QStringLiteral("Stomp.Nack"));
    sendText(session, queue, QStringLiteral("rejected"));
    auto consumer = session.createConsumer(queue);
    const std::shared_ptr<StompMessage> got = consumer->receive(10000);
    ASSERT_TRUE(got);
    got->negativeAcknowledge();
    consumer->close();
    sendText(session, queue, QStringLiteral("after"));
    EXPECT_TRUE(connection->isConnected());
}

TEST_F(StompBrokerTest, HeartBeatsFlowWhenBothSidesAskForThem)
{
    useAdapterFor(broker->stompUrl());
    auto connection = StompConnection::create(broker->stompUrl(), ActiveMqBroker::user(), ActiveMqBroker::password());
    // Heart-beats are asked for in both directions, so both agreed intervals must be positive.
    // waitForHeartBeat must see a beat from the broker within 5000 ms.
    connection->setHeartBeat(1000, 300);
    connection->start();
    EXPECT_GT(connection->heartBeatIncoming(), 0);
    EXPECT_GT(connection->heartBeatOutgoing(), 0);
    EXPECT_TRUE(connection->waitForHeartBeat(5000));
    connection->sendHeartBeat();
    EXPECT_TRUE(connection->heartBeatsArriving());
}
