#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

namespace vimo {

// Something listening where an X server of a TCP display would, that never answers: the kernel
// completes a client's connection to a listening socket without it being accepted, and the
// client then waits for the server's greeting for ever. The test's own port, not a socket in the
// shared /tmp/.X11-unix.
class SilentDisplay {
public:
    SilentDisplay()
    {
        for (int number = 100; number < 400 && !FListener.isListening(); ++number) {
            if (FListener.listen(QHostAddress::LocalHost, quint16(6000 + number)))
                FNumber = number;
        }
    }

    bool isListening() const { return FListener.isListening(); }
    // The display's name, as DISPLAY gives it.
    QString display() const { return QStringLiteral("127.0.0.1:%1").arg(FNumber); }

private:
    QTcpServer FListener;
    int FNumber = -1;
};

}  // namespace vimo
