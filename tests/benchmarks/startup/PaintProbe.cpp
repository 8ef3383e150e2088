// Loaded into a program with LD_PRELOAD by the start-up benchmark: when the first main window
// of the program paints for the first time, writes the monotonic clock in nanoseconds to the
// file descriptor named by VIMO_PAINT_PROBE_FD and ends the process at once. The program under
// measurement stays exactly as built.
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

class FirstPaintFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<QMainWindow *>(watched))
            report();
        return false;
    }

private:
    [[noreturn]] static void report()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%lld\n", ns);
        const char *fd = std::getenv("VIMO_PAINT_PROBE_FD");
        if (fd && length > 0)
            (void)!write(std::atoi(fd), line, size_t(length));
        _exit(0);
    }
};

void installFirstPaintFilter()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaintFilter(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installFirstPaintFilter)
