#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

struct addrinfo;

namespace vimo::stomp {

using Deadline = std::chrono::steady_clock::time_point;

// A point in time timeoutMs from now (negative counts as 0).
Deadline deadlineIn(int timeoutMs);
// Milliseconds left until the deadline, at least 0.
int msUntil(Deadline deadline);

// The addresses of one host and port, freed with the last reference.
using AddressList = std::shared_ptr<const ::addrinfo>;
// Finds the addresses of a host and port (decimal text) for a stream socket. May block as long as
// the resolver takes; raises StompConnectError when the host is unknown.
using HostLookup = std::function<AddressList(const QByteArray &host, const QByteArray &port)>;
// The system's resolver (getaddrinfo), with what /etc/hosts and DNS say.
AddressList systemHostLookup(const QByteArray &host, const QByteArray &port);

// A byte stream to the broker. Every call blocks at most until its deadline and uses no event
// loop, so the same connection works from the main thread and from pool threads.
class StompTransport {
public:
    virtual ~StompTransport() = default;

    // Raises StompConnectError when the peer cannot be reached by the deadline.
    virtual void connect(const QString &host, quint16 port, Deadline deadline) = 0;
    // Up to maxSize bytes; empty when nothing arrived by the deadline. Raises StompNetworkError
    // when the peer closed the connection or reading failed.
    virtual QByteArray read(qsizetype maxSize, Deadline deadline) = 0;
    // All of data, or StompNetworkError (also when the deadline passes first).
    virtual void write(const QByteArray &data, Deadline deadline) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

// Plain TCP over a non-blocking socket waited on with poll(). The host name is looked up with
// lookup, and the connect deadline bounds that lookup as much as the connect itself.
class TcpTransport : public StompTransport {
public:
    explicit TcpTransport(HostLookup lookup = systemHostLookup) : m_lookup(std::move(lookup)) {}
    ~TcpTransport() override;
    TcpTransport(const TcpTransport &) = delete;
    TcpTransport &operator=(const TcpTransport &) = delete;

    void connect(const QString &host, quint16 port, Deadline deadline) override;
    QByteArray read(qsizetype maxSize, Deadline deadline) override;
    void write(const QByteArray &data, Deadline deadline) override;
    void close() override;
    bool isOpen() const override { return m_socket >= 0; }

protected:
    // Waits for POLLIN/POLLOUT; false at the deadline.
    bool waitFor(short events, Deadline deadline) const;
    int socket() const { return m_socket; }

private:
    bool tryAddress(const ::addrinfo *address, Deadline deadline, QString &error);

    HostLookup m_lookup;
    int m_socket = -1;
};

}  // namespace vimo::stomp
