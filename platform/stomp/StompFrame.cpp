/*
 * Escapes and unescapes header text, looks up and edits a frame's ordered header list, and writes
 * a frame out as STOMP wire bytes. encode() decides once per frame whether to escape, runs each
 * name and value through escapeHeaderValue, and ends each line through endLine. unwritableHeader()
 * checks ahead of encode() which header a given version cannot carry.
 */
#include "platform/stomp/StompFrame.h"

#include "platform/stomp/StompError.h"

namespace vimo::stomp {

QByteArray escapeHeaderValue(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        // For example the value a:b becomes a\cb, so a reader splitting the line at its first
        // colon still finds the whole value.
        case ':': out += "\\c"; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray unescapeHeaderValue(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last byte reads as '\0' here, which falls to the default case and
        // throws.
        const char e = i + 1 < value.size() ? value.at(i + 1) : '\0';
        switch (e) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'c': out += ':'; break;
        default:
            throw StompProtocolError(QStringLiteral("Invalid escape sequence in header value \"%1\"")
                                         .arg(QString::fromUtf8(value)));
        }
        // Skips the escape letter just read, so the three bytes \, \, n give a backslash followed
        // by the letter n, not a line feed.
        ++i;
    }
    return out;
}

bool StompFrame::hasHeader(const QByteArray &name) const
{
    for (const StompHeader &h : m_headers)
        if (h.first == name)
            return true;
    return false;
}

QByteArray StompFrame::header(const QByteArray &name, const QByteArray &fallback) const
{
    for (const StompHeader &h : m_headers)
        if (h.first == name)
            return h.second;
    return fallback;
}

void StompFrame::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (StompHeader &h : m_headers) {
        if (h.first == name) {
            h.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

void StompFrame::addHeader(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({name, value});
}

namespace {

// Ends a line. A reader takes one CR before the LF as part of the line end, so a line that ends
// in CR itself (possible in a command, or in an unescaped header) needs a CR LF of its own.
void endLine(QByteArray &out, const QByteArray &line)
{
    if (line.endsWith('\r'))
        out += '\r';
    out += '\n';
}

}  // namespace

QByteArray StompFrame::encode(bool escapeHeaders) const
{
    const bool escape = escapeHeaders && !isConnectFrame();
    QByteArray out;
    out.reserve(m_command.size() + m_body.size() + 64 * (m_headers.size() + 1));
    out += m_command;
    endLine(out, m_command);
    for (const StompHeader &h : m_headers) {
        // Names go through the same escaping as values, since a colon in a name would otherwise
        // end it early.
        out += escape ? escapeHeaderValue(h.first) : h.first;
        out += ':';
        const QByteArray value = escape ? escapeHeaderValue(h.second) : h.second;
        out += value;
        // endLine sees the value as written: escaped text never ends in CR, so only an unescaped
        // value can need the extra CR.
        endLine(out, value);
    }
    // Checked against the frame's own headers, so a content-length the caller set is kept; a body
    // without a NUL goes out with none.
    if (!hasHeader("content-length") && m_body.contains('\0'))
        out += "content-length:" + QByteArray::number(m_body.size()) + '\n';
    // The empty line that ends the head.
    out += '\n';
    out += m_body;
    out += '\0';
    return out;
}

std::optional<StompHeader> StompFrame::unwritableHeader(const QString &version) const
{
    const bool unescaped = version == QLatin1String("1.0") || isConnectFrame();
    // Traced: for "1.1" only NUL, CR and an empty name are refused; for "1.2", or any other
    // version string, only NUL and an empty name, unless the frame is CONNECT or CONNECTED.
    const bool noCarriageReturn = unescaped || version == QLatin1String("1.1");
    const auto breaksLine = [&](const QByteArray &text) {
        return text.contains('\0') || (unescaped && text.contains('\n'))
               || (noCarriageReturn && text.contains('\r'));
    };
    const auto breaksName = [&](const QByteArray &name) {
        return name.isEmpty() || breaksLine(name) || (unescaped && name.contains(':'));
    };
    for (const StompHeader &h : m_headers) {
        if (breaksName(h.first) || breaksLine(h.second))
            return h;
    }
    return std::nullopt;
}

}  // namespace vimo::stomp
