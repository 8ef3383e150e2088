#include "platform/ui/BusyWait.h"

#include "platform/ui/BusySpan.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>
#include <QTimerEvent>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

namespace vimo {

namespace {

const char *const kRunsDuringWaits = "vimoRunsDuringWaits";
thread_local bool tlsInWaitWork = false;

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

    void enter() { ++FDepth; }

    void leave()
    {
        if (--FDepth == 0)
            release();
    }

    void defer(std::function<void()> work) { FWork.push_back(std::move(work)); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        return FDepth > 0 && event->type() == QEvent::Timer && holdTimer(receiver);
    }

private:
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

    // Posted, not delivered here: the caller of the wait gets its answer first.
    void release()
    {
        for (const QPointer<QTimer> &timer : std::exchange(FTimers, {}))
            if (timer && timer->isActive())
                QCoreApplication::postEvent(timer, new QTimerEvent(timer->timerId()));
        for (std::function<void()> &work : std::exchange(FWork, {}))
            QMetaObject::invokeMethod(
                this, [work = std::move(work)] { BusyWait::whenNotWaiting(work); }, Qt::QueuedConnection);
    }

    int FDepth = 0;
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
    const auto leave = qScopeGuard([holder] {
        if (holder)
            holder->leave();
    });
    // Ends before the holder lets go: what the span ignores at its end finds the application's
    // own events still held.
    const BusySpan span;
    while (!done())
        // Input from the window system is taken too: the span ignores it, and a close asked
        // for meanwhile is answered at once.
        loop.processEvents(QEventLoop::WaitForMoreEvents);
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

void BusyWait::finishWork()
{
    waitWorker().waitForDone();
}

bool BusyWait::isWaitWork()
{
    return tlsInWaitWork;
}

void BusyWait::keepRunningDuringWaits(QObject *timer)
{
    timer->setProperty(kRunsDuringWaits, true);
}

}  // namespace vimo
