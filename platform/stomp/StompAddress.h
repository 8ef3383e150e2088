#pragma once

#include <QString>

namespace vimo::stomp {

// A broker address "scheme://host:port" ("stomp://mq.example.com:61613"). The scheme is kept in
// lower case, since users write "STOMP+SSL://" as often as "stomp+ssl://". An IPv6 host is
// written in brackets. Without a port the broker's usual one for the scheme is taken.
struct StompAddress {
    QString scheme;
    QString host;
    quint16 port = 0;

    // Raises StompConnectError for an address without scheme or host, or with a bad port.
    static StompAddress parse(const QString &url);
    bool isTls() const { return scheme.contains(QLatin1String("+ssl")); }
};

}  // namespace vimo::stomp
