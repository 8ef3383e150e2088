#include "platform/app/DisplayLoss.h"

#include <QCoreApplication>
#include <QThread>

namespace vimo {

namespace {

QtMessageHandler GPrevious = nullptr;
bool GInstalled = false;
bool GHandling = false;

std::function<void()> &Handler()
{
    static std::function<void()> handler;
    return handler;
}

// Qt's xcb platform says so, both where its event queue finds the connection broken and where
// Xlib does, just before it ends the process.
bool SaysConnectionBroke(const QString &AText)
{
    return AText.startsWith(QLatin1String("The X11 connection broke"));
}

void OnMessage(QtMsgType AType, const QMessageLogContext &AContext, const QString &AText)
{
    GPrevious(AType, AContext, AText);  // Qt hands over its own writer when none was set
    const QCoreApplication *app = QCoreApplication::instance();
    // Only the main thread's end can be held; the handler runs once (Qt may say more while it
    // waits).
    if (!SaysConnectionBroke(AText) || GHandling || !app || QThread::currentThread() != app->thread() ||
        !Handler())
        return;
    GHandling = true;
    const std::function<void()> handler = Handler();
    handler();
}

}  // namespace

void DisplayLoss::install()
{
    if (GInstalled)
        return;
    GInstalled = true;
    GPrevious = qInstallMessageHandler(OnMessage);
}

void DisplayLoss::setHandler(std::function<void()> handler)
{
    Handler() = std::move(handler);
}

}  // namespace vimo
