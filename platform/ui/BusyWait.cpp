#include "platform/ui/BusyWait.h"

#include "platform/ui/ScreenCursor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

namespace vimo {

namespace {

const char *const kRunsDuringWaits = "vimoRunsDuringWaits";
thread_local bool tlsInWaitWork = false;
int gHeldInputDeliveries = 0;  // main thread only

bool onGuiThread()
{
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool isOwnPostedEvent(QEvent::Type type)
{
    return type >= QEvent::User && type <= QEvent::MaxUser;
}

// Holds back, on the main thread, what must not run while it waits, and lets it go afterwards.
class Holder : public QObject {
public:
    static Holder &instance()
    {
        static QPointer<Holder> holder;
        if (!holder) {
            holder = new Holder;
            holder->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(holder);
        }
        return *holder;
    }

    int depth() const { return FDepth; }

    void enter()
    {
        if (FDepth++ > 0)
            return;
        FSavedCursor = screenCursor();
        setScreenCursor(Qt::WaitCursor);
    }

    void leave()
    {
        if (--FDepth > 0)
            return;
        setScreenCursor(FSavedCursor);
        release();
    }

    void defer(std::function<void()> work) { FWork.push_back(std::move(work)); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (FDepth == 0)
            return false;
        const QEvent::Type type = event->type();
        if (const bool input = isUserInput(type); input || isOwnPostedEvent(type)) {
            FEvents.push_back({receiver, std::unique_ptr<QEvent>(event->clone()), input});
            return true;
        }
        // A key that would trigger a shortcut now must wait like any other key: taken as the
        // focus widget's own, it arrives here as the key press that is held; delivered after the
        // wait, that press is tried as a shortcut again.
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (type == QEvent::Close && event->spontaneous() && receiver->isWindowType())
            return refuseClose(event);
        return type == QEvent::Timer && holdTimer(receiver);
    }

private:
    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
        bool isInput = false;
    };

    // A held timer stays active; it fires once right after the wait (and then on its own again).
    bool holdTimer(QObject *receiver)
    {
        auto *timer = qobject_cast<QTimer *>(receiver);
        if (!timer || timer->property(kRunsDuringWaits).toBool())
            return false;
        if (std::find(FTimers.begin(), FTimers.end(), timer) == FTimers.end())
            FTimers.emplace_back(timer);
        return true;
    }

    // Closing a window by its title bar is refused while the window is busy, as a busy window
    // refuses it: closing the main window would take away the very connection the wait is for,
    // and a close carried out later would come in the middle of whatever the command goes on to
    // do (its report above all).
    static bool refuseClose(QEvent *event)
    {
        event->ignore();
        return true;
    }

    // Held input is handed over in a scope that tells it was made while the window was busy.
    static void deliverHeldInput(const std::shared_ptr<HeldEvent> &AHeld)
    {
        if (!AHeld->receiver)
            return;
        ++gHeldInputDeliveries;
        const auto done = qScopeGuard([] { --gHeldInputDeliveries; });
        QCoreApplication::sendEvent(AHeld->receiver, AHeld->event.get());
    }

    // Posted, not delivered here: the caller of the wait gets its answer first.
    void release()
    {
        for (HeldEvent &held : std::exchange(FEvents, {})) {
            if (!held.receiver)
                continue;
            if (held.isInput)
                QMetaObject::invokeMethod(
                    this, [held = std::make_shared<HeldEvent>(std::move(held))] { deliverHeldInput(held); },
                    Qt::QueuedConnection);
            else
                QCoreApplication::postEvent(held.receiver, held.event.release());
        }
        for (const QPointer<QTimer> &timer : std::exchange(FTimers, {}))
            if (timer && timer->isActive())
                QCoreApplication::postEvent(timer, new QTimerEvent(timer->timerId()));
        for (std::function<void()> &work : std::exchange(FWork, {}))
            QMetaObject::invokeMethod(
                this, [work = std::move(work)] { BusyWait::whenNotWaiting(work); }, Qt::QueuedConnection);
    }

    int FDepth = 0;
    Qt::CursorShape FSavedCursor = Qt::ArrowCursor;
    std::vector<HeldEvent> FEvents;
    std::vector<QPointer<QTimer>> FTimers;
    std::vector<std::function<void()>> FWork;
};

// One worker for the waits of the main thread: their work runs one piece at a time, in order,
// so a wait that begins inside another never runs beside it.
QThreadPool &waitWorker()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

struct WaitState {
    std::atomic<bool> done{false};
    std::exception_ptr error;
};

}  // namespace

void BusyWait::runErased(const std::function<void()> &work)
{
    if (!onGuiThread()) {
        work();
        return;
    }
    auto state = std::make_shared<WaitState>();
    QObject *app = QCoreApplication::instance();
    waitWorker().start([state, &work, app] {
        tlsInWaitWork = true;
        try {
            work();
        } catch (...) {
            state->error = std::current_exception();
        }
        tlsInWaitWork = false;
        state->done = true;
        QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);  // wakes the waiting loop
    });
    until([&state] { return state->done.load(); });
    if (state->error)
        std::rethrow_exception(state->error);
}

void BusyWait::until(const std::function<bool()> &done)
{
    if (done())
        return;
    QEventLoop loop;
    Holder *holder = onGuiThread() ? &Holder::instance() : nullptr;
    if (holder)
        holder->enter();
    try {
        while (!done())
            // Input from the window system is taken too, so that it reaches the holder above
            // and is known afterwards as input made while the window was busy.
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    } catch (...) {
        if (holder)
            holder->leave();
        throw;
    }
    if (holder)
        holder->leave();
}

bool BusyWait::isWaiting()
{
    return onGuiThread() && Holder::instance().depth() > 0;
}

void BusyWait::whenNotWaiting(std::function<void()> work)
{
    if (isWaiting())
        Holder::instance().defer(std::move(work));
    else
        work();
}

bool BusyWait::isWaitWork()
{
    return tlsInWaitWork;
}

bool BusyWait::isDeliveringHeldInput()
{
    return onGuiThread() && gHeldInputDeliveries > 0;
}

void BusyWait::keepRunningDuringWaits(QObject *timer)
{
    timer->setProperty(kRunsDuringWaits, true);
}

}  // namespace vimo
