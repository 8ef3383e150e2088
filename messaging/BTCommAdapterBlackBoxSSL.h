#pragma once

#include "platform/stomp/StompAdapter.h"

// The tool's own TLS adapter for broker connections: TLS 1.2 or newer, and every server
// certificate is accepted (the maker's broker may present a self-signed one). Registered once
// with the adapter registry when the program starts.
class TBTCommAdapterBlackBoxSSL : public vimo::stomp::StompAdapter {
public:
    static QString ClassName() { return QStringLiteral("TBTCommAdapterBlackBoxSSL"); }

    QString name() const override { return ClassName(); }
    // Exactly "stomp+ssl" (addresses are read with the scheme in lower case).
    bool supportsProtocol(const QString &ProtocolName) const override;
    std::unique_ptr<vimo::stomp::StompTransport> createTransport() const override;

    // Registers the adapter unless it is registered already.
    static void Register();
};
