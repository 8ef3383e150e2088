#pragma once

#include "platform/stomp/StompFrame.h"

#include <optional>

namespace vimo::stomp {

// Splits a byte stream into frames as the bytes arrive. End-of-line bytes between frames are
// heart-beats and are skipped. A frame larger than the limit raises StompProtocolError as soon as
// that is known, so a peer cannot make us buffer without bound.
class StompFrameParser {
public:
    static constexpr qsizetype DefaultMaxFrameSize = 16 * 1024 * 1024;

    explicit StompFrameParser(qsizetype maxFrameSize = DefaultMaxFrameSize);

    void setMaxFrameSize(qsizetype size) { m_maxFrameSize = size; }
    // Whether header values are unescaped (STOMP 1.1 and later, the default); CONNECT and
    // CONNECTED never are.
    void setUnescapeHeaders(bool unescape) { m_unescapeHeaders = unescape; }
    qsizetype maxFrameSize() const { return m_maxFrameSize; }

    void feed(const QByteArray &data);
    // The next complete frame, or nothing while one is still incomplete. Raises
    // StompProtocolError on a frame that cannot be read.
    std::optional<StompFrame> next();
    // Bytes of an unfinished frame are buffered (a close now would cut a frame).
    bool hasPartialFrame() const;
    void clear();

private:
    void skipHeartBeats();
    bool readHead();
    // Offset of the last byte of the first empty line at or after from, or -1.
    qsizetype findHeadEnd(qsizetype from) const;
    // The body length the head announces, -1 when the body ends at the first NUL.
    qsizetype announcedBodyLength(const StompFrame &head) const;
    std::optional<StompFrame> readBody();
    void checkSize(qsizetype frameSize) const;
    [[noreturn]] void refuseSize() const;
    void finishFrame(qsizetype frameEnd);

    QByteArray m_buffer;
    qsizetype m_pos = 0;                 // start of the current frame in m_buffer
    qsizetype m_scanned = 0;             // bytes after m_pos already searched for a delimiter
    std::optional<StompFrame> m_head;    // command and headers read, body still coming
    qsizetype m_bodyStart = 0;           // offset of the body from m_pos
    qsizetype m_bodyLength = -1;         // from content-length; -1: up to the first NUL
    qsizetype m_maxFrameSize;
    bool m_unescapeHeaders = true;
};

}  // namespace vimo::stomp
