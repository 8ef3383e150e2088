#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vimo::stomp {

using StompHeader = QPair<QByteArray, QByteArray>;

// Header values travel escaped: backslash, line feed, carriage return and colon become \\, \n,
// \r and \c. Names of temporary queues hold colons, so this matters in practice.
QByteArray escapeHeaderValue(const QByteArray &value);
// The reverse; an unknown escape or a lone backslash at the end raises StompProtocolError.
QByteArray unescapeHeaderValue(const QByteArray &value);

// One STOMP frame: command, headers in their order, body. Header values are kept unescaped.
class StompFrame {
public:
    StompFrame() = default;
    explicit StompFrame(QByteArray command) : m_command(std::move(command)) {}

    const QByteArray &command() const { return m_command; }
    void setCommand(const QByteArray &command) { m_command = command; }

    const QList<StompHeader> &headers() const { return m_headers; }
    bool hasHeader(const QByteArray &name) const;
    // The first header of that name wins when a frame repeats one.
    QByteArray header(const QByteArray &name, const QByteArray &fallback = {}) const;
    // Replaces the first header of that name, or appends one.
    void setHeader(const QByteArray &name, const QByteArray &value);
    // Appends even when the name is present (what the wire held).
    void addHeader(const QByteArray &name, const QByteArray &value);

    const QByteArray &body() const { return m_body; }
    void setBody(const QByteArray &body) { m_body = body; }

    // The wire form, ending in NUL. CONNECT and CONNECTED are not escaped (STOMP 1.2 keeps
    // them readable by 1.0 peers), nor is any frame when escapeHeaders is false (STOMP 1.0 has
    // no escapes). A body holding a NUL gets a content-length, since the NUL would otherwise end
    // the frame early.
    QByteArray encode(bool escapeHeaders = true) const;
    // The first header that this frame cannot carry on a connection of that STOMP version
    // ("1.0", "1.1", "1.2"), or nothing. In every version a header needs a name (a line that
    // starts with its colon is no header a peer reads), and a NUL, for which no version has an
    // escape, would let a broker end the frame inside its head. Where headers go unescaped
    // (STOMP 1.0, and CONNECT in every version) a line feed or carriage return would add a line,
    // and a colon would end a name early. STOMP 1.1 has escapes for line feed, colon and
    // backslash only, so a carriage return cannot travel there; STOMP 1.2 escapes it too.
    // encode() leaves this to its callers: a frame read from a broker may hold any of these and
    // still be written out. Report the header by its name only, since a value may be a password.
    std::optional<StompHeader> unwritableHeader(const QString &version) const;
    // CONNECT and CONNECTED keep their headers as written, so that 1.0 peers can read them.
    bool isConnectFrame() const { return m_command == "CONNECT" || m_command == "CONNECTED"; }

private:
    QByteArray m_command;
    QList<StompHeader> m_headers;
    QByteArray m_body;
};

}  // namespace vimo::stomp
