#include "platform/stomp/StompFrameParser.h"

#include "platform/stomp/StompError.h"

namespace vimo::stomp {

namespace {

// A line without its end-of-line; STOMP allows an optional carriage return before the LF.
QByteArray chopCr(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

}  // namespace

StompFrameParser::StompFrameParser(qsizetype maxFrameSize) : m_maxFrameSize(maxFrameSize) {}

void StompFrameParser::feed(const QByteArray &data)
{
    m_buffer += data;
}

bool StompFrameParser::hasPartialFrame() const
{
    return m_head.has_value() || m_pos < m_buffer.size();
}

void StompFrameParser::clear()
{
    m_buffer.clear();
    m_pos = 0;
    m_scanned = 0;
    m_head.reset();
    m_bodyStart = 0;
}

std::optional<StompFrame> StompFrameParser::next()
{
    if (!m_head) {
        skipHeartBeats();
        if (!readHead())
            return std::nullopt;
    }
    return readBody();
}

void StompFrameParser::skipHeartBeats()
{
    while (m_pos < m_buffer.size()) {
        const char c = m_buffer.at(m_pos);
        if (c == '\n') {
            ++m_pos;
        } else if (c == '\r' && m_pos + 1 < m_buffer.size() && m_buffer.at(m_pos + 1) == '\n') {
            m_pos += 2;
        } else {
            break;
        }
    }
    if (m_pos == m_buffer.size())
        finishFrame(m_pos);
}

bool StompFrameParser::readHead()
{
    // The head ends at the first empty line; only the bytes not searched before are searched.
    const qsizetype from = m_pos + qMax<qsizetype>(0, m_scanned - 2);
    const qsizetype lflf = m_buffer.indexOf("\n\n", from);
    const qsizetype lfcrlf = m_buffer.indexOf("\n\r\n", from);
    qsizetype end = -1;  // the last byte of the empty line
    if (lflf >= 0)
        end = lflf + 1;
    if (lfcrlf >= 0 && (end < 0 || lfcrlf + 2 < end))
        end = lfcrlf + 2;
    if (end < 0) {
        m_scanned = m_buffer.size() - m_pos;
        checkSize(m_scanned);
        return false;
    }
    checkSize(end + 1 - m_pos);
    const QList<QByteArray> lines = m_buffer.mid(m_pos, end - m_pos).split('\n');
    StompFrame frame(chopCr(lines.first()));
    if (frame.command().isEmpty() || frame.command().contains('\0'))
        throw StompProtocolError(QStringLiteral("The peer sent a frame without a command"));
    const bool unescape = frame.command() != "CONNECTED" && frame.command() != "CONNECT";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = chopCr(lines.at(i));
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            throw StompProtocolError(QStringLiteral("The peer sent a malformed header line"));
        QByteArray name = line.left(colon);
        QByteArray value = line.mid(colon + 1);
        if (unescape) {
            name = unescapeHeaderValue(name);
            value = unescapeHeaderValue(value);
        }
        frame.addHeader(name, value);
    }
    m_head = std::move(frame);
    m_bodyStart = end + 1 - m_pos;
    m_scanned = m_bodyStart;
    return true;
}

std::optional<StompFrame> StompFrameParser::readBody()
{
    const QByteArray lengthText = m_head->header("content-length");
    qsizetype bodyEnd = -1;
    if (!lengthText.isEmpty()) {
        bool ok = false;
        const qlonglong length = lengthText.trimmed().toLongLong(&ok);
        if (!ok || length < 0)
            throw StompProtocolError(QStringLiteral("The peer sent an invalid content-length"));
        checkSize(m_bodyStart + length + 1);
        if (m_buffer.size() - m_pos < m_bodyStart + length + 1)
            return std::nullopt;
        bodyEnd = m_pos + m_bodyStart + length;
        if (m_buffer.at(bodyEnd) != '\0')
            throw StompProtocolError(QStringLiteral("The peer sent a frame without its NUL end"));
    } else {
        bodyEnd = m_buffer.indexOf('\0', m_pos + m_scanned);
        if (bodyEnd < 0) {
            m_scanned = m_buffer.size() - m_pos;
            checkSize(m_scanned);
            return std::nullopt;
        }
        checkSize(bodyEnd + 1 - m_pos);
    }
    StompFrame frame = std::move(*m_head);
    frame.setBody(m_buffer.mid(m_pos + m_bodyStart, bodyEnd - m_pos - m_bodyStart));
    m_head.reset();
    finishFrame(bodyEnd + 1);
    return frame;
}

void StompFrameParser::checkSize(qsizetype frameSize) const
{
    if (frameSize > m_maxFrameSize)
        throw StompProtocolError(
            QStringLiteral("The peer sent a frame larger than %1 bytes").arg(m_maxFrameSize));
}

void StompFrameParser::finishFrame(qsizetype frameEnd)
{
    m_pos = frameEnd;
    m_scanned = 0;
    m_bodyStart = 0;
    // Drop consumed bytes once they outweigh what is left, so a long stream stays cheap.
    if (m_pos > 0 && m_pos * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

}  // namespace vimo::stomp
