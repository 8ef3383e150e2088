/*
 * Runs one STOMP client session over a transport from the adapter registry, doing all work as
 * blocking calls under a single mutex. Every wait goes through pumpOnce, which reads a chunk,
 * feeds the parser and hands each complete frame to dispatch. MESSAGE frames queue per
 * subscription in m_pending, RECEIPT ids go into m_receipts, CONNECTED is parked for
 * connectLocked, and ERROR raises. Any StompError while reading or writing goes through
 * failLocked, which drops the transport and rethrows, so after a failure start() must be called
 * again. Whichever thread is pumping also queues messages meant for other subscriptions, for their
 * own receivers to take.
 */
#include "platform/stomp/StompConnection.h"

#include "platform/stomp/StompAdapter.h"
#include "platform/stomp/StompError.h"

#include <QUuid>

#include <algorithm>

namespace vimo::stomp {

namespace {

// The most bytes asked of the transport in one read. Frames longer than this are built up by the
// parser over several reads.
constexpr qsizetype ReadChunk = 64 * 1024;
// How long one thread holds the connection while waiting, so others get their turn.
constexpr int WaitSliceMs = 50;
// A DISCONNECT receipt is a courtesy; closing never waits longer than this for it.
constexpr int DisconnectReceiptMs = 2000;

// Reads a heart-beat header "cx,cy": "10000,0" gives {10000, 0}. Anything without exactly one
// comma gives {0, 0}, and a part that is not a number counts as 0.
QPair<int, int> parseHeartBeat(const QByteArray &value)
{
    const QList<QByteArray> parts = value.split(',');
    if (parts.size() != 2)
        return {0, 0};
    return {parts.at(0).trimmed().toInt(), parts.at(1).trimmed().toInt()};
}

// The interval one side sends at, agreed as STOMP says: the larger of the two wishes, none
// when either side does not take part.
int agreedInterval(int sender, int receiver)
{
    // Example: if we offer to send every 4000 ms and the broker wants one every 10000 ms, we send
    // every 10000 ms. A 0 on either side gives 0.
    return sender > 0 && receiver > 0 ? std::max(sender, receiver) : 0;
}

// A header's name as an error shows it: escaped, so that a line break or NUL in it can be seen
// and cannot cut the message short.
QString shownHeaderName(const QByteArray &name)
{
    return QString::fromUtf8(escapeHeaderValue(name).replace('\0', "\\0"));
}

}  // namespace

std::shared_ptr<StompConnection> StompConnection::create(const QString &url, const QString &login,
                                                         const QString &passcode)
{
    // Uses plain new, since make_shared cannot reach the private constructor. Creating through
    // this function puts every instance in a shared_ptr, which enable_shared_from_this needs.
    return std::shared_ptr<StompConnection>(new StompConnection(url, login, passcode));
}

StompConnection::StompConnection(QString url, QString login, QString passcode)
    : m_url(std::move(url)), m_login(std::move(login)), m_passcode(std::move(passcode))
{
}

StompConnection::~StompConnection()
{
    // close() swallows every failure, so the destructor does not throw from it.
    close();
}

void StompConnection::setHeartBeat(int outgoingMs, int incomingMs)
{
    // Negative values are offered as 0, which means no heart-beat in that direction.
    m_offerOut = std::max(0, outgoingMs);
    m_offerIn = std::max(0, incomingMs);
}

QString StompConnection::clientId() const
{
    std::lock_guard lock(m_mutex);
    return m_clientId;
}

void StompConnection::setClientId(const QString &id)
{
    std::lock_guard lock(m_mutex);
    m_clientId = id;
}

bool StompConnection::isConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected && m_transport && m_transport->isOpen();
}

QString StompConnection::uniqueName(const QString &prefix)
{
    // Uniqueness rests on a random UUID, not on a counter.
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void StompConnection::start()
{
    // The deadline is taken first, so the parse, the transport connect and the wait for CONNECTED
    // all share one connect time-out.
    const Deadline deadline = deadlineIn(m_connectTimeoutMs);
    const StompAddress address = StompAddress::parse(m_url);
    // The default adapter is read once, so switching it afterwards does not affect this attempt.
    const std::shared_ptr<const StompAdapter> adapter = StompAdapterRegistry::defaultAdapter();
    if (!adapter->supportsProtocol(address.scheme))
        throw StompConnectError(QStringLiteral("The adapter %1 cannot serve the address %2")
                                    .arg(adapter->name(), m_url));
    Lock lock(m_mutex);
    if (m_connected)
        throw StompError(QStringLiteral("The connection is open already"));
    // A broker ERROR, such as a refused login, passes through unchanged. Every other StompError,
    // including network and protocol errors, is reported as StompConnectError, and either way the
    // half-made connection is dropped.
    try {
        connectLocked(*adapter, address, deadline);
    } catch (const StompBrokerError &) {
        dropConnectionLocked();
        throw;
    } catch (const StompError &e) {
        dropConnectionLocked();
        throw StompConnectError(e.Message());
    }
}

void StompConnection::connectLocked(const StompAdapter &adapter, const StompAddress &address,
                                    Deadline deadline)
{
    const StompFrame connect = connectFrame(address);
    requireWritable(connect);  // before the broker is even reached
    // State from an earlier session is cleared so that no stale frame, message or receipt is taken
    // for this one.
    m_parser.clear();
    m_pending.clear();
    m_receipts.clear();
    m_connectedFrame.reset();
    m_transport = adapter.createTransport();
    m_adapterName = adapter.name();
    m_transport->connect(address.host, address.port, deadline);
    m_transport->write(connect.encode(), deadline);
    // dispatch sets m_connectedFrame when CONNECTED arrives. The time-out is tested only after a
    // read that brought nothing, and an ERROR frame raises out of pumpOnce instead.
    while (!m_connectedFrame) {
        if (!pumpOnce(deadline) && std::chrono::steady_clock::now() >= deadline)
            throw StompConnectError(
                QStringLiteral("The broker did not answer within %1 ms").arg(m_connectTimeoutMs));
    }
    takeConnected(*m_connectedFrame);
}

StompFrame StompConnection::connectFrame(const StompAddress &address) const
{
    StompFrame frame("CONNECT");
    frame.setHeader("accept-version", "1.0,1.1,1.2");
    frame.setHeader("host", address.host.toUtf8());
    if (!m_login.isEmpty())
        frame.setHeader("login", m_login.toUtf8());
    if (!m_passcode.isEmpty())
        frame.setHeader("passcode", m_passcode.toUtf8());
    if (!m_clientId.isEmpty())
        frame.setHeader("client-id", m_clientId.toUtf8());
    // Always sent, as "0,0" when nothing is offered.
    frame.setHeader("heart-beat", QByteArray::number(m_offerOut) + ',' + QByteArray::number(m_offerIn));
    return frame;
}

void StompConnection::takeConnected(const StompFrame &frame)
{
    // A broker that names no version is taken as 1.0.
    m_version = QString::fromUtf8(frame.header("version", "1.0"));
    const auto [serverOut, serverIn] = parseHeartBeat(frame.header("heart-beat", "0,0"));
    // STOMP 1.0 has neither heart-beats nor escapes in header values (there a backslash or a
    // colon is the character itself).
    m_parser.setUnescapeHeaders(!isStomp10());
    // Our send interval pairs our offer with what the broker wants to receive. The incoming
    // interval pairs the broker's send offer with what we expect.
    m_heartBeatOut = isStomp10() ? 0 : agreedInterval(m_offerOut, serverIn);
    m_heartBeatIn = isStomp10() ? 0 : agreedInterval(serverOut, m_offerIn);
    // Starts the clock that heartBeatsArriving measures against.
    m_lastReceived = std::chrono::steady_clock::now();
    m_connected = true;
}

void StompConnection::close()
{
    Lock lock(m_mutex);
    if (!m_transport)
        return;
    if (m_connected) {
        try {
            // Shares the counter with subscription and receipt ids, so this name differs from
            // every other id issued in this session.
            const QByteArray receipt = "disconnect-" + QByteArray::number(++m_nextId);
            StompFrame frame("DISCONNECT");
            frame.setHeader("receipt", receipt);
            // With the default 10000 ms operation time-out this gives 2000 ms.
            const Deadline deadline = deadlineIn(std::min(m_operationTimeoutMs, DisconnectReceiptMs));
            m_transport->write(frame.encode(), deadline);
            // pumpOnce raises through failLocked on a read error or an ERROR frame, and the catch
            // below treats that as the end.
            while (!m_receipts.contains(receipt) && m_transport
                   && std::chrono::steady_clock::now() < deadline)
                pumpOnce(deadline);
        } catch (...) {
            // The connection ends either way; a broker that has gone already changes nothing.
        }
    }
    // Reached whether or not the DISCONNECT went out, so the transport is released in every case.
    dropConnectionLocked();
}

void StompConnection::dropConnectionLocked()
{
    if (m_transport)
        m_transport->close();
    // m_pending is left alone, so messages already queued can still be taken by receive after the
    // connection is gone. connectLocked clears them on the next start.
    m_transport.reset();
    m_connected = false;
    m_parser.clear();
    m_receipts.clear();
    m_heartBeatOut = 0;
    m_heartBeatIn = 0;
}

void StompConnection::failLocked(const std::exception_ptr &error)
{
    // The state is dropped before the error is raised, so a caller catching it sees a closed
    // connection.
    dropConnectionLocked();
    std::rethrow_exception(error);
}

void StompConnection::requireConnected() const
{
    if (!m_connected || !m_transport)
        throw StompNetworkError(QStringLiteral("The connection is closed"));
}

void StompConnection::requireWritable(const StompFrame &frame) const
{
    const std::optional<StompHeader> header = frame.unwritableHeader(m_version);
    if (!header)
        return;
    // The name only: a value may be a password.
    throw StompNetworkError(QStringLiteral("The header \"%1\" of a %2 frame cannot be sent on this connection "
                                           "(a name that is empty or holds a colon, a line break or a NUL)")
                                .arg(shownHeaderName(header->first), QString::fromUtf8(frame.command())));
}

void StompConnection::writeLocked(const StompFrame &frame)
{
    requireConnected();
    // Refused before any byte goes out, so the stream stays whole and the connection usable.
    requireWritable(frame);
    try {
        // The flag given to encode is false only on a 1.0 connection, the same test that sets the
        // parser's unescaping in takeConnected.
        m_transport->write(frame.encode(!isStomp10()), deadlineIn(m_operationTimeoutMs));
    } catch (const StompError &) {
        // After a failed write the stream can no longer be relied on, so the connection is dropped
        // and the error rethrown.
        failLocked(std::current_exception());
    }
}

bool StompConnection::pumpOnce(Deadline deadline)
{
    QByteArray data;
    try {
        // This is the only path that returns false: the transport handed back nothing before the
        // deadline.
        data = m_transport->read(ReadChunk, deadline);
        if (data.isEmpty())
            return false;
        // Any bytes, a bare heart-beat newline included, count as a sign of life for
        // heartBeatsArriving.
        m_lastReceived = std::chrono::steady_clock::now();
        m_parser.feed(data);
        // One read may complete several frames, and all of them are dispatched before returning.
        while (std::optional<StompFrame> frame = m_parser.next())
            dispatch(std::move(*frame));
    } catch (const StompError &) {
        failLocked(std::current_exception());
    }
    return true;
}

void StompConnection::dispatch(StompFrame frame)
{
    const QByteArray &command = frame.command();
    if (command == "MESSAGE") {
        // Queued by the subscription header, so each receive takes only its own subscription's
        // messages.
        m_pending[frame.header("subscription")].push_back(std::move(frame));
    } else if (command == "RECEIPT") {
        m_receipts.insert(frame.header("receipt-id"));
    } else if (command == "CONNECTED") {
        m_connectedFrame = std::move(frame);
    } else if (command == "ERROR") {
        // Thrown inside pumpOnce's try, so it is caught there as a StompError and the connection
        // is dropped before the error reaches the caller.
        throw StompBrokerError(frame);
    }
    // Anything else is a frame a newer broker may send; it is of no use to us.
}

void StompConnection::sendWithReceipt(StompFrame frame)
{
    // Example: with m_nextId at 4, the frame gets the receipt "receipt-5".
    const QByteArray receipt = "receipt-" + QByteArray::number(++m_nextId);
    frame.setHeader("receipt", receipt);
    writeLocked(frame);
    const Deadline deadline = deadlineIn(m_operationTimeoutMs);
    // The lock is held through the whole wait, so no other call runs until the receipt arrives or
    // the time-out drops the connection.
    while (!m_receipts.contains(receipt)) {
        if (!pumpOnce(deadline) && std::chrono::steady_clock::now() >= deadline)
            failLocked(std::make_exception_ptr(StompNetworkError(
                QStringLiteral("The broker did not confirm within %1 ms").arg(m_operationTimeoutMs))));
    }
    // Removed once seen, so the set does not grow with every confirmed frame.
    m_receipts.remove(receipt);
}

void StompConnection::send(StompFrame frame)
{
    Lock lock(m_mutex);
    requireConnected();
    sendWithReceipt(std::move(frame));
}

QByteArray StompConnection::subscribe(const QByteArray &destination, StompAckMode ackMode,
                                      const QString &selector)
{
    Lock lock(m_mutex);
    requireConnected();
    // The returned id is what receive, putBack, unsubscribe, ack and nack take as the subscription
    // id.
    const QByteArray id = "sub-" + QByteArray::number(++m_nextId);
    StompFrame frame("SUBSCRIBE");
    frame.setHeader("id", id);
    frame.setHeader("destination", destination);
    switch (ackMode) {
    case StompAckMode::Auto: frame.setHeader("ack", "auto"); break;
    case StompAckMode::Client: frame.setHeader("ack", "client"); break;
    case StompAckMode::ClientIndividual: frame.setHeader("ack", "client-individual"); break;
    }
    if (!selector.isEmpty())
        frame.setHeader("selector", selector.toUtf8());
    // The receipt makes sure the broker knows the subscription before we wait on it, and that
    // a refused one (a bad selector) shows here rather than on some later call.
    sendWithReceipt(std::move(frame));
    return id;
}

void StompConnection::unsubscribe(const QByteArray &subscriptionId)
{
    Lock lock(m_mutex);
    // Also dropped here first, so the queue is emptied even when requireConnected raises.
    m_pending.remove(subscriptionId);
    requireConnected();
    StompFrame frame("UNSUBSCRIBE");
    frame.setHeader("id", subscriptionId);
    sendWithReceipt(std::move(frame));
    // Messages that were on their way when the broker took the UNSUBSCRIBE are of no use.
    m_pending.remove(subscriptionId);
}

std::optional<StompFrame> StompConnection::receive(const QByteArray &subscriptionId, int timeoutMs)
{
    // With timeoutMs 0 the deadline has already passed, so the queue is checked, one read is tried
    // and the result is decided in the first round.
    const Deadline end = deadlineIn(timeoutMs);
    while (true) {
        // The lock is taken anew each round and released at its end, so another thread can send or
        // receive between slices of at most WaitSliceMs.
        Lock lock(m_mutex);
        auto it = m_pending.find(subscriptionId);
        if (it != m_pending.end() && !it->empty()) {
            StompFrame frame = std::move(it->front());
            it->pop_front();
            return frame;
        }
        // Checked after the queue, so messages that arrived before a drop can still be returned.
        requireConnected();
        const Deadline slice = std::min(end, deadlineIn(WaitSliceMs));
        pumpOnce(slice);
        // One more look, since the last read may have queued the message right at the deadline.
        if (std::chrono::steady_clock::now() >= end) {
            it = m_pending.find(subscriptionId);
            if (it != m_pending.end() && !it->empty()) {
                StompFrame frame = std::move(it->front());
                it->pop_front();
                return frame;
            }
            return std::nullopt;
        }
    }
}

void StompConnection::putBack(const QByteArray &subscriptionId, StompFrame frame)
{
    std::lock_guard lock(m_mutex);
    // Goes to the front, not the back, so the message keeps its place ahead of later arrivals.
    m_pending[subscriptionId].push_front(std::move(frame));
}

StompFrame StompConnection::settleFrame(const QByteArray &command, const QByteArray &ackId,
                                        const QByteArray &subscriptionId) const
{
    StompFrame frame(command);
    // STOMP 1.2 names the message by id, 1.1 by message-id and subscription, and 1.0 by message-id
    // only.
    if (m_version == QLatin1String("1.2")) {
        frame.setHeader("id", ackId);
    } else {
        frame.setHeader("message-id", ackId);
        // A message id alone does not name the message to a 1.1 broker; 1.0 has no such rule.
        if (m_version == QLatin1String("1.1"))
            frame.setHeader("subscription", subscriptionId);
    }
    return frame;
}

void StompConnection::ack(const QByteArray &ackId, const QByteArray &subscriptionId)
{
    Lock lock(m_mutex);
    requireConnected();
    // ACK gets no receipt: it is written and not waited for.
    writeLocked(settleFrame("ACK", ackId, subscriptionId));
}

void StompConnection::nack(const QByteArray &ackId, const QByteArray &subscriptionId)
{
    Lock lock(m_mutex);
    requireConnected();
    if (isStomp10())
        throw StompNotSupportedError(QStringLiteral("STOMP 1.0 has no NACK"));
    writeLocked(settleFrame("NACK", ackId, subscriptionId));
}

void StompConnection::sendHeartBeat()
{
    Lock lock(m_mutex);
    requireConnected();
    try {
        // A heart-beat is a single end-of-line sent outside any frame.
        m_transport->write("\n", deadlineIn(m_operationTimeoutMs));
    } catch (const StompError &) {
        failLocked(std::current_exception());
    }
}

bool StompConnection::waitForHeartBeat(int timeoutMs)
{
    const Deadline end = deadlineIn(timeoutMs);
    while (true) {
        Lock lock(m_mutex);
        requireConnected();
        // pumpOnce returns true for any bytes, so a frame for another subscription also counts.
        // Such frames are queued, not lost.
        if (pumpOnce(std::min(end, deadlineIn(WaitSliceMs))))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
    }
}

bool StompConnection::heartBeatsArriving() const
{
    std::lock_guard lock(m_mutex);
    if (!m_connected)
        return false;
    // No agreed incoming interval (either side offered 0, or STOMP 1.0) means nothing is expected.
    // With 10000 ms agreed, the result stays true until 20000 ms pass without data.
    if (m_heartBeatIn <= 0)
        return true;
    // In the duration's 64-bit count: the broker chooses the interval, and twice a large int wraps.
    return std::chrono::steady_clock::now() - m_lastReceived
           <= 2 * std::chrono::milliseconds(m_heartBeatIn);
}

}  // namespace vimo::stomp
