#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vimo {

// An X display reached over a slow link: a TCP display of the test's own that passes each
// client's connection on to a local X server (its socket in /tmp/.X11-unix), holding every
// chunk back for the given time in each direction, as a link far away does. The server answers
// every request, only late. The server takes the relay for a local client and offers shared
// memory, whose descriptors the relay cannot carry: a program reached through it shares none
// (Qt: QT_XCB_NO_MITSHM=1), as over a real far link.
class SlowDisplay {
public:
    // AServer: the X server's display (":<number>").
    SlowDisplay(const QString &AServer, std::chrono::milliseconds ADelay);
    ~SlowDisplay();
    SlowDisplay(const SlowDisplay &) = delete;
    SlowDisplay &operator=(const SlowDisplay &) = delete;

    bool isListening() const { return FListener >= 0; }
    // The display's name, as DISPLAY gives it.
    QString display() const { return QStringLiteral("127.0.0.1:%1").arg(FNumber); }

private:
    struct Link;
    void accept();

    QString FServerSocket;
    std::chrono::milliseconds FDelay;
    int FListener = -1;
    int FNumber = -1;
    std::atomic<bool> FEnding{false};
    std::mutex FMutex;
    std::vector<std::unique_ptr<Link>> FLinks;
    std::thread FAcceptor;
};

}  // namespace vimo
