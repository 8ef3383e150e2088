#include "tests/support/ProcessSignals.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vimo {

namespace {

// A line of /proc/PID/status as a number: the signal masks are hexadecimal.
quint64 StatusMask(pid_t APid, const QByteArray &AField)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(AField + ':'))
            return line.mid(AField.size() + 1).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

}  // namespace

bool catchesSignal(pid_t APid, int ASignal)
{
    return StatusMask(APid, "SigCgt") & (quint64(1) << (ASignal - 1));
}

bool signalPending(pid_t APid)
{
    // Sent to the process as a whole (kill) or to one of its threads.
    return (StatusMask(APid, "ShdPnd") | StatusMask(APid, "SigPnd")) != 0;
}

}  // namespace vimo
