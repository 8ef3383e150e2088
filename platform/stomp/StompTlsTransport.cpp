/*
 * Layers OpenSSL over the socket that TcpTransport opens. connect first opens the TCP connection,
 * then handshake builds a client context and connection bound to that socket's descriptor and
 * drives SSL_connect to the end. read and write loop on SSL_read and SSL_write; whenever OpenSSL
 * asks to wait until the socket is readable or writable, they wait with the base class's waitFor
 * until the caller's deadline. close frees the OpenSSL objects before the base closes the socket,
 * and a failed connect leaves everything closed. Failures are reported with the text of OpenSSL's
 * queued errors.
 */
#include "platform/stomp/StompTlsTransport.h"

#include "platform/stomp/StompError.h"

#include <QHostAddress>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <csignal>
#include <mutex>

namespace vimo::stomp {

namespace {

// OpenSSL writes to the socket with plain write(), which raises SIGPIPE when the peer has gone;
// the error must come back as a return value instead.
void ignoreSigPipe()
{
    // call_once makes the process-wide handler change happen once, even when several transports
    // are built at the same time on different threads.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

TlsTransport::TlsTransport(TlsOptions options, HostLookup lookup)
    : TcpTransport(std::move(lookup)), m_options(options)
{
    ignoreSigPipe();
}

TlsTransport::~TlsTransport()
{
    // The qualified call runs this class's close, which frees the OpenSSL objects and then closes
    // the socket; the base destructor's later close finds the socket already at -1.
    TlsTransport::close();
}

QString TlsTransport::sslErrorText()
{
    QString text;
    // Each ERR_get_error pops the oldest queued code, so the loop drains the queue: two queued
    // errors give "first; second". An empty queue gives the fixed text below.
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += QString::fromLatin1(buffer);
    }
    return text.isEmpty() ? QStringLiteral("TLS failure") : text;
}

void TlsTransport::connect(const QString &host, quint16 port, Deadline deadline)
{
    // A reconnect frees the previous OpenSSL objects and socket before anything new is made.
    close();
    TcpTransport::connect(host, port, deadline);
    try {
        handshake(host, deadline);
    } catch (...) {
        close();
        throw;
    }
}

void TlsTransport::handshake(const QString &host, Deadline deadline)
{
    // Errors left on this thread's queue by earlier calls would otherwise end up in this
    // handshake's error text.
    ERR_clear_error();
    m_context = SSL_CTX_new(TLS_client_method());
    if (!m_context)
        throw StompConnectError(sslErrorText());
    SSL_CTX_set_min_proto_version(m_context, m_options.minProtocolVersion);
    if (m_options.verifyPeer) {
        SSL_CTX_set_default_verify_paths(m_context);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
    }
    m_ssl = SSL_new(m_context);
    // The socket is non-blocking, so SSL_connect, SSL_read and SSL_write report WANT_READ or
    // WANT_WRITE instead of blocking.
    if (!m_ssl || SSL_set_fd(m_ssl, socket()) != 1)
        throw StompConnectError(sslErrorText());
    // Server name indication is for host names only; an address literal is not sent.
    if (!QHostAddress().setAddress(host)) {
        const QByteArray hostName = host.toUtf8();
        SSL_set_tlsext_host_name(m_ssl, hostName.constData());
    }
    while (true) {
        // Each pass advances the handshake as far as the socket allows. Every wait uses the same
        // deadline, so the whole handshake is bounded by it, not each step.
        const int result = SSL_connect(m_ssl);
        if (result == 1)
            return;
        const int error = SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            throw StompConnectError(QStringLiteral("TLS handshake failed: %1").arg(sslErrorText()));
        if (!waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
            throw StompConnectError(QStringLiteral("TLS handshake timed out"));
    }
}

QByteArray TlsTransport::read(qsizetype maxSize, Deadline deadline)
{
    if (!m_ssl)
        throw StompNetworkError(QStringLiteral("The connection is closed"));
    // Allocated at maxSize and truncated to the number of bytes decrypted.
    QByteArray buffer(maxSize, Qt::Uninitialized);
    while (true) {
        ERR_clear_error();
        // SSL_read takes an int length, so a larger maxSize is capped to INT32_MAX per call.
        const int n = SSL_read(m_ssl, buffer.data(), int(qMin<qsizetype>(maxSize, INT32_MAX)));
        if (n > 0) {
            buffer.truncate(n);
            return buffer;
        }
        const int error = SSL_get_error(m_ssl, n);
        // The peer ended the TLS session with a close notification.
        if (error == SSL_ERROR_ZERO_RETURN)
            throw StompNetworkError(QStringLiteral("The peer closed the connection"));
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            // At the deadline, read returns an empty array without an error, just as
            // TcpTransport::read does.
            if (!waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return {};
            continue;
        }
        // SYSCALL with nothing queued means the socket reached end of file without a close
        // notification; it is reported like an orderly close.
        if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
            throw StompNetworkError(QStringLiteral("The peer closed the connection"));
        throw StompNetworkError(sslErrorText());
    }
}

void TlsTransport::write(const QByteArray &data, Deadline deadline)
{
    if (!m_ssl)
        throw StompNetworkError(QStringLiteral("The connection is closed"));
    qsizetype done = 0;
    while (done < data.size()) {
        ERR_clear_error();
        // After a WANT result, done is unchanged, so the retry passes the same pointer and length,
        // which OpenSSL expects when a write is repeated.
        const int n = SSL_write(m_ssl, data.constData() + done,
                                int(qMin<qsizetype>(data.size() - done, INT32_MAX)));
        if (n > 0) {
            done += n;
            continue;
        }
        const int error = SSL_get_error(m_ssl, n);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            throw StompNetworkError(error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0
                                        ? QStringLiteral("The peer closed the connection")
                                        : sslErrorText());
        if (!waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
            throw StompNetworkError(QStringLiteral("Timed out while sending"));
    }
}

void TlsTransport::close()
{
    if (m_ssl) {
        // The connection is freed before the context it was made from, and both are freed before
        // the base class closes the descriptor they use.
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_context) {
        SSL_CTX_free(m_context);
        m_context = nullptr;
    }
    TcpTransport::close();
}

}  // namespace vimo::stomp
