/*
 * Builds the text of a broker error from the ERROR frame: its message header, else its trimmed
 * body, else a fixed sentence.
 */
#include "platform/stomp/StompError.h"

namespace vimo::stomp {

StompBrokerError::StompBrokerError(const StompFrame &frame)
    : StompError(messageOf(frame)), m_frame(frame)
{
}

QString StompBrokerError::messageOf(const StompFrame &frame)
{
    QString text = QString::fromUtf8(frame.header("message"));
    if (text.isEmpty())
        text = QString::fromUtf8(frame.body()).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("The broker reported an error");
    return text;
}

}  // namespace vimo::stomp
