#pragma once

#include "platform/stomp/StompTransport.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace vimo::stomp {

struct TlsOptions {
    // Brokers often present self-signed certificates; checking is the caller's choice.
    bool verifyPeer = false;
    // TLS 1.2 and newer only: SSL 3.0, TLS 1.0 and 1.1 are broken.
    int minProtocolVersion = 0x0303;  // TLS1_2_VERSION
};

// TLS over TcpTransport with OpenSSL, on the same non-blocking socket and deadlines.
class TlsTransport : public TcpTransport {
public:
    explicit TlsTransport(TlsOptions options = {}, HostLookup lookup = systemHostLookup);
    ~TlsTransport() override;

    void connect(const QString &host, quint16 port, Deadline deadline) override;
    QByteArray read(qsizetype maxSize, Deadline deadline) override;
    void write(const QByteArray &data, Deadline deadline) override;
    void close() override;

private:
    void handshake(const QString &host, Deadline deadline);
    // Waits as OpenSSL asks after a WANT_READ/WANT_WRITE; false for any other result.
    bool waitForSsl(int result, Deadline deadline) const;
    static QString sslErrorText();

    TlsOptions m_options;
    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
};

}  // namespace vimo::stomp
