/*
 * Plain TCP transport on a non-blocking socket, plus the conversions between millisecond timeouts
 * and steady-clock deadlines. connect resolves the host through the HostLookup on a detached
 * thread that is waited for only until the deadline, then tries each returned address in turn with
 * a non-blocking connect waited on with poll, and keeps the first that succeeds. read and write
 * call recv and send, retry after EINTR, and wait with waitFor for POLLIN or POLLOUT when the
 * socket has nothing to give or no room. m_socket is the only connection state, -1 while closed;
 * TlsTransport builds on it through socket() and waitFor.
 */
#include "platform/stomp/StompTransport.h"

#include "platform/stomp/StompError.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vimo::stomp {

namespace {

QString errnoText(int error)
{
    // strerror's text comes from the C library in the local 8-bit encoding.
    return QString::fromLocal8Bit(strerror(error));
}

// What a lookup thread hands back; shared, since a lookup given up on ends after its caller.
struct LookupResult {
    std::mutex mutex;
    std::condition_variable done;
    // Set under the mutex together with the results; the waiter's predicate reads it.
    bool finished = false;
    AddressList addresses;
    std::exception_ptr error;
};

// The resolver cannot be interrupted and ignores our deadline (getaddrinfo may wait on DNS for
// many seconds), so it runs on a thread of its own and is waited for only until the deadline.
AddressList lookUpBy(const HostLookup &lookup, const QByteArray &host, const QByteArray &port,
                     Deadline deadline)
{
    // Both the thread and this call hold the result, so when the deadline passes first, the thread
    // can still store into it and the last of the two frees it.
    const auto result = std::make_shared<LookupResult>();
    try {
        // Everything is captured by value because the thread can run on after this function has
        // returned.
        std::thread([result, lookup, host, port] {
            AddressList addresses;
            std::exception_ptr error;
            try {
                addresses = lookup(host, port);
            } catch (...) {
                error = std::current_exception();
            }
            // Results and the flag are stored under the lock, so the waiter never sees finished
            // without the addresses or error.
            std::lock_guard lock(result->mutex);
            result->addresses = std::move(addresses);
            result->error = error;
            result->finished = true;
            result->done.notify_all();
        }).detach();
    } catch (const std::system_error &e) {
        // The std::thread constructor raises std::system_error when no thread can be started; it
        // becomes a connect error here.
        throw StompConnectError(QStringLiteral("Cannot look up host %1: %2")
                                    .arg(QString::fromUtf8(host), QString::fromLocal8Bit(e.what())));
    }
    std::unique_lock lock(result->mutex);
    // The predicate covers spurious wakeups and a lookup that finished before the wait began;
    // false means the deadline passed first, and the detached thread is left to end on its own.
    if (!result->done.wait_until(lock, deadline, [&] { return result->finished; }))
        throw StompConnectError(
            QStringLiteral("Looking up host %1 took too long").arg(QString::fromUtf8(host)));
    if (result->error)
        std::rethrow_exception(result->error);
    return result->addresses;
}

}  // namespace

Deadline deadlineIn(int timeoutMs)
{
    // A negative timeout counts as 0: deadlineIn(-5) is now, so a later poll returns at once.
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, timeoutMs));
}

int msUntil(Deadline deadline)
{
    // duration_cast truncates, so 1.9 ms left gives 1. A passed deadline clamps to 0 and a distant
    // one to INT32_MAX, because poll takes an int.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return int(std::clamp<qint64>(left.count(), 0, INT32_MAX));
}

TcpTransport::~TcpTransport()
{
    TcpTransport::close();
}

AddressList systemHostLookup(const QByteArray &host, const QByteArray &port)
{
    addrinfo hints{};
    // AF_UNSPEC asks for IPv4 and IPv6 addresses; SOCK_STREAM keeps only TCP entries.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int rc = getaddrinfo(host.constData(), port.constData(), &hints, &list);
    if (rc != 0)
        throw StompConnectError(QStringLiteral("Host %1 not found: %2")
                                    .arg(QString::fromUtf8(host), QString::fromLocal8Bit(gai_strerror(rc))));
    // The deleter frees the whole chain with freeaddrinfo when the last reference goes; const_cast
    // is needed because freeaddrinfo takes a non-const pointer.
    return AddressList(list, [](const addrinfo *a) { freeaddrinfo(const_cast<addrinfo *>(a)); });
}

void TcpTransport::connect(const QString &host, quint16 port, Deadline deadline)
{
    close();
    const AddressList list = lookUpBy(m_lookup, host.toUtf8(), QByteArray::number(port), deadline);
    // Each failing address overwrites this, so the final message names only the last address's
    // reason; an empty list leaves it empty.
    QString error;
    // Addresses are tried in the resolver's order with one shared deadline, so a slow first
    // address leaves less time for the rest.
    for (const addrinfo *a = list.get(); a; a = a->ai_next) {
        if (tryAddress(a, deadline, error))
            break;
    }
    if (m_socket < 0)
        throw StompConnectError(QStringLiteral("Could not connect to %1:%2: %3")
                                    .arg(host).arg(port).arg(error));
}

bool TcpTransport::tryAddress(const addrinfo *address, Deadline deadline, QString &error)
{
    // A non-blocking socket makes connect return EINPROGRESS instead of blocking; SOCK_CLOEXEC
    // keeps the descriptor from being inherited by exec'd programs.
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0) {
        error = errnoText(errno);
        return false;
    }
    int result = ::connect(fd, address->ai_addr, address->ai_addrlen);
    // A connect that succeeds at once skips the wait.
    if (result != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // A signal must not pass for a finished connect: poll again for the time left.
        do {
            result = ::poll(&p, 1, msUntil(deadline));
        } while (result < 0 && errno == EINTR);
        if (result <= 0) {
            error = result == 0 ? QStringLiteral("connection timed out") : errnoText(errno);
            ::close(fd);
            return false;
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        // Writable only means the connect finished. SO_ERROR holds its outcome (for example
        // ECONNREFUSED), which is put into errno so the failure path below reports it.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        result = soError == 0 ? 0 : -1;
        errno = soError;
    }
    if (result != 0) {
        error = errnoText(errno);
        ::close(fd);
        return false;
    }
    const int one = 1;
    // Disabling Nagle's algorithm sends small frames at once instead of holding them back to be
    // combined.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_socket = fd;
    return true;
}

bool TcpTransport::waitFor(short events, Deadline deadline) const
{
    while (true) {
        // msUntil is recomputed on each pass, so after EINTR only the time left is waited.
        pollfd p{m_socket, events, 0};
        const int result = ::poll(&p, 1, msUntil(deadline));
        // poll also returns a positive count for POLLERR or POLLHUP; the caller's next recv or
        // send then reports the error.
        if (result > 0)
            return true;
        if (result == 0)
            return false;
        if (errno != EINTR)
            throw StompNetworkError(errnoText(errno));
    }
}

QByteArray TcpTransport::read(qsizetype maxSize, Deadline deadline)
{
    if (m_socket < 0)
        throw StompNetworkError(QStringLiteral("The connection is closed"));
    QByteArray buffer(maxSize, Qt::Uninitialized);
    while (true) {
        const ssize_t n = ::recv(m_socket, buffer.data(), size_t(maxSize), 0);
        if (n > 0) {
            buffer.truncate(n);
            return buffer;
        }
        // recv returns 0 only when the peer shut down its side.
        if (n == 0)
            throw StompNetworkError(QStringLiteral("The peer closed the connection"));
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw StompNetworkError(errnoText(errno));
        if (!waitFor(POLLIN, deadline))
            return {};
    }
}

void TcpTransport::write(const QByteArray &data, Deadline deadline)
{
    if (m_socket < 0)
        throw StompNetworkError(QStringLiteral("The connection is closed"));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(m_socket, data.constData() + done, size_t(data.size() - done),
                                 MSG_NOSIGNAL);
        if (n >= 0) {
            // Partial sends move the offset on: with 10000 bytes of which 6000 are sent, the next
            // send starts at byte 6000.
            done += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw StompNetworkError(errnoText(errno));
        if (!waitFor(POLLOUT, deadline))
            throw StompNetworkError(QStringLiteral("Timed out while sending"));
    }
}

void TcpTransport::close()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        // Resetting to -1 makes a second close, such as the destructor's, do nothing.
        m_socket = -1;
    }
}

}  // namespace vimo::stomp
