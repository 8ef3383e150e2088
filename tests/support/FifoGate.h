#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace vimo {

// Lets a program held at a gate (a fifo it reads) go on. False if nobody waits there any more:
// the open does not block for a reader that has gone.
inline bool OpenFifoGate(const QString &AGate)
{
    const int gate = ::open(QFile::encodeName(AGate).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (gate < 0)
        return false;
    const bool written = ::write(gate, "go", 2) == 2;
    ::close(gate);
    return written;
}

}  // namespace vimo
