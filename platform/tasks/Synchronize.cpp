#include "platform/tasks/Synchronize.h"

#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QMetaObject>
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
    // No exception may escape into Qt's event loop: it is caught there and carried back.
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

}  // namespace vimo
