#include "platform/stomp/StompFrameParser.h"

#include "platform/stomp/StompError.h"

namespace vimo::stomp {

namespace {

// A line without its end-of-line; STOMP allows one carriage return before the LF, and any
// further one belongs to the line.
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
    m_bodyLength = -1;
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
        m_scanned = 0;
    }
    if (m_pos == m_buffer.size())
        finishFrame(m_pos);
}

bool StompFrameParser::readHead()
{
    // The head ends at the first empty line; only the bytes not searched before are searched.
    const qsizetype end = findHeadEnd(m_pos + qMax<qsizetype>(0, m_scanned - 2));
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
    const bool unescape = m_unescapeHeaders && !frame.isConnectFrame();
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
    m_bodyStart = end + 1 - m_pos;
    m_bodyLength = announcedBodyLength(frame);
    m_head = std::move(frame);
    m_scanned = m_bodyStart;
    return true;
}

qsizetype StompFrameParser::findHeadEnd(qsizetype from) const
{
    // One pass that stops at the first empty line: searching for "\n\n" and "\n\r\n" apart
    // would run through every later frame in the buffer each time.
    const qsizetype size = m_buffer.size();
    for (qsizetype lf = m_buffer.indexOf('\n', from); lf >= 0; lf = m_buffer.indexOf('\n', lf + 1)) {
        if (lf + 1 < size && m_buffer.at(lf + 1) == '\n')
            return lf + 1;
        if (lf + 2 < size && m_buffer.at(lf + 1) == '\r' && m_buffer.at(lf + 2) == '\n')
            return lf + 2;
    }
    return -1;
}

qsizetype StompFrameParser::announcedBodyLength(const StompFrame &head) const
{
    const QByteArray text = head.header("content-length");
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qlonglong length = text.trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        throw StompProtocolError(QStringLiteral("The peer sent an invalid content-length"));
    // Compared before any sum is formed: a length near the largest number would wrap the
    // offsets. The head alone is within the limit, so the difference cannot overflow.
    if (length >= m_maxFrameSize - m_bodyStart)
        refuseSize();
    return qsizetype(length);
}

std::optional<StompFrame> StompFrameParser::readBody()
{
    qsizetype bodyEnd = -1;
    if (m_bodyLength >= 0) {
        if (m_buffer.size() - m_pos - m_bodyStart <= m_bodyLength)
            return std::nullopt;
        bodyEnd = m_pos + m_bodyStart + m_bodyLength;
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
        refuseSize();
}

void StompFrameParser::refuseSize() const
{
    throw StompProtocolError(QStringLiteral("The peer sent a frame larger than %1 bytes").arg(m_maxFrameSize));
}

void StompFrameParser::finishFrame(qsizetype frameEnd)
{
    m_pos = frameEnd;
    m_scanned = 0;
    m_bodyStart = 0;
    m_bodyLength = -1;
    // Drop consumed bytes once they outweigh what is left, so a long stream stays cheap.
    if (m_pos > 0 && m_pos * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

}  // namespace vimo::stomp
