/*
 * Splits a broker URL into a lower-case scheme, a host and a port, dropping any path or query, and
 * raises StompConnectError through badAddress for anything it cannot read.
 */
#include "platform/stomp/StompAddress.h"

#include "platform/stomp/StompError.h"

namespace vimo::stomp {

namespace {

[[noreturn]] void badAddress(const QString &url)
{
    throw StompConnectError(QStringLiteral("Invalid broker address \"%1\"").arg(url));
}

}  // namespace

StompAddress StompAddress::parse(const QString &url)
{
    const QString text = url.trimmed();
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    // Both a missing "://" (-1) and an empty scheme (0) are refused.
    if (schemeEnd <= 0)
        badAddress(url);
    StompAddress address;
    address.scheme = text.left(schemeEnd).toLower();
    QString rest = text.mid(schemeEnd + 3);
    const qsizetype pathStart = rest.indexOf(QLatin1Char('/'));
    if (pathStart >= 0)
        rest.truncate(pathStart);
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    if (query >= 0)
        rest.truncate(query);
    QString portText;
    // A bracketed IPv6 host: "[::1]:61613" gives host "::1". A port is read only from a colon
    // right after the bracket.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            badAddress(url);
        address.host = rest.mid(1, close - 1);
        if (rest.mid(close + 1).startsWith(QLatin1Char(':')))
            portText = rest.mid(close + 2);
    } else {
        // Uses the last colon, so "host:61613" gives host "host" and port "61613", while "host:"
        // leaves the port text empty.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        address.host = colon >= 0 ? rest.left(colon) : rest;
        if (colon >= 0)
            portText = rest.mid(colon + 1);
    }
    if (address.host.isEmpty())
        badAddress(url);
    if (portText.isEmpty()) {
        address.port = address.isTls() ? 61612 : 61613;
    } else {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            badAddress(url);
        address.port = quint16(port);
    }
    return address;
}

}  // namespace vimo::stomp
