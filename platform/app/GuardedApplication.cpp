/*
 * Catches any exception that escapes event delivery and hands it to handleCurrentException; also
 * finds the running application by its own type.
 */
#include "platform/app/GuardedApplication.h"

#include "platform/app/ActionGuard.h"

namespace vimo {

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleCurrentException();
        // The event counts as unhandled.
        return false;
    }
}

GuardedApplication *GuardedApplication::instance()
{
    return qobject_cast<GuardedApplication *>(QCoreApplication::instance());
}

}  // namespace vimo
