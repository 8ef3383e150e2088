#include "platform/app/EndSignals.h"

#include "platform/app/QuickExit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo {

namespace {

// [0] is written by the handler, [1] read by the event loop.
int GPair[2] = {-1, -1};

std::function<void()> &EndHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The terminal each standard stream was at the start (its device), 0 for none. After a hang-up
// the terminal no longer answers isatty(), so it is recognised by what was seen before.
dev_t GTerminalOf[3] = {0, 0, 0};

void OnSignal(int ASignal)
{
    const int saved = errno;
    const char number = char(ASignal);
    // Non-blocking: a flood of signals must not stop the thread it strikes; one byte of each
    // kind already queued is enough.
    (void)::send(GPair[0], &number, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = saved;
}

// Lets a write to a pipe whose reader has gone fail (EPIPE) instead of ending the process, as a
// program in the closed terminal that read the tool's output goes with it.
void NoEnd(int) {}

void RecordTerminals()
{
    for (int fd = 0; fd < 3; ++fd) {
        struct stat status {};
        if (::isatty(fd) && ::fstat(fd, &status) == 0)
            GTerminalOf[fd] = status.st_rdev;
    }
}

// What the program writes to a terminal that has gone would fail (EIO) for ever after.
void DropLostTerminal()
{
    for (int fd = 0; fd < 3; ++fd) {
        struct stat status {};
        if (GTerminalOf[fd] == 0 || ::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) ||
            status.st_rdev != GTerminalOf[fd])
            continue;
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0)
            return;
        ::dup2(null, fd);  // dup2 leaves the standard descriptor inheritable, as it was
        ::close(null);
        GTerminalOf[fd] = 0;
    }
}

void TakeSignals()
{
    char numbers[64];
    const ssize_t count = ::recv(GPair[1], numbers, sizeof numbers, MSG_DONTWAIT);
    bool endAsked = false;
    for (ssize_t i = 0; i < count; ++i) {
        if (numbers[i] == SIGHUP)
            DropLostTerminal();
        else
            endAsked = true;
    }
    if (!endAsked)
        return;
    if (!EndHandler())
        endProcessNow(0);
    // A copy: the handler may set another while it runs.
    const std::function<void()> handler = EndHandler();
    handler();
}

}  // namespace

void EndSignals::install()
{
    if (GPair[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, GPair) != 0)
        return;  // the default dispositions stay: the program ends as before
    RecordTerminals();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Calls that the signal interrupts go on, as they would have without a handler.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGHUP, SIGINT, SIGTERM})
        ::sigaction(signal, &action, nullptr);
    action.sa_handler = NoEnd;
    ::sigaction(SIGPIPE, &action, nullptr);
    auto *notifier = new QSocketNotifier(GPair[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { TakeSignals(); });
}

void EndSignals::setEndHandler(std::function<void()> handler)
{
    EndHandler() = std::move(handler);
}

}  // namespace vimo
