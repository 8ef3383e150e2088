#pragma once

#include "platform/stomp/StompAddress.h"
#include "platform/stomp/StompFrame.h"
#include "platform/stomp/StompFrameParser.h"
#include "platform/stomp/StompTransport.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace vimo::stomp {

class StompAdapter;

enum class StompAckMode { Auto, Client, ClientIndividual };

// One STOMP 1.2 connection (1.0 and 1.1 brokers are understood too). Blocking calls with
// deadlines and no event loop: usable from the main thread or a pool thread. The calls are
// serialised by a lock, so a listener thread may receive while another thread sends.
//
// start() connects the transport (TCP, TLS) and waits for CONNECTED, all within the connect
// time-out. An ERROR frame from the broker raises StompBrokerError; the broker closes the
// connection after one, and so does this side.
class StompConnection : public std::enable_shared_from_this<StompConnection> {
public:
    static constexpr int DefaultConnectTimeoutMs = 10000;
    static constexpr int DefaultOperationTimeoutMs = 10000;

    static std::shared_ptr<StompConnection> create(const QString &url, const QString &login,
                                                   const QString &passcode);
    ~StompConnection();
    StompConnection(const StompConnection &) = delete;
    StompConnection &operator=(const StompConnection &) = delete;

    QString url() const { return m_url; }
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    int connectTimeout() const { return m_connectTimeoutMs; }
    // Bounds every later write and every wait for a receipt.
    void setOperationTimeout(int ms) { m_operationTimeoutMs = ms; }
    int operationTimeout() const { return m_operationTimeoutMs; }
    // What this side offers: send a heart-beat every outgoingMs, expect one every incomingMs.
    void setHeartBeat(int outgoingMs, int incomingMs);
    void setMaxFrameSize(qsizetype bytes) { m_parser.setMaxFrameSize(bytes); }
    QString clientId() const;
    // Sent with CONNECT; a change while connected is kept for the next start().
    void setClientId(const QString &id);

    // Connects with the registry's default adapter. Raises StompConnectError (transport,
    // time-out, broken answer) or StompBrokerError (ERROR frame, e.g. a refused login).
    void start();
    // DISCONNECT with a receipt (waited for briefly), then closes. Never raises.
    void close();
    bool isConnected() const;
    QString adapterName() const { return m_adapterName; }
    QString protocolVersion() const { return m_version; }

    // Negotiated heart-beat intervals in ms, 0 when none flows in that direction.
    int heartBeatOutgoing() const { return m_heartBeatOut; }
    int heartBeatIncoming() const { return m_heartBeatIn; }
    void sendHeartBeat();
    // True as soon as anything (a heart-beat or a frame) arrives within timeoutMs.
    bool waitForHeartBeat(int timeoutMs);
    // Something arrived within twice the incoming interval (true when none is agreed).
    bool heartBeatsArriving() const;

    // SEND with a receipt, waited for: the broker has taken the frame when this returns.
    void send(StompFrame frame);
    QByteArray subscribe(const QByteArray &destination, StompAckMode ackMode,
                         const QString &selector = {});
    void unsubscribe(const QByteArray &subscriptionId);
    // The next MESSAGE of that subscription, or nothing after timeoutMs.
    std::optional<StompFrame> receive(const QByteArray &subscriptionId, int timeoutMs);
    // Gives back a MESSAGE that receive() returned but that was handed to nobody: it goes to
    // the front of its subscription's pending messages, so the next receive() returns it.
    void putBack(const QByteArray &subscriptionId, StompFrame frame);
    // The message is named by its ack id and, for STOMP 1.1, the subscription it came by.
    void ack(const QByteArray &ackId, const QByteArray &subscriptionId);
    // Raises StompNotSupportedError on a STOMP 1.0 connection.
    void nack(const QByteArray &ackId, const QByteArray &subscriptionId);

    // A name unique in this process, for temporary queues and ids.
    QString uniqueName(const QString &prefix);

private:
    StompConnection(QString url, QString login, QString passcode);

    using Lock = std::unique_lock<std::mutex>;
    void connectLocked(const StompAdapter &adapter, const StompAddress &address, Deadline deadline);
    StompFrame connectFrame(const StompAddress &address) const;
    void takeConnected(const StompFrame &frame);
    void requireConnected() const;
    bool isStomp10() const { return m_version == QLatin1String("1.0"); }
    // Raises StompNetworkError, leaving the connection as it is, for a frame that a header would
    // break on the wire (see StompFrame::unwritableHeader).
    void requireWritable(const StompFrame &frame) const;
    void writeLocked(const StompFrame &frame);
    // The ACK or NACK frame for one message, in the form the negotiated version asks for.
    StompFrame settleFrame(const QByteArray &command, const QByteArray &ackId,
                           const QByteArray &subscriptionId) const;
    void sendWithReceipt(StompFrame frame);
    // Reads what arrives until the deadline or the first complete frame; false at the deadline.
    bool pumpOnce(Deadline deadline);
    void dispatch(StompFrame frame);
    void dropConnectionLocked();
    [[noreturn]] void failLocked(const std::exception_ptr &error);

    const QString m_url;
    const QString m_login;
    const QString m_passcode;
    QString m_clientId;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    int m_operationTimeoutMs = DefaultOperationTimeoutMs;
    int m_offerOut = 0;
    int m_offerIn = 0;

    mutable std::mutex m_mutex;
    std::unique_ptr<StompTransport> m_transport;
    StompFrameParser m_parser;
    bool m_connected = false;
    QString m_adapterName;
    QString m_version;
    int m_heartBeatOut = 0;
    int m_heartBeatIn = 0;
    Deadline m_lastReceived{};
    std::optional<StompFrame> m_connectedFrame;
    QHash<QByteArray, std::deque<StompFrame>> m_pending;  // by subscription id
    QSet<QByteArray> m_receipts;
    quint64 m_nextId = 0;
};

}  // namespace vimo::stomp
