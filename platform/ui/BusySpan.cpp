#include "platform/ui/BusySpan.h"

#include "platform/ui/PressPairing.h"
#include "platform/ui/ScreenCursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vimo {

bool onGuiThread()
{
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

namespace {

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
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool isOwnPostedEvent(QEvent::Type type)
{
    return type >= QEvent::User && type <= QEvent::MaxUser;
}

// One level of the spans, pauses and paints the main thread is in.
struct Frame {
    enum class Kind { Span, Pause, Paint };
    Kind kind = Kind::Span;
    bool busyCursor = false;
    // A pause: the windows that were up when its dialog came. Theirs is the paused command.
    std::vector<QPointer<QWidget>> windowsBefore;
};

std::vector<QPointer<QWidget>> visibleWindows()
{
    std::vector<QPointer<QWidget>> windows;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            windows.emplace_back(top);
    }
    return windows;
}

// The window a command's sender or receiver belongs to: the nearest widget's window.
QWidget *windowOf(const QObject *context)
{
    for (const QObject *object = context; object; object = object->parent()) {
        if (object->isWidgetType())
            return static_cast<const QWidget *>(object)->window();
    }
    return nullptr;
}

// The application-wide filter that keeps the user's input away from windows that are busy.
class Gate : public QObject {
public:
    static Gate &instance()
    {
        static QPointer<Gate> gate;
        if (!gate) {
            gate = new Gate;
            gate->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(gate);
        }
        return *gate;
    }

    bool isActive() const { return !FFrames.empty() && FFrames.back().kind == Frame::Kind::Span; }

    void enterSpan(bool busyCursor) { push({Frame::Kind::Span, busyCursor, {}}); }

    void enterPaint() { push({Frame::Kind::Paint, false, {}}); }

    bool enterPause()
    {
        if (FFrames.empty())
            return false;
        push({Frame::Kind::Pause, false, visibleWindows()});
        return true;
    }

    void leave()
    {
        const bool wasActive = isActive();
        const bool wasBusy = showsBusy();
        const bool lastSpan = wasActive && spanCount() == 1;
        if (wasActive && !(FFrames.size() > 1 && FFrames[FFrames.size() - 2].kind == Frame::Kind::Span))
            ignoreQueuedInput(lastSpan);
        FFrames.pop_back();
        changed(wasActive, wasBusy);
        if (lastSpan)
            spanOver();
        if (FFrames.empty())
            postHeldOwnEvents();
    }

    // No command starts while a span runs, nor inside a paint; while a dialog pauses the span,
    // only the dialog's own commands (and those of windows it brings up) do.
    bool mayStartCommand(const QObject *context) const
    {
        if (FFrames.empty())
            return true;
        const Frame &innermost = FFrames.back();
        if (innermost.kind != Frame::Kind::Pause)
            return false;
        const QWidget *window = windowOf(context);
        return window && std::find(innermost.windowsBefore.begin(), innermost.windowsBefore.end(), window)
                             == innermost.windowsBefore.end();
    }

    void watch(QWidget *window, QAbstractButton *closeButton)
    {
        forgetDestroyed(FWatched);
        for (Watched &watched : FWatched) {
            if (watched.window == window) {
                watched.closeButton = closeButton;
                return;
            }
        }
        FWatched.push_back({window, closeButton});
    }

    void letThrough(QWidget *window)
    {
        forgetDestroyed(FLetThrough);
        FLetThrough.emplace_back(window);
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // The application's own posted events (a reconnect, say) start work of their own: they
        // wait until the command is over, dialogs and all.
        if (!FFrames.empty() && isOwnPostedEvent(type)) {
            FHeldOwnEvents.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
            return true;
        }
        if (FPairing.isHandingOver())
            return false;
        if (type == QEvent::WindowBlocked && receiver->isWindowType())
            FPairing.windowBlocked(receiver);
        if (!isActive())
            return followWhileNotHolding(receiver, event);
        if (isLetThrough(receiver))
            return false;
        if (type == QEvent::Close)
            return filterClose(receiver, event);
        // Taken as the focus widget's own, a key cannot trigger a shortcut; it then arrives as
        // the key press that is ignored below.
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (!isUserInput(type))
            return false;
        if (filterCloseButton(receiver, event))
            return true;
        FPairing.holdRelease(receiver, event);
        return true;
    }

private:
    struct Watched {
        QPointer<QWidget> window;
        QPointer<QAbstractButton> closeButton;
    };

    template <typename List>
    static void forgetDestroyed(List &list)
    {
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto &entry) { return !widgetOf(entry); }),
                   list.end());
    }
    static QWidget *widgetOf(const Watched &watched) { return watched.window; }
    static QWidget *widgetOf(const QPointer<QWidget> &window) { return window; }

    // Whether receiver (a platform window or a widget) is window's or lies in it.
    static bool belongsTo(QObject *receiver, const QWidget *window)
    {
        if (receiver->isWindowType())
            return window->windowHandle() == receiver;
        return receiver->isWidgetType() && static_cast<QWidget *>(receiver)->window() == window;
    }

    bool isLetThrough(QObject *receiver) const
    {
        return std::any_of(FLetThrough.begin(), FLetThrough.end(), [receiver](const QPointer<QWidget> &window) {
            return window && belongsTo(receiver, window);
        });
    }

    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    // Outside a span, and while a dialog pauses one, input goes its way; the gate follows what
    // is pressed, and a key pressed before the span and let go in its dialog still ends there.
    bool followWhileNotHolding(QObject *receiver, QEvent *event)
    {
        if (spanCount() > 0 && event->type() == QEvent::KeyRelease)
            FPairing.holdRelease(receiver, event);
        FPairing.follow(receiver, event);
        return false;
    }

    void postHeldOwnEvents()
    {
        for (HeldEvent &held : std::exchange(FHeldOwnEvents, {})) {
            if (held.receiver)
                QCoreApplication::postEvent(held.receiver, held.event.release());
        }
    }

    int spanCount() const
    {
        return int(std::count_if(FFrames.begin(), FFrames.end(),
                                 [](const Frame &frame) { return frame.kind == Frame::Kind::Span; }));
    }

    void push(Frame frame)
    {
        const bool wasActive = isActive();
        const bool wasBusy = showsBusy();
        const bool firstSpan = frame.kind == Frame::Kind::Span && spanCount() == 0;
        if (wasActive && frame.kind == Frame::Kind::Pause)
            ignoreQueuedInput(false);
        FFrames.push_back(std::move(frame));
        if (firstSpan)
            FPairing.spanBegins();
        changed(wasActive, wasBusy);
    }

    // The busy cursor shows while a span that asked for it holds the windows.
    bool showsBusy() const
    {
        for (auto frame = FFrames.rbegin(); frame != FFrames.rend() && frame->kind != Frame::Kind::Pause; ++frame) {
            if (frame->busyCursor)
                return true;
        }
        return false;
    }

    void changed(bool wasActive, bool wasBusy)
    {
        if (!wasActive && isActive()) {
            FCloseButtonPressed = false;
            FPairing.dialogGone();
        }
        const bool busy = showsBusy();
        if (busy != wasBusy)
            vimo::showBusyCursor(busy);
    }

    // The outermost span is over: what it held back of the user's presses goes out, and a close
    // that came as it ended is asked for again, now the window is no longer busy.
    void spanOver()
    {
        FPairing.spanEnded(this);
        for (const QPointer<QWindow> &window : std::exchange(FClosesAfterSpan, {})) {
            QMetaObject::invokeMethod(
                this,
                [window] {
                    if (window)
                        window->close();
                },
                Qt::QueuedConnection);
        }
    }

    // Still active while it runs: what the window system queued meanwhile reaches the filter
    // and is ignored, instead of being carried out by whatever runs the event loop next.
    void ignoreQueuedInput(bool spanEnding)
    {
        FSpanEnding = spanEnding;
        try {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } catch (...) {
            // A handler's error has gone to the application's handler already.
        }
        FSpanEnding = false;
    }

    // The watched window that receiver (a window or a widget) belongs to, or none.
    const Watched *watchedOf(QObject *receiver) const
    {
        for (const Watched &watched : FWatched) {
            if (watched.window && belongsTo(receiver, watched.window))
                return &watched;
        }
        return nullptr;
    }

    bool isWatchedWindow(QObject *receiver) const
    {
        return receiver->isWindowType() && watchedOf(receiver);
    }

    // A title-bar close reaches the watched window at once, which asks the user; any other
    // window refuses it while it is busy, as its wait would otherwise end in a closed window.
    bool filterClose(QObject *receiver, QEvent *event)
    {
        if (!event->spontaneous() || !receiver->isWindowType())
            return false;
        // The command has shown its result: the close is answered once the span is over.
        if (FSpanEnding) {
            FClosesAfterSpan.emplace_back(static_cast<QWindow *>(receiver));
            event->ignore();
            return true;
        }
        if (isWatchedWindow(receiver))
            return false;
        event->ignore();
        return true;
    }

    // The close button's own input, on the button itself or through its window: a click, its
    // letter or Space while it has the focus asks the window to close. A disabled button asks
    // nothing, as it does when the window is not busy.
    bool filterCloseButton(QObject *receiver, QEvent *event)
    {
        const Watched *watched = watchedOf(receiver);
        if (!watched)
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress && isDialogEscape(*watched, *static_cast<QKeyEvent *>(event))) {
            requestClose(watched->window);
            return true;
        }
        QAbstractButton *button = watched->closeButton;
        if (!button || !button->isEnabled())
            return false;
        if (type == QEvent::KeyPress) {
            if (!isCloseKey(*watched, *static_cast<QKeyEvent *>(event)))
                return false;
            requestClose(watched->window);
            return true;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !isOnCloseButton(*watched, receiver, *mouse))
            return false;
        if (type == QEvent::MouseButtonPress) {
            FCloseButtonPressed = true;
            return true;
        }
        if (!FCloseButtonPressed)
            return false;
        FCloseButtonPressed = false;
        requestClose(watched->window);
        return true;
    }

    // Escape closes a dialog, as it does when the dialog is not busy.
    static bool isDialogEscape(const Watched &watched, const QKeyEvent &key)
    {
        return qobject_cast<QDialog *>(watched.window) && key.key() == Qt::Key_Escape
               && key.modifiers() == Qt::NoModifier;
    }

    // A button's letter works within its window, as a mnemonic does.
    static bool isCloseKey(const Watched &watched, const QKeyEvent &key)
    {
        if (key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier)
            return watched.window->focusWidget() == watched.closeButton;
        const QKeySequence letter = QKeySequence::mnemonic(watched.closeButton->text());
        return !letter.isEmpty() && QKeySequence(key.keyCombination()) == letter;
    }

    static bool isOnCloseButton(const Watched &watched, QObject *receiver, const QMouseEvent &mouse)
    {
        QWidget *target = nullptr;
        if (receiver->isWindowType())
            target = watched.window->childAt(watched.window->mapFromGlobal(mouse.globalPosition().toPoint()));
        else if (receiver->isWidgetType())
            target = static_cast<QWidget *>(receiver);
        QAbstractButton *button = watched.closeButton;
        return target && (target == button || button->isAncestorOf(target));
    }

    static void requestClose(const QPointer<QWidget> &window)
    {
        if (window && window->isVisible())
            window->close();
    }

    std::vector<Frame> FFrames;
    std::vector<HeldEvent> FHeldOwnEvents;
    std::vector<QPointer<QWindow>> FClosesAfterSpan;
    PressPairing FPairing;
    bool FCloseButtonPressed = false;
    bool FSpanEnding = false;
    std::vector<Watched> FWatched;
    std::vector<QPointer<QWidget>> FLetThrough;
};

// The gate follows what is pressed from the application's start: a press made before the first
// span is one that span has to end.
void installGate()
{
    if (onGuiThread())
        Gate::instance();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installGate)

BusySpan::BusySpan(Cursor cursor)
{
    if (!onGuiThread())
        return;
    Gate::instance().enterSpan(cursor == Cursor::Busy);
    FEntered = true;
}

BusySpan::~BusySpan()
{
    if (FEntered)
        Gate::instance().leave();
}

bool BusySpan::isActive()
{
    return onGuiThread() && Gate::instance().isActive();
}

void BusySpan::processEvents(int maxTimeMs)
{
    const auto run = [maxTimeMs](QEventLoop::ProcessEventsFlags flags) {
        if (maxTimeMs < 0)
            QCoreApplication::processEvents(flags);
        else
            QCoreApplication::processEvents(flags, maxTimeMs);
    };
    if (!onGuiThread()) {
        run(QEventLoop::AllEvents);
    } else if (isActive()) {
        const BusySpan span(Cursor::Unchanged);
        run(QEventLoop::AllEvents);
    } else {
        const Paint paint;
        run(QEventLoop::ExcludeUserInputEvents);
    }
}

bool BusySpan::mayStartCommand(const QObject *context)
{
    return !onGuiThread() || Gate::instance().mayStartCommand(context);
}

BusySpan::Paint::Paint() { Gate::instance().enterPaint(); }

BusySpan::Paint::~Paint() { Gate::instance().leave(); }

void BusySpan::watchCloseRequests(QWidget *window, QAbstractButton *closeButton)
{
    Gate::instance().watch(window, closeButton);
}

void BusySpan::letInputThrough(QWidget *window)
{
    Gate::instance().letThrough(window);
}

BusySpan::Pause::Pause()
{
    if (onGuiThread())
        FEntered = Gate::instance().enterPause();
}

BusySpan::Pause::~Pause()
{
    if (FEntered)
        Gate::instance().leave();
}

}  // namespace vimo
