#include "platform/tasks/Synchronize.h"

#include "platform/core/Exception.h"
#include "platform/ui/BusyWait.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <exception>

namespace vimo {

void synchronize(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        throw Exception(QStringLiteral("No application object to synchronize with"));
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    QSemaphore finished;
    // No exception may escape into Qt's event loop: it is caught there and carried back.
    std::function<void()> call = [&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        finished.release();
    };
    // Work for the main thread may touch the window or the main connection, so it waits while
    // the main thread waits for a blocking call; unless that call's own work is the one asking.
    const bool forTheWait = BusyWait::isWaitWork();
    QMetaObject::invokeMethod(
        app, [&call, forTheWait] { forTheWait ? call() : BusyWait::whenNotWaiting(call); },
        Qt::QueuedConnection);
    finished.acquire();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace vimo
